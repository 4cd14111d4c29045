#include "pe_format.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "image_bounds.h"

namespace {

enum : uint16_t {
    machine_i386 = 0x014C,
    machine_amd64 = 0x8664,
    machine_arm64 = 0xAA64,
    optional_magic_pe32 = 0x010B,
    optional_magic_pe32_plus = 0x020B,
};

// Offsets in the file: DOS header, then at e_lfanew "PE\0\0", the file
// header (machine first) and the optional header (magic first).
enum : size_t { dos_lfanew = 0x3C, file_header = 4, optional_header = 24 };

uint16_t u16(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t u32(const std::vector<uint8_t>& b, size_t at)
{
    return u16(b, at) | (static_cast<uint32_t>(u16(b, at + 2)) << 16);
}

}  // namespace

std::string pe_format_fault(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    std::vector<uint8_t> head(4096);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    if (head.size() < 64 || head[0] != 'M' || head[1] != 'Z') {
        return "no MZ header, not a Windows executable file at all";
    }
    const uint32_t pe = u32(head, dos_lfanew);
    if (pe > head.size() - optional_header - 2 || std::memcmp(&head[pe], "PE\0\0", 4) != 0) {
        return "an MZ file without a PE header (not a 32-bit Windows module)";
    }
    const uint16_t machine = u16(head, pe + file_header);
    const uint16_t magic = u16(head, pe + optional_header);
    if (machine == machine_amd64 || machine == machine_arm64 || magic == optional_magic_pe32_plus) {
        return "a 64-bit module (machine " + hex(machine) + "); gauges are 32-bit x86 DLLs";
    }
    if (machine != machine_i386) {
        return "built for machine " + hex(machine) + ", not for 32-bit x86 (0x14C)";
    }
    if (magic != optional_magic_pe32) {
        return "unknown optional header magic " + hex(magic);
    }
    return {};
}
