#include "stress/file_mutation.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/printed.h"

namespace {

uint32_t pick(std::mt19937& r, uint32_t n)
{
    return n ? static_cast<uint32_t>(r() % n) : 0;
}

bool chance(std::mt19937& r, unsigned percent)
{
    return pick(r, 100) < percent;
}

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

    // File offset of an RVA, or 0 if no section's file data holds it.
    size_t offset(uint32_t rva) const
    {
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

void walk_resources(const std::vector<uint8_t>& b, Layout& l, size_t root, uint32_t root_rva, size_t dir, int depth,
                    int& budget)
{
    if (depth > 3 || --budget < 0 || dir + 16 > b.size()) return;
    add(l.resources, dir + 12, 2, printed("resource directory %d: named entries", depth), b.size());
    add(l.resources, dir + 14, 2, printed("resource directory %d: id entries", depth), b.size());
    const unsigned n = read16(b, dir + 12) + read16(b, dir + 14);
    for (unsigned i = 0; i < n && i < 64; ++i) {
        const size_t entry = dir + 16 + 8 * i;
        if (entry + 8 > b.size()) return;
        add(l.resources, entry, 4, printed("resource entry %u at depth %d: name or id", i, depth), b.size());
        add(l.resources, entry + 4, 4, printed("resource entry %u at depth %d: offset", i, depth), b.size());
        const uint32_t to = read32(b, entry + 4);
        if (to & 0x80000000u) {
            walk_resources(b, l, root, root_rva, root + (to & 0x7FFFFFFFu), depth + 1, budget);
        } else if (root + to + 16 <= b.size()) {
            const size_t data = root + to;
            add(l.resources, data, 4, "resource data entry: data RVA", b.size());
            add(l.resources, data + 4, 4, "resource data entry: size", b.size());
            const size_t header = l.offset(read32(b, data));
            if (header && read32(b, header) == 40) {
                static const char* names[] = {"biSize",        "biWidth",     "biHeight",     "biPlanes+biBitCount",
                                              "biCompression", "biSizeImage", "biXPelsPerMeter", "biYPelsPerMeter",
                                              "biClrUsed",     "biClrImportant"};
                for (unsigned k = 0; k < 10; ++k) {
                    add(l.bitmaps, header + 4 * k, 4, printed("bitmap header: %s", names[k]), b.size());
                }
                add(l.bitmaps, header + 14, 2, "bitmap header: biBitCount", b.size());
                add(l.bitmaps, header + 40 + 4 * (header % 16), 4, "bitmap palette entry", b.size());
            }
        }
    }
    (void)root_rva;
}

Layout layout_of(const std::vector<uint8_t>& b)
{
    Layout l;
    const size_t n = b.size();
    l.nt = read32(b, 0x3C);
    if (l.nt + 24 + 96 > n) return l;
    l.optional = l.nt + 24;
    add(l.headers, 0x3C, 4, "e_lfanew", n);
    add(l.headers, 0, 2, "e_magic", n);
    add(l.headers, l.nt, 4, "PE signature", n);
    add(l.headers, l.nt + 4, 2, "Machine", n);
    add(l.headers, l.nt + 6, 2, "NumberOfSections", n);
    add(l.headers, l.nt + 20, 2, "SizeOfOptionalHeader", n);
    add(l.headers, l.nt + 22, 2, "Characteristics", n);
    const size_t o = l.optional;
    add(l.headers, o, 2, "optional header Magic", n);
    add(l.headers, o + 16, 4, "AddressOfEntryPoint", n);
    add(l.headers, o + 28, 4, "ImageBase", n);
    add(l.headers, o + 32, 4, "SectionAlignment", n);
    add(l.headers, o + 36, 4, "FileAlignment", n);
    add(l.headers, o + 56, 4, "SizeOfImage", n);
    add(l.headers, o + 60, 4, "SizeOfHeaders", n);
    add(l.headers, o + 70, 2, "DllCharacteristics", n);
    add(l.headers, o + 92, 4, "NumberOfRvaAndSizes", n);
    l.image_base = read32(b, o + 28);
    l.image_size = read32(b, o + 56);
    l.directories = o + 96;
    static const char* dirs[] = {"export", "import", "resource", "exception", "security", "base relocation",
                                 "debug", "architecture", "global pointer", "TLS", "load config", "bound import",
                                 "import address table", "delay import", "runtime", "reserved"};
    const unsigned count = std::min<unsigned>(read32(b, o + 92), 16);
    for (unsigned d = 0; d < count; ++d) {
        add(l.headers, l.directories + 8 * d, 4, printed("%s directory RVA", dirs[d]), n);
        add(l.headers, l.directories + 8 * d + 4, 4, printed("%s directory size", dirs[d]), n);
    }
    const size_t table = l.optional + read16(b, l.nt + 20);
    const unsigned sections = std::min<unsigned>(read16(b, l.nt + 6), 32);
    for (unsigned i = 0; i < sections; ++i) {
        const size_t h = table + 40 * i;
        if (h + 40 > n) break;
        Layout::Section s{h, std::string(reinterpret_cast<const char*>(&b[h]), strnlen(reinterpret_cast<const char*>(&b[h]), 8)),
                          read32(b, h + 12), read32(b, h + 8), read32(b, h + 20), read32(b, h + 16)};
        static const std::pair<unsigned, const char*> fields[] = {{8, "VirtualSize"},     {12, "VirtualAddress"},
                                                                  {16, "SizeOfRawData"},  {20, "PointerToRawData"},
                                                                  {36, "Characteristics"}};
        for (auto [at, name] : fields) add(l.section_fields, h + at, 4, printed("section %u %s: %s", i, s.name.c_str(), name), n);
        l.sections.push_back(s);
    }
    // Export directory and its tables.
    if (const size_t e = l.offset(read32(b, l.directories)); e && e + 40 <= n) {
        static const std::pair<unsigned, const char*> fields[] = {
            {12, "Name"},          {16, "Base"},           {20, "NumberOfFunctions"},   {24, "NumberOfNames"},
            {28, "AddressOfFunctions"}, {32, "AddressOfNames"}, {36, "AddressOfNameOrdinals"}};
        for (auto [at, name] : fields) add(l.exports, e + at, 4, printed("export directory: %s", name), n);
        const unsigned names = std::min<uint32_t>(read32(b, e + 24), 16);
        const size_t name_table = l.offset(read32(b, e + 32)), ordinals = l.offset(read32(b, e + 36)),
                     functions = l.offset(read32(b, e + 28));
        for (unsigned i = 0; i < names; ++i) {
            add(l.exports, name_table + 4 * i, 4, printed("export name %u RVA", i), n);
            add(l.exports, ordinals + 2 * i, 2, printed("export ordinal %u", i), n);
            add(l.exports, functions + 4 * i, 4, printed("export address %u", i), n);
            if (const size_t s = l.offset(read32(b, name_table + 4 * i)); s) {
                add(l.exports, s, 1, printed("export name %u first letter", i), n);
            }
        }
    }
    if (const size_t imp = l.offset(read32(b, l.directories + 8)); imp) {
        for (unsigned i = 0; i < 4 && imp + 20 * (i + 1) <= n; ++i) {
            static const std::pair<unsigned, const char*> fields[] = {
                {0, "OriginalFirstThunk"}, {12, "Name"}, {16, "FirstThunk"}};
            for (auto [at, name] : fields) add(l.imports, imp + 20 * i + at, 4, printed("import %u: %s", i, name), n);
        }
    }
    if (const size_t res = l.offset(read32(b, l.directories + 16)); res) {
        int budget = 200;
        walk_resources(b, l, res, read32(b, l.directories + 16), res, 0, budget);
    }
    for (const Layout::Section& s : l.sections) {
        const uint32_t flags = read32(b, s.header + 36);
        if ((flags & 0x80000000u) && (flags & 0x40u) && s.raw && s.raw_size) {  // writable initialised data
            for (size_t at = s.raw; at + 4 <= s.raw + s.raw_size && at + 4 <= n; at += 4) l.data_words.push_back(at);
        }
    }
    return l;
}

// A value a field may well be checked against.
uint32_t hostile_value(uint32_t old, unsigned width, const Layout& l, std::mt19937& r)
{
    const uint32_t top = width == 4 ? 0xFFFFFFFFu : width == 2 ? 0xFFFFu : 0xFFu;
    const uint32_t values[] = {0, 1, 2, 3, 0x7F, 0x80, 0xFF, 0x100, 0x1000, 0x7FFF, 0x8000, 0xFFFF, 0x10000,
                               0x7FFFFFFF, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu, 0xFF00, 0x00F00000};
    switch (pick(r, 9)) {
    case 0: return old + 1;
    case 1: return old - 1;
    case 2: return old ^ (1u << pick(r, width * 8));
    case 3: return old * 2 + pick(r, 2);
    case 4: return l.image_size + pick(r, 3) - 1;
    case 5: return l.image_base + pick(r, l.image_size + 0x2000);  // an address inside or just past the image
    case 6: return l.sections.empty() ? old : l.sections[pick(r, static_cast<uint32_t>(l.sections.size()))].rva + pick(r, 64);
    case 7: return static_cast<uint32_t>(r());
    default: return values[pick(r, std::size(values))] & top;
    }
}

void write_field(std::vector<uint8_t>& b, const Field& f, uint32_t v)
{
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
    const uint32_t access = 0xE0000000u;
    const uint32_t masks[] = {0, 0x40000000u, 0x20000000u, 0x80000000u, 0xC0000000u, 0x60000000u, 0xE0000000u};
    return (old & ~access) | masks[pick(r, std::size(masks))];
}

std::string change_field(std::vector<uint8_t>& b, const std::vector<Field>& fields, const Layout& l, std::mt19937& r)
{
    const Field& f = fields[pick(r, static_cast<uint32_t>(fields.size()))];
    const uint32_t old = read_field(b, f);
    uint32_t v = f.name.find("Characteristics") != std::string::npos && f.name.find("section") == 0 && chance(r, 60)
                     ? section_access(old, r)
                     : hostile_value(old, f.width, l, r);
    if (v == old) v = ~old;
    write_field(b, f, v);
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
        const size_t size = pick(r, static_cast<uint32_t>(b.size()));
        b.resize(size);
        return printed("cut to %zu bytes", size);
    }
    case 2: {
        const size_t at = pick(r, static_cast<uint32_t>(b.size()));
        const size_t n = std::min<size_t>(b.size() - at, 1 + pick(r, 64));
        const uint8_t v = chance(r, 50) ? 0 : 0xFF;
        std::fill(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n), v);
        return printed("%zu bytes at 0x%zX set to 0x%02X", n, at, v);
    }
    default: {
        const size_t n = 1 + pick(r, 4096);
        b.insert(b.end(), n, static_cast<uint8_t>(r()));
        return printed("%zu bytes appended", n);
    }
    }
}

