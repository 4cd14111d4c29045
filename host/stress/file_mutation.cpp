#include "stress/file_mutation.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cctype>
#include <cstring>

#include "base/printed.h"
#include "runtime/pe_format.h"

namespace {

// The standard fixes the output of mt19937 but not that of its distributions, so the plain
// remainder gives the same picks with every library. With n of 0 it returns 0 and draws nothing.
uint32_t pick(std::mt19937& r, uint32_t n)
{
    return n ? static_cast<uint32_t>(r() % n) : 0;
}

bool chance(std::mt19937& r, unsigned percent)
{
    return pick(r, 100) < percent;
}

// Gives 0 when the four bytes don't all lie in the file, so layout_of can follow offsets from the
// file without testing each one. memcpy allows for unaligned offsets.
uint32_t read32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, &b[at], 4);
    return v;
}

uint16_t read16(const std::vector<uint8_t>& b, size_t at)
{
    uint16_t v = 0;
    if (at + 2 <= b.size()) std::memcpy(&v, &b[at], 2);
    return v;
}

// A field of a known place and width in the file.
struct Field {
    size_t at;
    unsigned width;  // 1, 2 or 4
    std::string name;
};

// The layout of a sound module file, as far as the mutations need it.
struct Layout {
    struct Section {
        size_t header;  // file offset of its header
        std::string name;
        uint32_t rva, vsize, raw, raw_size;
    };
    size_t nt = 0, optional = 0, directories = 0;
    uint32_t image_base = 0, image_size = 0;
    std::vector<Section> sections;
    std::vector<Field> headers, section_fields, exports, imports, resources, bitmaps;
    std::vector<size_t> data_words;  // file offsets of aligned words in writable data
    size_t file_size = 0;
    // The export directory's routine count and the name ordinal fields.
    size_t export_functions = 0;
    std::vector<Field> export_ordinals;
    // Imported library and routine names: file offset and length.
    std::vector<std::pair<size_t, size_t>> import_names;

    // File offset of an RVA, or 0 if no section's file data holds it.
    size_t offset(uint32_t rva) const
    {
        // For a section at RVA 0x1000 with 0x200 bytes stored at file offset 0x400, RVA 0x1010
        // gives 0x410. RVA 0x1300 gives 0 even if the section is larger in memory, since those
        // bytes aren't in the file.
        for (const Section& s : sections) {
            if (rva >= s.rva && rva < s.rva + std::max(s.raw_size, s.vsize) && rva - s.rva < s.raw_size) {
                return s.raw + (rva - s.rva);
            }
        }
        return 0;
    }
};

void add(std::vector<Field>& to, size_t at, unsigned width, std::string name, size_t file_size)
{
    if (at && at + width <= file_size) to.push_back({at, width, std::move(name)});
}

// A member of a structure the file check reads (winnt.h, wingdi.h), at `base`.
#define PE_FIELD(list, base, Type, member, name) \
    add(list, (base) + offsetof(Type, member), sizeof(Type::member), name, b.size())

void walk_resources(const std::vector<uint8_t>& b, Layout& l, size_t root, size_t dir, int depth, int& budget)
{
    using Directory = IMAGE_RESOURCE_DIRECTORY;
    using Entry = IMAGE_RESOURCE_DIRECTORY_ENTRY;
    using Data = IMAGE_RESOURCE_DATA_ENTRY;
    if (depth > 3 || --budget < 0 || dir + sizeof(Directory) > b.size()) return;
    PE_FIELD(l.resources, dir, Directory, NumberOfNamedEntries, printed("resource directory %d: named entries", depth));
    PE_FIELD(l.resources, dir, Directory, NumberOfIdEntries, printed("resource directory %d: id entries", depth));
    const unsigned n = read16(b, dir + offsetof(Directory, NumberOfNamedEntries)) +
                       read16(b, dir + offsetof(Directory, NumberOfIdEntries));
    for (unsigned i = 0; i < n && i < 64; ++i) {
        const size_t entry = dir + sizeof(Directory) + sizeof(Entry) * i;
        if (entry + sizeof(Entry) > b.size()) return;
        PE_FIELD(l.resources, entry, Entry, Name, printed("resource entry %u at depth %d: name or id", i, depth));
        PE_FIELD(l.resources, entry, Entry, OffsetToData, printed("resource entry %u at depth %d: offset", i, depth));
        const uint32_t to = read32(b, entry + offsetof(Entry, OffsetToData));
        if (to & IMAGE_RESOURCE_DATA_IS_DIRECTORY) {
            walk_resources(b, l, root, root + (to & ~IMAGE_RESOURCE_DATA_IS_DIRECTORY), depth + 1, budget);
        } else if (root + to + sizeof(Data) <= b.size()) {
            const size_t data = root + to;
            PE_FIELD(l.resources, data, Data, OffsetToData, "resource data entry: data RVA");
            PE_FIELD(l.resources, data, Data, Size, "resource data entry: size");
            const size_t header = l.offset(read32(b, data + offsetof(Data, OffsetToData)));
            if (header && read32(b, header) == sizeof(BITMAPINFOHEADER)) {
                static const char* names[] = {"biSize",        "biWidth",     "biHeight",     "biPlanes+biBitCount",
                                              "biCompression", "biSizeImage", "biXPelsPerMeter", "biYPelsPerMeter",
                                              "biClrUsed",     "biClrImportant"};
                // Word by word: biPlanes and biBitCount share one.
                for (unsigned k = 0; k < sizeof(BITMAPINFOHEADER) / 4; ++k) {
                    add(l.bitmaps, header + 4 * k, 4, printed("bitmap header: %s", names[k]), b.size());
                }
                PE_FIELD(l.bitmaps, header, BITMAPINFOHEADER, biBitCount, "bitmap header: biBitCount");
                add(l.bitmaps, header + sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * (header % 16), 4,
                    "bitmap palette entry", b.size());
            }
        }
    }
}

