/*
 * Parses a 32-bit PE file straight from its bytes and reports its headers, exports and imports.
 * read_pe_file loads the whole file, checks the signatures, builds the section table and uses it
 * to turn the relative virtual addresses (RVAs) in the directories into file offsets. Parsing
 * stops early when a check fails, and the result keeps what was filled in so far, so callers
 * should look at readable, pe_signature and optional_magic before relying on the lists.
 */
#include "pe_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

struct Section {
    uint32_t virtual_address;
    uint32_t virtual_size;
    uint32_t raw_offset;
    uint32_t raw_size;
};

// Leaves out untouched when the value would run past the end, which is why many callers ignore the
// result: their zero defaults simply remain.
template <typename T>
bool read_at(const std::vector<uint8_t>& bytes, size_t offset, T& out)
{
    if (offset + sizeof(T) > bytes.size()) {
        return false;
    }
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
}

// Stops at a NUL or at the end of the data; an offset past the end yields an empty string.
std::string string_at(const std::vector<uint8_t>& bytes, size_t offset)
{
    std::string s;
    while (offset < bytes.size() && bytes[offset]) {
        s.push_back(static_cast<char>(bytes[offset++]));
    }
    return s;
}

}  // namespace

PeFile read_pe_file(const std::string& path)
{
    PeFile pe;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened yields no bytes and ends here too. 0x40 bytes are enough to
    // hold the header offset read at 0x3C.
    if (bytes.size() < 0x40) {
        return pe;
    }
    pe.readable = true;
    uint32_t nt = 0;
    uint32_t signature = 0;
    if (bytes[0] != 'M' || bytes[1] != 'Z' || !read_at(bytes, 0x3C, nt) || !read_at(bytes, nt, signature) ||
        signature != 0x00004550) {
        return pe;
    }
    pe.pe_signature = true;
    uint16_t sections = 0;
    uint16_t optional_size = 0;
    read_at(bytes, nt + 4, pe.machine);
    read_at(bytes, nt + 6, sections);
    read_at(bytes, nt + 12, pe.symbol_table_offset);
    read_at(bytes, nt + 16, pe.symbol_count);
    read_at(bytes, nt + 20, optional_size);
    read_at(bytes, nt + 22, pe.characteristics);
    const size_t optional = nt + 24;
    read_at(bytes, optional, pe.optional_magic);
    // The directory offsets used below fit only the PE32 layout; other formats return with just
    // the file header fields and the magic.
    if (pe.optional_magic != 0x10B) {
        return pe;
    }

    std::vector<Section> table(sections);
    for (uint16_t i = 0; i < sections; ++i) {
        // The section table follows the optional header, whose size comes from the file: with 224
        // bytes, the first 40-byte entry is at nt + 248.
        const size_t at = optional + optional_size + i * 40u;
        read_at(bytes, at + 8, table[i].virtual_size);
        read_at(bytes, at + 12, table[i].virtual_address);
        read_at(bytes, at + 16, table[i].raw_size);
        read_at(bytes, at + 20, table[i].raw_offset);
    }
    // Maps an RVA through its section: with virtual address 0x1000 and raw offset 0x400, 0x1010
    // becomes 0x410. An address in no section maps to the file size, so reads from there fail.
    auto file_offset = [&](uint32_t rva) -> size_t {
        for (const auto& s : table) {
            if (rva >= s.virtual_address && rva < s.virtual_address + std::max(s.virtual_size, s.raw_size)) {
                return s.raw_offset + (rva - s.virtual_address);
            }
        }
        return bytes.size();
    };

    uint32_t export_rva = 0;
    uint32_t import_rva = 0;
    read_at(bytes, optional + 96, export_rva);
    read_at(bytes, optional + 104, import_rva);
    uint32_t directories = 0;
    read_at(bytes, optional + 92, directories);
    // The debug directory has index 6, so it exists only when at least seven are declared; its
    // entry sits at 96 + 6 * 8 = 144.
    if (directories > 6) {
        read_at(bytes, optional + 144, pe.debug_directory_rva);
        read_at(bytes, optional + 148, pe.debug_directory_size);
    }

    if (export_rva) {
        const size_t dir = file_offset(export_rva);
        uint32_t names = 0;
        uint32_t name_table = 0;
        read_at(bytes, dir + 24, names);
        read_at(bytes, dir + 32, name_table);
        // Walks the name table, so functions exported by ordinal alone are not listed.
        for (uint32_t i = 0; i < names; ++i) {
            uint32_t name_rva = 0;
            read_at(bytes, file_offset(name_table) + 4 * i, name_rva);
            pe.exports.push_back(string_at(bytes, file_offset(name_rva)));
        }
    }
    if (import_rva) {
        for (size_t at = file_offset(import_rva);; at += 20) {
            uint32_t descriptor[5] = {};
            if (!read_at(bytes, at, descriptor)) {
                break;
            }
            if (descriptor[0] == 0 && descriptor[3] == 0 && descriptor[4] == 0) {
                break;
            }
            ++pe.import_descriptors;
            const std::string dll = string_at(bytes, file_offset(descriptor[3]));
            pe.import_dlls.push_back(dll);
            // Prefers the lookup table and falls back to the address table when the descriptor has
            // none.
            const uint32_t thunks = descriptor[0] ? descriptor[0] : descriptor[4];
            for (size_t t = file_offset(thunks);; t += 4) {
                uint32_t thunk = 0;
                if (!read_at(bytes, t, thunk) || thunk == 0) {
                    break;
                }
                // A set high bit marks an import by ordinal: 0x80000011 is listed as #17.
                // Otherwise the thunk points to a two-byte hint, skipped here, followed by the
                // name.
                pe.imported_symbols.push_back(thunk & 0x80000000u
                                                  ? dll + "!#" + std::to_string(thunk & 0xFFFF)
                                                  : dll + "!" + string_at(bytes, file_offset(thunk) + 2));
            }
        }
    }
    return pe;
}
