#include "image_bounds.h"

#include <windows.h>

#include <cstdio>

ImageBounds ImageBounds::of_mapped_image(const void* base)
{
    ImageBounds bounds;
    auto* bytes = static_cast<const uint8_t*>(base);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0 || dos->e_lfanew > 4096) {
        return bounds;
    }
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        return bounds;
    }
    bounds.begin = reinterpret_cast<uintptr_t>(base);
    bounds.end = bounds.begin + nt->OptionalHeader.SizeOfImage;
    auto* section = IMAGE_FIRST_SECTION(nt);
    for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        if (section->Characteristics & IMAGE_SCN_MEM_EXECUTE) {
            uintptr_t b = bounds.begin + section->VirtualAddress;
            uintptr_t size = section->Misc.VirtualSize ? section->Misc.VirtualSize : section->SizeOfRawData;
            bounds.code.push_back({b, b + size});
        }
    }
    return bounds;
}

bool ImageBounds::contains(const void* p, size_t size) const
{
    auto a = reinterpret_cast<uintptr_t>(p);
    return a >= begin && a < end && size <= end - a;
}

bool ImageBounds::in_code(const void* p) const
{
    auto a = reinterpret_cast<uintptr_t>(p);
    for (const Range& r : code) {
        if (a >= r.begin && a < r.end) {
            return true;
        }
    }
    return false;
}

long ImageBounds::string_length(const char* p, size_t max) const
{
    if (!contains(p, 1)) {
        return -1;
    }
    auto a = reinterpret_cast<uintptr_t>(p);
    size_t room = end - a;
    for (size_t i = 0; i < room && i <= max; ++i) {
        if (p[i] == 0) {
            return static_cast<long>(i);
        }
    }
    return -1;
}