Layout layout_of(const std::vector<uint8_t>& b)
{
    using Nt = IMAGE_NT_HEADERS32;
    using Optional = IMAGE_OPTIONAL_HEADER32;
    using SectionHeader = IMAGE_SECTION_HEADER;
    Layout l;
    const size_t n = b.size();
    l.file_size = n;
    l.nt = read32(b, offsetof(IMAGE_DOS_HEADER, e_lfanew));
    if (l.nt + offsetof(Nt, OptionalHeader) + offsetof(Optional, DataDirectory) > n) return l;
    l.optional = l.nt + offsetof(Nt, OptionalHeader);
    const size_t file = l.nt + offsetof(Nt, FileHeader);
    PE_FIELD(l.headers, 0, IMAGE_DOS_HEADER, e_lfanew, "e_lfanew");
    PE_FIELD(l.headers, 0, IMAGE_DOS_HEADER, e_magic, "e_magic");
    PE_FIELD(l.headers, l.nt, Nt, Signature, "PE signature");
    PE_FIELD(l.headers, file, IMAGE_FILE_HEADER, Machine, "Machine");
    PE_FIELD(l.headers, file, IMAGE_FILE_HEADER, NumberOfSections, "NumberOfSections");
    PE_FIELD(l.headers, file, IMAGE_FILE_HEADER, SizeOfOptionalHeader, "SizeOfOptionalHeader");
    PE_FIELD(l.headers, file, IMAGE_FILE_HEADER, Characteristics, "Characteristics");
    const size_t o = l.optional;
    PE_FIELD(l.headers, o, Optional, Magic, "optional header Magic");
    PE_FIELD(l.headers, o, Optional, AddressOfEntryPoint, "AddressOfEntryPoint");
    PE_FIELD(l.headers, o, Optional, ImageBase, "ImageBase");
    PE_FIELD(l.headers, o, Optional, SectionAlignment, "SectionAlignment");
    PE_FIELD(l.headers, o, Optional, FileAlignment, "FileAlignment");
    PE_FIELD(l.headers, o, Optional, SizeOfImage, "SizeOfImage");
    PE_FIELD(l.headers, o, Optional, SizeOfHeaders, "SizeOfHeaders");
    PE_FIELD(l.headers, o, Optional, DllCharacteristics, "DllCharacteristics");
    PE_FIELD(l.headers, o, Optional, NumberOfRvaAndSizes, "NumberOfRvaAndSizes");
    l.image_base = read32(b, o + offsetof(Optional, ImageBase));
    l.image_size = read32(b, o + offsetof(Optional, SizeOfImage));
    l.directories = o + offsetof(Optional, DataDirectory);
    static const char* dirs[IMAGE_NUMBEROF_DIRECTORY_ENTRIES] = {
        "export", "import", "resource", "exception", "security", "base relocation", "debug", "architecture",
        "global pointer", "TLS", "load config", "bound import", "import address table", "delay import", "runtime",
        "reserved"};
    // The file offset of directory d's RVA.
    const auto directory = [&](unsigned d) { return l.directories + sizeof(IMAGE_DATA_DIRECTORY) * d; };
    const unsigned count = std::min<unsigned>(read32(b, o + offsetof(Optional, NumberOfRvaAndSizes)),
                                              IMAGE_NUMBEROF_DIRECTORY_ENTRIES);
    for (unsigned d = 0; d < count; ++d) {
        PE_FIELD(l.headers, directory(d), IMAGE_DATA_DIRECTORY, VirtualAddress, printed("%s directory RVA", dirs[d]));
        PE_FIELD(l.headers, directory(d), IMAGE_DATA_DIRECTORY, Size, printed("%s directory size", dirs[d]));
    }
    const size_t table = l.optional + read16(b, file + offsetof(IMAGE_FILE_HEADER, SizeOfOptionalHeader));
    const unsigned sections =
        std::min<unsigned>(read16(b, file + offsetof(IMAGE_FILE_HEADER, NumberOfSections)), max_sections);
    for (unsigned i = 0; i < sections; ++i) {
        const size_t h = table + sizeof(SectionHeader) * i;
        if (h + sizeof(SectionHeader) > n) break;
        Layout::Section s{h,
                          std::string(reinterpret_cast<const char*>(&b[h]),
                                      strnlen(reinterpret_cast<const char*>(&b[h]), IMAGE_SIZEOF_SHORT_NAME)),
                          read32(b, h + offsetof(SectionHeader, VirtualAddress)),
                          read32(b, h + offsetof(SectionHeader, Misc.VirtualSize)),
                          read32(b, h + offsetof(SectionHeader, PointerToRawData)),
                          read32(b, h + offsetof(SectionHeader, SizeOfRawData))};
        const auto field = [&](size_t at, size_t width, const char* name) {
            add(l.section_fields, h + at, static_cast<unsigned>(width), printed("section %u %s: %s", i, s.name.c_str(), name), n);
        };
        field(offsetof(SectionHeader, Misc.VirtualSize), sizeof(uint32_t), "VirtualSize");
        field(offsetof(SectionHeader, VirtualAddress), sizeof(uint32_t), "VirtualAddress");
        field(offsetof(SectionHeader, SizeOfRawData), sizeof(uint32_t), "SizeOfRawData");
        field(offsetof(SectionHeader, PointerToRawData), sizeof(uint32_t), "PointerToRawData");
        field(offsetof(SectionHeader, Characteristics), sizeof(uint32_t), "Characteristics");
        l.sections.push_back(s);
    }
    // Export directory and its tables.
    using Exports = IMAGE_EXPORT_DIRECTORY;
    if (const size_t e = l.offset(read32(b, directory(IMAGE_DIRECTORY_ENTRY_EXPORT))); e && e + sizeof(Exports) <= n) {
        PE_FIELD(l.exports, e, Exports, Name, "export directory: Name");
        PE_FIELD(l.exports, e, Exports, Base, "export directory: Base");
        PE_FIELD(l.exports, e, Exports, NumberOfFunctions, "export directory: NumberOfFunctions");
        l.export_functions = e + offsetof(Exports, NumberOfFunctions);
        PE_FIELD(l.exports, e, Exports, NumberOfNames, "export directory: NumberOfNames");
        PE_FIELD(l.exports, e, Exports, AddressOfFunctions, "export directory: AddressOfFunctions");
        PE_FIELD(l.exports, e, Exports, AddressOfNames, "export directory: AddressOfNames");
        PE_FIELD(l.exports, e, Exports, AddressOfNameOrdinals, "export directory: AddressOfNameOrdinals");
        const unsigned names = std::min<uint32_t>(read32(b, e + offsetof(Exports, NumberOfNames)), 16);
        const size_t name_table = l.offset(read32(b, e + offsetof(Exports, AddressOfNames))),
                     ordinals = l.offset(read32(b, e + offsetof(Exports, AddressOfNameOrdinals))),
                     functions = l.offset(read32(b, e + offsetof(Exports, AddressOfFunctions)));
        for (unsigned i = 0; i < names; ++i) {
            add(l.exports, name_table + sizeof(uint32_t) * i, 4, printed("export name %u RVA", i), n);
            add(l.exports, ordinals + sizeof(uint16_t) * i, 2, printed("export ordinal %u", i), n);
            add(l.export_ordinals, ordinals + sizeof(uint16_t) * i, 2, printed("export ordinal %u", i), n);
            add(l.exports, functions + sizeof(uint32_t) * i, 4, printed("export address %u", i), n);
            if (const size_t s = l.offset(read32(b, name_table + sizeof(uint32_t) * i)); s) {
                add(l.exports, s, 1, printed("export name %u first letter", i), n);
            }
        }
    }
    using Import = IMAGE_IMPORT_DESCRIPTOR;
    if (const size_t imp = l.offset(read32(b, directory(IMAGE_DIRECTORY_ENTRY_IMPORT))); imp) {
        for (unsigned i = 0; i < 4 && imp + sizeof(Import) * (i + 1) <= n; ++i) {
            const size_t d = imp + sizeof(Import) * i;
            PE_FIELD(l.imports, d, Import, OriginalFirstThunk, printed("import %u: OriginalFirstThunk", i));
            PE_FIELD(l.imports, d, Import, Name, printed("import %u: Name", i));
            PE_FIELD(l.imports, d, Import, FirstThunk, printed("import %u: FirstThunk", i));
            // The library's name and the first of its routines' names.
            const auto name_at = [&](size_t at) {
                if (!at || at >= n) return;
                const size_t length = strnlen(reinterpret_cast<const char*>(&b[at]), n - at);
                if (length > 0 && at + length < n) l.import_names.push_back({at, length});
            };
            name_at(l.offset(read32(b, d + offsetof(Import, Name))));
            const uint32_t names = read32(b, d + offsetof(Import, OriginalFirstThunk))
                                       ? read32(b, d + offsetof(Import, OriginalFirstThunk))
                                       : read32(b, d + offsetof(Import, FirstThunk));
            for (unsigned k = 0; k < 8; ++k) {
                const size_t thunk = l.offset(names + 4 * k);
                const uint32_t to = thunk ? read32(b, thunk) : 0;
                if (!to) break;
                if (!(to & IMAGE_ORDINAL_FLAG32)) name_at(l.offset(to + 2));
            }
        }
    }
    if (const size_t res = l.offset(read32(b, directory(IMAGE_DIRECTORY_ENTRY_RESOURCE))); res) {
        int budget = 200;
        walk_resources(b, l, res, res, 0, budget);
    }
    for (const Layout::Section& s : l.sections) {
        const uint32_t flags = read32(b, s.header + offsetof(SectionHeader, Characteristics));
        if ((flags & IMAGE_SCN_MEM_WRITE) && (flags & IMAGE_SCN_CNT_INITIALIZED_DATA) && s.raw && s.raw_size) {
            for (size_t at = s.raw; at + 4 <= s.raw + s.raw_size && at + 4 <= n; at += 4) l.data_words.push_back(at);
        }
    }
    return l;
}

