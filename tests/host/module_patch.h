// Broken copies of a real module file for the corpus: the file's own
// structures found by their headers, then a few bytes changed at the place
// that makes exactly one fault.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class ModuleBytes {
public:
    explicit ModuleBytes(const std::string& path);
    bool ok() const { return !sections_.empty(); }
    bool save(const std::string& path) const;

    // The section header's Characteristics word of the named section.
    uint32_t& section_flags(const char* name);
    IMAGE_SECTION_HEADER& section(const char* name);
    IMAGE_NT_HEADERS32& nt_headers() { return at<IMAGE_NT_HEADERS32>(u32(0x3C)); }
    // The file cut or grown (with zeros) to this many bytes.
    void resize(size_t size) { bytes_.resize(size); }
    size_t size() const { return bytes_.size(); }
    // File offset of an RVA inside a section's data.
    size_t file_offset(uint32_t rva) const;
    uint32_t& directory_rva(unsigned index);
    uint32_t& directory_size(unsigned index);

    template <class T>
    T& at(size_t offset)
    {
        return *reinterpret_cast<T*>(bytes_.data() + offset);
    }

    // File offset of the first occurrence of these bytes (with the NUL).
    size_t find(const std::string& text) const;

    // Export directory (IMAGE_EXPORT_DIRECTORY) and resource tree places.
    size_t export_directory() const;
    size_t resource_root() const;
    // The data entry (IMAGE_RESOURCE_DATA_ENTRY) of the first language of
    // the first bitmap, and the bitmap's header in the file.
    size_t first_bitmap_entry() const;
    size_t first_bitmap_header() const;

private:
    struct Section {
        std::string name;
        size_t header;
        uint32_t rva, size, raw_at, raw_size;
    };
    std::vector<uint8_t> bytes_;
    size_t directories_ = 0;
    std::vector<Section> sections_;
    uint32_t u32(size_t at) const;
};
