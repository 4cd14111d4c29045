// A module file checked from its own bytes before the Windows loader is
// asked to map it: a 32-bit x86 DLL whose headers, sections, directories,
// resource tree and bitmap headers are all sound. The loader then maps
// exactly what was checked, and the host takes the two exports and the
// bitmaps from here, never from the loader's own look-ups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum : uint32_t { access_read = 1, access_write = 2, access_execute = 4 };

// Limits that keep a malformed file from making the check (or the loader)
// walk, allocate or map without end.
enum : size_t {
    max_module_file = 64u << 20,
    max_image_size = 64u << 20,
    max_sections = 32,
    max_exports = 4096,
    max_import_libraries = 64,
    max_imports = 4096,
    max_resource_entries = 4096,
    max_resource_size = 16u << 20,
    max_export_name = 255,
};

struct PeSection {
    std::string name;
    uint32_t rva = 0;
    uint32_t size = 0;  // in memory
    uint32_t access = 0;
};

struct PeResource {
    uint32_t rva = 0;
    uint32_t size = 0;
};

struct PeImport {
    std::string library;
    std::string name;      // empty: by ordinal
    uint16_t ordinal = 0;
    uint32_t address = 0;  // RVA of its cell in the address table
};

struct PeImage {
    uint32_t image_size = 0;
    std::vector<PeSection> sections;  // ascending, not overlapping
    uint32_t linkage = 0;             // RVA of the export Linkage; 0 if none
    uint32_t import_table = 0;        // RVA of the export ImportTable; 0 if none
    std::map<uint32_t, PeResource> bitmaps;  // bitmap resources by number, each parsed once
    std::vector<PeImport> imports;
};

// A module file read whole and held open, shared for reading only, while
// this lives: nobody can change it between the check and the load.
struct HeldFile {
    std::vector<uint8_t> bytes;
    void* handle = nullptr;
    HeldFile() = default;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile();
};

// False with `fault` set (not a regular file, too big, unreadable).
bool read_module_file(const std::string& path, HeldFile& file, std::string& fault);

// True if the bytes are a module the loader may map, with `image` filled;
// otherwise false with the first fault, in words for an error line.
bool check_pe_image(const std::vector<uint8_t>& file, PeImage& image, std::string& fault);