#undef PE_FIELD

// A value a field may well be checked against.
uint32_t hostile_value(uint32_t old, unsigned width, const Layout& l, std::mt19937& r)
{
    // Used just for the fixed values in the last case. The other cases may return more bits than
    // the field holds, and write_field drops them: 0xFFFF + 1 in a 2-byte field is stored as 0.
    const uint32_t top = width == 4 ? 0xFFFFFFFFu : width == 2 ? 0xFFFFu : 0xFFu;
    const uint32_t values[] = {0, 1, 2, 3, 0x7F, 0x80, 0xFF, 0x100, 0x1000, 0x7FFF, 0x8000, 0xFFFF, 0x10000,
                               0x7FFFFFFF, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu, 0xFF00, 0x00F00000};
    switch (pick(r, 9)) {
    case 0: return old + 1;
    case 1: return old - 1;
    case 2: return old ^ (1u << pick(r, width * 8));
    case 3: return old * 2 + pick(r, 2);
    // One below, exactly at, or one above the image size, where an off-by-one in a bounds check
    // would show.
    case 4: return l.image_size + pick(r, 3) - 1;
    // With a base of 0x10000000 and a size of 0x5000, this gives addresses from 0x10000000 to
    // 0x10006FFF.
    case 5: return l.image_base + pick(r, l.image_size + 0x2000);  // an address inside or just past the image
    case 6: return l.sections.empty() ? old : l.sections[pick(r, static_cast<uint32_t>(l.sections.size()))].rva + pick(r, 64);
    case 7: return static_cast<uint32_t>(r());
    default: return values[pick(r, std::size(values))] & top;
    }
}

