/*
 * Turns a checked file's section table into address ranges of the mapped image and answers whether
 * memory may be touched in a given way. of_image builds the ranges, allows() decides, and
 * why_not() repeats its tests to word a refusal.
 */
#include "runtime/image_bounds.h"

ImageBounds ImageBounds::of_image(const void* base, const PeImage& image)
{
    ImageBounds bounds;
    bounds.begin = reinterpret_cast<uintptr_t>(base);
    bounds.end = bounds.begin + image.image_size;
    for (const PeSection& s : image.sections) {
        bounds.sections.push_back({bounds.begin + s.rva, bounds.begin + s.rva + s.size, s.access});
    }
    return bounds;
}

bool ImageBounds::allows(const void* p, size_t size, uint32_t access) const
{
    auto a = reinterpret_cast<uintptr_t>(p);
    // Compared with the room left, as p + size could wrap around.
    if (a < begin || a >= end || size > end - a) {
        return false;
    }
    // Sections may follow each other: a record may span several.
    const uintptr_t last = a + (size ? size : 1);
    // Moves `a` from section to section. With sections 0x1000-0x2000 and 0x2000-0x3000, 0x20 bytes
    // at 0x1FF0 pass only if both grant the access; a gap between them fails.
    for (const Range& r : sections) {
        if (a < r.begin) {
            return false;
        }
        if (a < r.end) {
            if ((r.access & access) != access) {
                return false;
            }
            if (last <= r.end) {
                return true;
            }
            a = r.end;
        }
    }
    return false;
}

std::string ImageBounds::why_not(const void* p, size_t size, uint32_t access) const
{
    auto a = reinterpret_cast<uintptr_t>(p);
    if (a < begin || a >= end || size > end - a) {
        return "outside the module's image";
    }
    // Access 0 is granted by every section, so a failure here means a gap and not a missing right.
    if (!allows(p, size, 0)) {
        return "outside the module's sections";
    }
    const char* need = access & access_execute ? "executable" : access & access_write ? "writable" : "readable";
    return std::string("in a section that is not ") + need;
}

long ImageBounds::string_length(const char* p, size_t max) const
{
    // Checks each byte before reading it; a string of exactly `max` characters still passes.
    for (size_t i = 0; i <= max; ++i) {
        if (!contains(p + i, 1)) {
            return -1;
        }
        if (p[i] == 0) {
            return static_cast<long>(i);
        }
    }
    return -1;
}
