// What the file of a module says about itself, read from disk without the loader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PeFile {
    bool readable = false;
    bool pe_signature = false;
    uint16_t machine = 0;          // 0x14C: i386
    uint16_t characteristics = 0;  // 0x2000: DLL
    uint16_t optional_magic = 0;   // 0x10B: PE32
    std::vector<std::string> exports;
    std::vector<std::string> import_dlls;
    std::vector<std::string> imported_symbols;  // "DLL!name", or "DLL!#ordinal"
    size_t import_descriptors = 0;
    // COFF symbols (file header) and the debug data directory: both 0 in a stripped file.
    uint32_t symbol_table_offset = 0;
    uint32_t symbol_count = 0;
    uint32_t debug_directory_rva = 0;
    uint32_t debug_directory_size = 0;

    bool is_dll() const { return (characteristics & 0x2000) != 0; }
};

PeFile read_pe_file(const std::string& path);