void write_field(std::vector<uint8_t>& b, const Field& f, uint32_t v)
{
    // Copies the low bytes of v, which come first on a little-endian machine such as x86.
    std::memcpy(&b[f.at], &v, f.width);
}

uint32_t read_field(const std::vector<uint8_t>& b, const Field& f)
{
    uint32_t v = 0;
    std::memcpy(&v, &b[f.at], f.width);
    return v;
}

// Characteristics of a section with its access bits stirred: unreadable,
// read-only, executable only.
uint32_t section_access(uint32_t old, std::mt19937& r)
{
    constexpr uint32_t r_ = IMAGE_SCN_MEM_READ, w_ = IMAGE_SCN_MEM_WRITE, x_ = IMAGE_SCN_MEM_EXECUTE;
    const uint32_t access = r_ | w_ | x_;
    const uint32_t masks[] = {0, r_, x_, w_, r_ | w_, r_ | x_, r_ | w_ | x_};
    return (old & ~access) | masks[pick(r, std::size(masks))];
}

std::string change_field(std::vector<uint8_t>& b, const std::vector<Field>& fields, const Layout& l, std::mt19937& r)
{
    // The list must not be empty; mutate_once sees to that before calling.
    const Field& f = fields[pick(r, static_cast<uint32_t>(fields.size()))];
    const uint32_t old = read_field(b, f);
    // Section fields have names that begin with "section", which keeps the Characteristics of the
    // file header and DllCharacteristics out of section_access. Even for a section, the other 40
    // percent get a general hostile value.
    uint32_t v = f.name.find("Characteristics") != std::string::npos && f.name.find("section") == 0 && chance(r, 60)
                     ? section_access(old, r)
                     : hostile_value(old, f.width, l, r);
    // Drawing the old value again would leave the field untouched, so its bits are inverted.
    if (v == old) v = ~old;
    write_field(b, f, v);
    // Shows the value as stored, cut to the field's width: for 2 bytes the mask is (1 << 16) - 1 =
    // 0xFFFF. Four bytes are handled apart because shifting a 32-bit value by 32 is undefined.
    return printed("%s 0x%X -> 0x%X", f.name.c_str(), old, v & (f.width == 4 ? 0xFFFFFFFFu : (1u << 8 * f.width) - 1));
}