std::string mutate_once(std::vector<uint8_t>& b, ModulePart part, const Layout& l, std::mt19937& r)
{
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
    static const char* names[] = {"headers", "section table", "exports", "imports", "resource tree", "bitmap headers",
                                  "gauge records", "raw bytes"};
    return names[static_cast<int>(part)];
}

ModuleMutant mutate_module(const std::vector<uint8_t>& original, ModulePart part, std::mt19937& random)
{
    ModuleMutant m{original, part, {}};
    const Layout l = layout_of(original);
    const unsigned changes = 1 + (chance(random, 30) ? 1 + pick(random, 2) : 0);
    for (unsigned k = 0; k < changes && !m.bytes.empty(); ++k) {
        // Later changes anywhere: faults that only show together.
        const ModulePart p = k == 0 ? part : static_cast<ModulePart>(pick(random, static_cast<uint32_t>(ModulePart::count)));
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
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A number where a number was: the edges of every range a reader checks.
std::string hostile_number(std::mt19937& r)
{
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
        if (line.rfind("gauge", 0) == 0 && eq != std::string::npos && bang != std::string::npos && bang > eq &&
            comma != std::string::npos && comma > bang) {
            return {line.substr(eq + 1, bang - eq - 1), line.substr(bang + 1, comma - bang - 1)};
        }
    }
    return {"missing", "missing"};
}

std::string hostile_line(TextKind kind, std::mt19937& r, const std::pair<std::string, std::string>& gauge)
{
    const std::string& m = gauge.first;
    const std::string& g = gauge.second;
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
        const uint32_t n = static_cast<uint32_t>(lines.size());
        const uint32_t i = pick(r, n ? n : 1);
        switch (pick(r, 12)) {
        case 0:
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
            if (n) lines[i].insert(pick(r, static_cast<uint32_t>(lines[i].size() + 1)), 1, bytes[pick(r, sizeof bytes)]);
            m.what += printed("a control byte in line %u; ", i + 1);
            break;
        }
        case 7:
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
    const bool crlf = chance(r, 10);
    for (const std::string& l : lines) text += l + (crlf ? "\r\n" : "\n");
    if (chance(r, 5) && !text.empty()) text.pop_back(), m.what += "no last newline; ";
    if (m.what.size() >= 2) m.what.resize(m.what.size() - 2);
    m.text = std::move(text);
    return m;
}

std::mt19937 mutant_random(uint64_t seed, uint64_t index)
{
    std::seed_seq s{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32), static_cast<uint32_t>(index),
                    static_cast<uint32_t>(index >> 32), 0x9E3779B9u};
    return std::mt19937(s);
}
