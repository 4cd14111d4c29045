/*
 * Reads a 32-bit PE file whole into memory and finds its data directories and section table once,
 * in the constructor. Callers then change bytes through references into that buffer, and save
 * writes the result out. RVA lookups use the section values copied at load, so a later edit to a
 * section header does not move them, while directory entries are read from the buffer at each
 * call. A reference does not outlive a resize that reallocates the buffer.
 */
#include "module_patch.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

ModuleBytes::ModuleBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that could not be opened reads as empty and ends here too: sections_ stays empty, so
    // ok() is false.
    if (bytes_.size() < 0x400) {
        return;
    }
    const uint32_t pe = u32(0x3C);
    IMAGE_FILE_HEADER file;
    std::memcpy(&file, bytes_.data() + pe + 4, sizeof file);
    const size_t optional = pe + 4 + sizeof file;
    directories_ = optional + offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);
    // The section table starts where the optional header ends, by the size the file header states,
    // not by the size of the struct.
    size_t table = optional + file.SizeOfOptionalHeader;
    for (unsigned i = 0; i < file.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER h;
        size_t header = table + i * sizeof h;
        std::memcpy(&h, bytes_.data() + header, sizeof h);
        // A section name of eight characters has no terminator in the file; the ninth byte
        // supplies it.
        char name[9] = {};
        std::memcpy(name, h.Name, 8);
        sections_.push_back({name, header, h.VirtualAddress, h.Misc.VirtualSize, h.PointerToRawData,
                             h.SizeOfRawData});
    }
}

uint32_t ModuleBytes::u32(size_t at) const
{
    uint32_t v;
    std::memcpy(&v, bytes_.data() + at, 4);
    return v;
}

bool ModuleBytes::save(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    return static_cast<bool>(out);
}

uint32_t& ModuleBytes::section_flags(const char* name)
{
    return reinterpret_cast<uint32_t&>(section(name).Characteristics);
}

IMAGE_SECTION_HEADER& ModuleBytes::section(const char* name)
{
    for (const Section& s : sections_) {
        if (s.name == name) {
            return at<IMAGE_SECTION_HEADER>(s.header);
        }
    }
    throw std::runtime_error(std::string("no section ") + name);
}

size_t ModuleBytes::file_offset(uint32_t rva) const
{
    for (const Section& s : sections_) {
        // Testing rva first keeps the unsigned subtraction from wrapping. The limit is the raw
        // size, since addresses past it have no bytes in the file. With rva 0x1000 and raw_at
        // 0x400, 0x1010 gives 0x410.
        if (rva >= s.rva && rva - s.rva < s.raw_size) {
            return s.raw_at + (rva - s.rva);
        }
    }
    throw std::runtime_error("RVA outside the sections' data");
}

uint32_t& ModuleBytes::directory_rva(unsigned index)
{
    return at<uint32_t>(directories_ + 8 * index);
}

uint32_t& ModuleBytes::directory_size(unsigned index)
{
    return at<uint32_t>(directories_ + 8 * index + 4);
}

size_t ModuleBytes::export_directory() const
{
    return file_offset(u32(directories_ + 8 * IMAGE_DIRECTORY_ENTRY_EXPORT));
}

size_t ModuleBytes::resource_root() const
{
    return file_offset(u32(directories_ + 8 * IMAGE_DIRECTORY_ENTRY_RESOURCE));
}

size_t ModuleBytes::first_bitmap_entry() const
{
    const size_t root = resource_root();
    // The entries of a directory follow its 16-byte header; a subdirectory's
    // offset has its top bit set.
    auto first_entry_of = [&](size_t dir, uint32_t id) -> uint32_t {
        IMAGE_RESOURCE_DIRECTORY d;
        std::memcpy(&d, bytes_.data() + dir, sizeof d);
        for (unsigned i = 0; i < unsigned{d.NumberOfNamedEntries} + d.NumberOfIdEntries; ++i) {
            size_t entry = dir + sizeof d + 8 * i;
            // An id of 0 matches whatever entry comes first.
            if (id == 0 || u32(entry) == id) {
                return u32(entry + 4);
            }
        }
        throw std::runtime_error("no such resource entry");
    };
    // Three levels: type, number, language. Offsets count from the root, not from the parent
    // directory, and the last one leads to a data entry, so it needs no mask.
    const uint32_t numbers = first_entry_of(root, 2) & 0x7FFFFFFF;  // bitmaps
    const uint32_t languages = first_entry_of(root + numbers, 0) & 0x7FFFFFFF;
    return root + first_entry_of(root + languages, 0);
}

size_t ModuleBytes::first_bitmap_header() const
{
    // Unlike the tree's offsets, the data entry's first word is an RVA.
    return file_offset(u32(first_bitmap_entry()));
}

size_t ModuleBytes::find(const std::string& text) const
{
    // The NUL is part of the match, so "USER" is not found inside "USER32.DLL".
    auto at = std::search(bytes_.begin(), bytes_.end(), text.c_str(), text.c_str() + text.size() + 1);
    if (at == bytes_.end()) {
        throw std::runtime_error("no " + text + " in the file");
    }
    return static_cast<size_t>(at - bytes_.begin());
}