std::string change_bytes(std::vector<uint8_t>& b, std::mt19937& r)
{
    if (b.empty()) return "empty";
    switch (pick(r, 4)) {
    case 0: {
        const size_t at = pick(r, static_cast<uint32_t>(b.size()));
        b[at] ^= static_cast<uint8_t>(1u << pick(r, 8));
        return printed("bit flipped at 0x%zX", at);
    }
    case 1: {
        // Always shorter than before and possibly 0, in which case mutate_module makes no further
        // change.
        const size_t size = pick(r, static_cast<uint32_t>(b.size()));
        b.resize(size);
        return printed("cut to %zu bytes", size);
    }
    case 2: {
        const size_t at = pick(r, static_cast<uint32_t>(b.size()));
        // Clamped to what is left of the file: at offset 90 of 100 bytes, at most 10 are set.
        const size_t n = std::min<size_t>(b.size() - at, 1 + pick(r, 64));
        const uint8_t v = chance(r, 50) ? 0 : 0xFF;
        std::fill(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n), v);
        return printed("%zu bytes at 0x%zX set to 0x%02X", n, at, v);
    }
    default: {
        const size_t n = 1 + pick(r, 4096);
        // One draw gives the value for all the appended bytes.
        b.insert(b.end(), n, static_cast<uint8_t>(r()));
        return printed("%zu bytes appended", n);
    }
    }
}

// Changes aimed at the bounds a file check keeps: the PE header's offset
// far outside the file, a section's file data against its size in memory,
// an export's ordinal at the routine count, an imported name that is a
// path or has a drive. Empty when the layout holds no such place.
std::string deeper(std::vector<uint8_t>& b, ModulePart part, const Layout& l, std::mt19937& r)
{
    switch (part) {
    case ModulePart::headers: {
        const Field f{offsetof(IMAGE_DOS_HEADER, e_lfanew), 4, "e_lfanew at or past the end of the file"};
        const uint32_t n = static_cast<uint32_t>(l.file_size);
        const uint32_t values[] = {n, n - 2, n - 4, n + pick(r, 1u << 20), 0x7FFFFFF8u, 0x80000000u, 0xFFFFFFFCu};
        const uint32_t old = read_field(b, f), v = values[pick(r, std::size(values))];
        write_field(b, f, v);
        return printed("%s: 0x%X -> 0x%X", f.name.c_str(), old, v);
    }
    case ModulePart::sections: {
        if (l.sections.empty()) return {};
        const Layout::Section& s = l.sections[pick(r, static_cast<uint32_t>(l.sections.size()))];
        const bool raw = chance(r, 50);
        const uint32_t against = raw ? s.vsize : s.raw_size;
        const uint32_t values[] = {0, against, against - 1, against + 1, (against | 0x1FF) + 1, against * 16, 0x10000000};
        const Field f{s.header + (raw ? offsetof(IMAGE_SECTION_HEADER, SizeOfRawData)
                                      : offsetof(IMAGE_SECTION_HEADER, Misc.VirtualSize)),
                      4, printed("section %s: %s against %s", s.name.c_str(), raw ? "SizeOfRawData" : "VirtualSize",
                                 raw ? "VirtualSize" : "SizeOfRawData")};
        const uint32_t old = read_field(b, f);
        uint32_t v = values[pick(r, std::size(values))];
        if (v == old) v = old + 0x200;  // one file block more
        write_field(b, f, v);
        return printed("%s 0x%X -> 0x%X", f.name.c_str(), old, v);
    }
    case ModulePart::exports: {
        if (l.export_ordinals.empty() || !l.export_functions) return {};
        const Field count{l.export_functions, 4, "export directory: NumberOfFunctions"};
        const uint32_t functions = read_field(b, count);
        uint32_t highest = 0;
        for (const Field& o : l.export_ordinals) highest = std::max(highest, read_field(b, o));
        if (chance(r, 50)) {
            const uint32_t values[] = {highest, highest + 1, max_exports, max_exports + 1};
            uint32_t v = values[pick(r, std::size(values))];
            if (v == functions) v = highest;
            write_field(b, count, v);
            return printed("%s at its bound 0x%X -> 0x%X", count.name.c_str(), functions, v);
        }
        const Field& o = l.export_ordinals[pick(r, static_cast<uint32_t>(l.export_ordinals.size()))];
        const uint32_t values[] = {functions - 1, functions, functions + 1, 0xFFFF};
        const uint32_t old = read_field(b, o);
        uint32_t v = values[pick(r, std::size(values))] & 0xFFFF;
        if (v == old) v = functions;
        write_field(b, o, v);
        return printed("%s at its bound 0x%X -> 0x%X", o.name.c_str(), old, v);
    }
    case ModulePart::imports: {
        if (l.import_names.empty()) return {};
        const auto [at, length] = l.import_names[pick(r, static_cast<uint32_t>(l.import_names.size()))];
        static const char* prefixes[] = {"C:", "C:\\", "Z:/", "..\\", "../", "/", "\\", "\\\\.\\",
                                         "\\\\?\\C:\\", "a\\", "a/", "C:\\Windows\\System32\\"};
        const std::string old(reinterpret_cast<const char*>(&b[at]), length);
        std::string name = std::string(prefixes[pick(r, std::size(prefixes))]) + old;
        name.resize(length);  // in the name's own bytes, its NUL kept
        std::memcpy(&b[at], name.data(), length);
        return printed("import name \"%s\" -> \"%s\"", old.c_str(), name.c_str());
    }
    default: return {};
    }
}

std::string mutate_once(std::vector<uint8_t>& b, ModulePart part, const Layout& l, std::mt19937& r)
{
    if (chance(r, 25)) {
        if (std::string what = deeper(b, part, l, r); !what.empty()) return what;
    }
    auto fields = [&](const std::vector<Field>& f) { return f.empty() ? change_bytes(b, r) : change_field(b, f, l, r); };
    switch (part) {
    case ModulePart::headers: return fields(l.headers);
    case ModulePart::sections: return fields(l.section_fields);
    case ModulePart::exports: return fields(l.exports);
    case ModulePart::imports: return fields(l.imports.empty() ? l.headers : l.imports);
    case ModulePart::resources: return fields(l.resources);
    case ModulePart::bitmaps: return fields(l.bitmaps);
    case ModulePart::records: {
        if (l.data_words.empty()) return change_bytes(b, r);
        const size_t at = l.data_words[pick(r, static_cast<uint32_t>(l.data_words.size()))];
        const Field f{at, 4, printed(".data word at 0x%zX", at)};
        const uint32_t old = read_field(b, f);
        uint32_t v = hostile_value(old, 4, l, r);
        if (chance(r, 15)) {
            // Half a double: NaN, infinity or a huge exponent in a record's number.
            const uint32_t highs[] = {0x7FF80000u, 0x7FF00000u, 0xFFF00000u, 0x7FEFFFFFu, 0x80000000u};
            v = highs[pick(r, std::size(highs))];
        }
        if (v == old) v = ~old;
        write_field(b, f, v);
        return printed("%s 0x%X -> 0x%X", f.name.c_str(), old, v);
    }
    default: return change_bytes(b, r);
    }
}

}  // namespace

const char* part_name(ModulePart part)
{
    // Indexed by the enum's value, so the names must stay in the order of ModulePart.
    static const char* names[] = {"headers", "section table", "exports", "imports", "resource tree", "bitmap headers",
                                  "gauge records", "raw bytes"};
    return names[static_cast<int>(part)];
}

ModuleMutant mutate_module(const std::vector<uint8_t>& original, ModulePart part, std::mt19937& random)
{
    ModuleMutant m{original, part, {}};
    const Layout l = layout_of(original);
    // One change in 70 percent of cases, two in 15 and three in 15.
    const unsigned changes = 1 + (chance(random, 30) ? 1 + pick(random, 2) : 0);
    for (unsigned k = 0; k < changes && !m.bytes.empty(); ++k) {
        // Later changes anywhere: faults that only show together.
        const ModulePart p = k == 0 ? part : static_cast<ModulePart>(pick(random, static_cast<uint32_t>(ModulePart::count)));
        // The offsets in the layout lie within the original's length, so they may be used as long
        // as the length is unchanged. After a cut or an append, only raw byte changes are still
        // made, and a skipped change isn't replaced by another.
        if (m.bytes.size() != original.size() && p != ModulePart::bytes) continue;  // the layout no longer fits
        m.what += (m.what.empty() ? "" : "; ") + mutate_once(m.bytes, p, l, random);
    }
    return m;
}

namespace {

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without LF is kept like any other. A CR before an LF stays part of its line.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A number where a number was: the edges of every range a reader checks.
std::string hostile_number(std::mt19937& r)
{
    // Several values lie on either side of a limit: 4294967295 fits in 32 bits and 4294967296
    // doesn't, 1e308 fits in a double and 1e309 doesn't. 1e-320 is too small for a normal double.
    static const char* numbers[] = {"0", "-1", "1", "65535", "65536", "2147483647", "2147483648", "-2147483648",
                                    "4294967295", "4294967296", "99999999999999999999", "1e308", "1e309", "-1e308",
                                    "nan", "inf", "-inf", "0x7FFFFFFF", "0xFFFFFFFF", "0x", "1.5", "-0", "8192",
                                    "8193", "16384", "100000", "1e-320", "007", "+5", "3.", ".5", "1,2", ""};
    return numbers[pick(r, std::size(numbers))];
}

std::string bend_numbers(const std::string& line, std::mt19937& r)
{
    // Replace one run of digits (with sign, point, letters of hex) by another number.
    std::vector<std::pair<size_t, size_t>> runs;
    // A run starts at a digit and goes on through letters, digits and points, so "0x1F" and "1e3"
    // are each replaced whole, and "size=640,480" has two runs. A minus sign before the digit
    // stays in place: "-5" can become "--1".
    for (size_t i = 0; i < line.size();) {
        if (std::isdigit(static_cast<unsigned char>(line[i]))) {
            size_t j = i;
            while (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '.')) ++j;
            runs.push_back({i, j - i});
            i = j;
        } else {
            ++i;
        }
    }
    // A line without digits gets a number added at its end instead.
    if (runs.empty()) return line + " " + hostile_number(r);
    auto [at, n] = runs[pick(r, static_cast<uint32_t>(runs.size()))];
    return line.substr(0, at) + hostile_number(r) + line.substr(at + n);
}

// The module and gauge of the panel's first gauge line, so that hostile
// lines aim at a gauge that is really there: "mod", "Gauge Name".
std::pair<std::string, std::string> first_gauge(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        const size_t eq = line.find('=');
        const size_t bang = line.find('!');
        const size_t comma = line.find(',');
        // The three marks must come in this order: "gauge00=mod!Clock, 0, 0, 100" gives "mod" and
        // "Clock". The first comma of the line counts, so one before the "!" rules the line out.
        if (line.rfind("gauge", 0) == 0 && eq != std::string::npos && bang != std::string::npos && bang > eq &&
            comma != std::string::npos && comma > bang) {
            return {line.substr(eq + 1, bang - eq - 1), line.substr(bang + 1, comma - bang - 1)};
        }
    }
    // Panel lines can still be built from these placeholders when the text has no gauge line.
    return {"missing", "missing"};
}

std::string hostile_line(TextKind kind, std::mt19937& r, const std::pair<std::string, std::string>& gauge)
{
    const std::string& m = gauge.first;
    const std::string& g = gauge.second;
    // Built anew on each call because the lines contain the module and gauge names. The scenario
    // lines are fixed and ignore both.
    const std::string panel[] = {
        "gauge99=AUX!x, 0, 0, 100", "gauge99=COM1!x, 0, 0, 100", "gauge99=..\\\\" + m + "!x, 0, 0, 100",
        "gauge99=C:\\\\windows\\\\system32\\\\kernel32!x, 0, 0, 100", "gauge99=/etc/passwd!x, 0, 0, 100",
        "gauge99=" + m + "!no such gauge, 0, 0, 100", "gauge99=" + m + ", 0, 0", "gauge99=" + m + "!x", "size=8192,8192",
        "size=0,0", "size=100000,100000", "size=-5,10", "[panel]", "[panel", "background_color=300,0,0",
        "gauge00=" + m + "!" + g + ", 0, 0, 8192", "gauge00=" + m + "!" + g + ", 5000, 5000, 255",
        "pixels_per_mm=0", "pixels_per_mm=1e9", "=", "gauge99=\x1b[31mred!x, 0, 0, 1"};
    static const char* scenario[] = {
        "at 0 snapshot s", "at 1e9 snapshot far", "end 1e9", "rate 1e9", "rate 0", "rate -1", "at -1 set 61 = 1",
        "at 0 set 99999 = 3", "at 0 expect 61 = nan", "at 0 click 5000, 5000", "at 0 click -1, -1",
        "at 0 ramp 61 to 1e308 over 0", "at 0 ramp 61 to 5 over -1", "at 0 fail 99", "at 0 repair 0",
        "at 0 expect event 0", "at nan set 61 = 1", "at inf snapshot inf", "at 0 snapshot ../../escape",
        "at 0 snapshot a/b", "at 0 snapshot CON", "at 0 snapshot \x1b[2J", "title \x07\x1b]0;x\x07", "at 0 set airspeed_kt = 1e309"};
    if (kind == TextKind::panel) return panel[pick(r, std::size(panel))];
    return scenario[pick(r, std::size(scenario))];
}

}  // namespace

TextMutant mutate_text(const std::string& original, TextKind kind, std::mt19937& r)
{
    std::vector<std::string> lines = lines_of(original);
    TextMutant m;
    const unsigned changes = 1 + pick(r, 3);
    for (unsigned k = 0; k < changes; ++k) {
        // Counted again in each round, since earlier changes may have added or removed lines. With
        // no lines left, i is 0 and the cases that need an existing line test n first.
        const uint32_t n = static_cast<uint32_t>(lines.size());
        const uint32_t i = pick(r, n ? n : 1);
        // Bent numbers and inserted hostile lines each own two of the twelve values, so they come
        // up twice as often as the other changes.
        switch (pick(r, 12)) {
        case 0:
            // The comma joins both actions under the one if, so a drop is reported only when a
            // line was there to drop.
            if (n) lines.erase(lines.begin() + i), m.what += printed("line %u dropped; ", i + 1);
            break;
        case 1:
            if (n) lines.insert(lines.begin() + i, lines[i]), m.what += printed("line %u doubled; ", i + 1);
            break;
        case 2:
        case 3:
            if (n) lines[i] = bend_numbers(lines[i], r), m.what += printed("a number of line %u bent; ", i + 1);
            break;
        case 4:
            // The gauge is looked up in the lines as they are now, so it is one that earlier
            // changes have left in place.
            lines.insert(lines.begin() + std::min(i, n), hostile_line(kind, r, first_gauge(lines)));
            m.what += printed("line inserted at %u; ", i + 1);
            break;
        case 5:
            if (n) lines[i] = lines[i].substr(0, pick(r, static_cast<uint32_t>(lines[i].size() + 1)));
            m.what += printed("line %u cut; ", i + 1);
            break;
        case 6: {
            // Control characters, a NUL, a byte of a broken UTF-8 sequence.
            static const char bytes[] = {'\0', '\x1b', '\r', '\x7f', '\xc3', '\xff', '\t', '\x07'};
            // The position may be the very end of the line. Inserting by count and character keeps
            // the NUL, which would end a C string.
            if (n) lines[i].insert(pick(r, static_cast<uint32_t>(lines[i].size() + 1)), 1, bytes[pick(r, sizeof bytes)]);
            m.what += printed("a control byte in line %u; ", i + 1);
            break;
        }
        case 7:
            // Adds between 1 << 10 and 1 << 20 letters, that is 1024 to 1048576.
            if (n) lines[i] += std::string(1u << (10 + pick(r, 11)), 'x'), m.what += printed("line %u made long; ", i + 1);
            break;
        case 8:
            if (n > 1) std::swap(lines[i], lines[pick(r, n)]), m.what += printed("line %u swapped; ", i + 1);
            break;
        case 9:
            if (kind == TextKind::scenario) {
                // Many snapshots: the bound on what a run keeps.
                const unsigned count = 100u << pick(r, 4);
                for (unsigned s = 0; s < count; ++s) lines.push_back(printed("at %u snapshot many%u", s / 30, s));
                m.what += printed("%u snapshots added; ", count);
            } else {
                lines.push_back("size=8192,8192");
                m.what += "the largest panel; ";
            }
            break;
        case 10:
            // The mark must be the first bytes of the text, so a copy of the first line with the
            // mark goes in front and the old line is erased. An empty text gets a line with the
            // mark alone.
            lines.insert(lines.begin(), "\xEF\xBB\xBF" + (lines.empty() ? std::string() : lines[0]));
            if (n) lines.erase(lines.begin() + 1);
            m.what += "byte order mark; ";
            break;
        default:
            lines.insert(lines.begin() + std::min(i, n), hostile_line(kind, r, first_gauge(lines)));
            m.what += printed("line inserted at %u; ", i + 1);
            break;
        }
    }
    std::string text;
    // Drawn once, so the whole text gets the same line ends.
    const bool crlf = chance(r, 10);
    for (const std::string& l : lines) text += l + (crlf ? "\r\n" : "\n");
    // Removes one character: with CRLF line ends, a lone CR stays at the end.
    if (chance(r, 5) && !text.empty()) text.pop_back(), m.what += "no last newline; ";
    // Each note ends in "; ", so the last two characters are cut off.
    if (m.what.size() >= 2) m.what.resize(m.what.size() - 2);
    m.text = std::move(text);
    return m;
}

std::mt19937 mutant_random(uint64_t seed, uint64_t index)
{
    // seed_seq works on 32-bit values, so both numbers are passed in halves. Each mutant depends
    // on its seed and index alone and can be made again without making those before it.
    std::seed_seq s{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32), static_cast<uint32_t>(index),
                    static_cast<uint32_t>(index >> 32), 0x9E3779B9u};
    return std::mt19937(s);
}
