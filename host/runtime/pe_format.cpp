/*
 * Reads a module file into memory while keeping its handle open, then checks those bytes as a
 * 32-bit x86 DLL image and extracts what the host needs. check_pe_image hands the bytes to
 * Checker, whose stages run in a fixed order and stop at the first fault. The header stage fills
 * the optional header and directory table, the section stage builds the section list, and the
 * later stages turn RVAs into file offsets by searching that list. Sizes and offsets from the file
 * are range-checked before bytes are read through them. Results gather in the caller's PeImage,
 * which is cleared again on failure.
 */
#include "runtime/pe_format.h"

#include <windows.h>

#include <cstring>
#include <set>

#include "base/file_path.h"
#include "drawing/bitmaps.h"
#include "base/error_line.h"
#include "base/printed.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Directories the loader acts on by itself and a gauge has no use for: TLS
// callbacks run before the entry routine, a load configuration names places
// the loader writes and handlers it trusts, bound imports are addresses the
// loader may take as they are, delay imports and a managed runtime header
// would pull in other code.
constexpr struct {
    // Indexes directory_ in the directory check; the name is worded to follow "the file has ".
    unsigned index;
    const char* name;
} refused_directories[] = {
    {IMAGE_DIRECTORY_ENTRY_TLS, "a TLS directory (code that runs at load)"},
    {IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG, "a load configuration"},
    {IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT, "bound imports"},
    {IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT, "delay-load imports"},
    {IMAGE_DIRECTORY_ENTRY_COM_DESCRIPTOR, "a managed-code header"},
};

// Copies a record out with memcpy because file offsets need not suit T's alignment. The length is
// compared with what remains after `at`, so a huge offset cannot wrap the sum. On failure `out`
// keeps its old value, which some callers rely on.
template <class T>
bool read_at(const Bytes& f, uint64_t at, T& out)
{
    if (at > f.size() || sizeof(T) > f.size() - at) {
        return false;
    }
    std::memcpy(&out, f.data() + at, sizeof(T));
    return true;
}

// Clearing the lowest set bit leaves zero just when one bit was set: 0x200 & 0x1FF is 0, while
// 0x300 & 0x2FF is 0x200. Zero is refused separately, as the mask alone would accept it.
bool power_of_two(uint32_t v)
{
    return v && !(v & (v - 1));
}

// Pairs the in-memory view of a section, which is handed on in PeImage, with its place in the
// file, which stays private to the checker.
struct Section {
    PeSection mapped;
    uint32_t raw_at = 0;    // file offset
    uint32_t raw_size = 0;  // bytes of the section the file holds
};

// Holds references to both the bytes and the image, so both must outlive it. It is meant for one
// run, since sections_ and the image's lists are appended to and not cleared here.
class Checker {
public:
    Checker(const Bytes& f, PeImage& image) : f_(f), image_(image) {}

    // An empty string means success, so each fault needs some text. Only header faults get the
    // prefix, because they mean the file is the wrong kind of thing altogether.
    std::string run()
    {
        if (!headers()) {
            return "not a loadable 32-bit Windows module: " + fault_;
        }
        // The order matters: && stops at the first fault, sections() must fill sections_ before
        // the lookups in the later stages can find anything, and directories() vets the ranges
        // that the stages after it open.
        return sections() && entry_point() && directories() && exports() && imports() && relocations() &&
                       resources()
                   ? std::string()
                   : fault_;
    }

private:
    const Bytes& f_;
    PeImage& image_;
    std::string fault_;
    IMAGE_FILE_HEADER file_{};
    IMAGE_OPTIONAL_HEADER32 optional_{};
    uint64_t section_table_ = 0;
    std::vector<Section> sections_;
    IMAGE_DATA_DIRECTORY directory_[IMAGE_NUMBEROF_DIRECTORY_ENTRIES]{};

    // Returns false so that a check can record its fault and leave in one statement.
    bool fail(const std::string& what)
    {
        fault_ = what;
        return false;
    }

    // The section that holds [rva, rva + size) in the part the file backs,
    // or nullptr.
    const Section* file_backed(uint32_t rva, uint64_t size) const
    {
        for (const Section& s : sections_) {
            // Bytes past the smaller of the two sizes are either zero fill in memory or file
            // padding outside the section's declared size, so neither counts as backed.
            const uint64_t held = std::min<uint64_t>(s.raw_size, s.mapped.size);
            // Subtracting before comparing avoids overflow. With a section at 0x1000 holding 0x200
            // bytes, RVA 0x11F0 is offset 0x1F0 and leaves 0x10, so a size of 0x10 fits and 0x11
            // does not. A size of zero passes even at the very end.
            if (rva >= s.mapped.rva && rva - s.mapped.rva <= held && size <= held - (rva - s.mapped.rva)) {
                return &s;
            }
        }
        return nullptr;
    }

    // Like file_backed but measured against the size in memory, so zero-filled space counts. It
    // suits places that are written or executed at run time; data to be read from the file needs
    // file_backed.
    const Section* mapped(uint32_t rva, uint64_t size) const
    {
        for (const Section& s : sections_) {
            if (rva >= s.mapped.rva && rva - s.mapped.rva <= s.mapped.size &&
                size <= s.mapped.size - (rva - s.mapped.rva)) {
                return &s;
            }
        }
        return nullptr;
    }

    // The file offset of [rva, rva + size), which must be file-backed and
    // readable; false with the fault set, naming `what`.
    bool locate(uint32_t rva, uint64_t size, const std::string& what, uint64_t& at)
    {
        const Section* s = file_backed(rva, size);
        if (!s) {
            return fail(what + " (RVA " + hex(rva) + ", " + std::to_string(size) +
                        " bytes) does not lie within a section's data");
        }
        if (!(s->mapped.access & access_read)) {
            return fail(what + " lies in section " + s->mapped.name + ", which is not readable");
        }
        // For example, with a section at RVA 0x1000 stored at file offset 0x400, RVA 0x1010 gives
        // 0x410. sections() has already shown that the raw data ends within the file, so reads in
        // the located range succeed.
        at = s->raw_at + uint64_t{rva - s->mapped.rva};
        return true;
    }

    // Fetches one fixed-size structure by RVA; locate sets the fault, and the read that follows
    // stays within the range it approved.
    template <class T>
    bool record(uint32_t rva, const std::string& what, T& out)
    {
        uint64_t at = 0;
        return locate(rva, sizeof(T), what, at) && read_at(f_, at, out);
    }

    // A NUL-terminated name within one readable section.
    bool name_at(uint32_t rva, const std::string& what, std::string& out)
    {
        uint64_t at = 0;
        // Asking for one byte proves the start is backed and readable, so the same lookup just
        // below cannot return nullptr. The length is unknown until the NUL is found.
        if (!locate(rva, 1, what, at)) {
            return false;
        }
        const Section* s = file_backed(rva, 1);
        const uint64_t end = s->raw_at + std::min<uint64_t>(s->raw_size, s->mapped.size);
        out.clear();
        for (uint64_t i = at; i < end; ++i) {
            if (f_[i] == 0) {
                return true;
            }
            // Tested before appending, so a name of exactly max_export_name characters passes if a
            // NUL follows, and one more character fails. The same limit serves library and import
            // names.
            if (out.size() >= max_export_name) {
                return fail(what + " is longer than " + std::to_string(max_export_name) + " characters");
            }
            out.push_back(static_cast<char>(f_[i]));
        }
        return fail(what + " runs to the end of its section without a NUL");
    }

    bool headers()
    {
        IMAGE_DOS_HEADER dos{};
        if (!read_at(f_, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) {
            return fail("no MZ header, not a Windows executable file at all");
        }
        // e_lfanew is signed. The cast keeps the 64-bit sums below well defined, and a negative
        // value is refused before the converted offset is used.
        const uint64_t pe = static_cast<uint32_t>(dos.e_lfanew);
        DWORD signature = 0;
        if (dos.e_lfanew < 0 || !read_at(f_, pe, signature) || signature != IMAGE_NT_SIGNATURE ||
            !read_at(f_, pe + 4, file_)) {
            return fail("an MZ file without a PE header (not a 32-bit Windows module)");
        }
        WORD magic = 0;
        // The result is ignored on purpose: if the file ends here, magic stays 0 and is refused
        // below, after the machine checks have had the chance to give a clearer message.
        read_at(f_, pe + 4 + sizeof file_, magic);
        if (file_.Machine == IMAGE_FILE_MACHINE_AMD64 || file_.Machine == 0xAA64 ||
            magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
            return fail("a 64-bit module (machine " + hex(file_.Machine) + "); gauges are 32-bit x86 DLLs");
        }
        if (file_.Machine != IMAGE_FILE_MACHINE_I386) {
            return fail("built for machine " + hex(file_.Machine) + ", not for 32-bit x86 (0x14C)");
        }
        if (magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
            return fail("unknown optional header magic " + hex(magic));
        }
        if (!(file_.Characteristics & IMAGE_FILE_DLL) || !(file_.Characteristics & IMAGE_FILE_EXECUTABLE_IMAGE)) {
            return fail("an executable image but not a DLL (characteristics " + hex(file_.Characteristics) + ")");
        }
        const uint64_t optional_at = pe + 4 + sizeof file_;
        // Size of the fields before the directory table, 96 bytes in the 32-bit layout. A shorter
        // header would leave some of the fields checked below absent from the file.
        const size_t fixed = offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);
        if (file_.SizeOfOptionalHeader < fixed) {
            return fail("optional header of " + std::to_string(file_.SizeOfOptionalHeader) + " bytes (at least " +
                        std::to_string(fixed) + ")");
        }
        IMAGE_OPTIONAL_HEADER32 zero{};
        optional_ = zero;
        if (optional_at + file_.SizeOfOptionalHeader > f_.size()) {
            return fail("optional header runs past the end of the file");
        }
        // Copies no more than the header declares or the structure holds. A header with fewer
        // directories leaves the tail zero, and one longer than the structure is cut off.
        std::memcpy(&optional_, f_.data() + optional_at,
                    std::min<size_t>(file_.SizeOfOptionalHeader, sizeof optional_));
        // The declared count must fit both the fixed array and the header's own length: 16
        // directories need 96 + 16 * 8 = 224 bytes.
        const uint32_t directories = optional_.NumberOfRvaAndSizes;
        if (directories > IMAGE_NUMBEROF_DIRECTORY_ENTRIES ||
            fixed + uint64_t{directories} * sizeof(IMAGE_DATA_DIRECTORY) > file_.SizeOfOptionalHeader) {
            return fail(std::to_string(directories) + " data directories in an optional header of " +
                        std::to_string(file_.SizeOfOptionalHeader) + " bytes");
        }
        // Entries beyond the declared count stay zero, which the later stages take as an absent
        // directory.
        for (uint32_t i = 0; i < directories; ++i) {
            directory_[i] = optional_.DataDirectory[i];
        }
        // Both alignments are used as divisors further on, so this check for nonzero powers of two
        // has to come before the image size test and sections().
        const uint32_t file_align = optional_.FileAlignment;
        const uint32_t section_align = optional_.SectionAlignment;
        if (!power_of_two(file_align) || file_align < 512 || file_align > 65536) {
            return fail("file alignment " + hex(file_align) + " (a power of two from 0x200 to 0x10000)");
        }
        // Each section's access is set page by page.
        if (!power_of_two(section_align) || section_align < 4096 || section_align > 65536 ||
            section_align < file_align) {
            return fail("section alignment " + hex(section_align) +
                        " (a power of two from 0x1000 to 0x10000, not below the file alignment)");
        }
        if (optional_.ImageBase == 0 || optional_.ImageBase % 65536 != 0) {
            return fail("image base " + hex(optional_.ImageBase) + " is not a multiple of 0x10000");
        }
        if (optional_.SizeOfImage == 0 || optional_.SizeOfImage > max_image_size ||
            optional_.SizeOfImage % section_align != 0) {
            return fail("image size " + hex(optional_.SizeOfImage) +
                        " (a multiple of the section alignment, at most " + hex(max_image_size) + ")");
        }
        if (file_.NumberOfSections == 0 || file_.NumberOfSections > max_sections) {
            return fail(std::to_string(file_.NumberOfSections) + " sections (1 to " + std::to_string(max_sections) +
                        ")");
        }
        // The section table follows the optional header at its declared length, not at the size of
        // the structure.
        section_table_ = optional_at + file_.SizeOfOptionalHeader;
        const uint64_t table_end = section_table_ + uint64_t{file_.NumberOfSections} * sizeof(IMAGE_SECTION_HEADER);
        // Because the headers must cover the whole table and lie within the file, the reads of
        // section headers in sections() cannot fail. It also makes SizeOfHeaders nonzero, so no
        // section can start at RVA 0.
        if (optional_.SizeOfHeaders < table_end || optional_.SizeOfHeaders > f_.size()) {
            return fail("headers of " + hex(optional_.SizeOfHeaders) + " bytes do not hold the section table (" +
                        hex(static_cast<uint32_t>(table_end)) + ") within the file");
        }
        image_.image_size = optional_.SizeOfImage;
        return true;
    }

    bool sections()
    {
        const uint32_t section_align = optional_.SectionAlignment;
        // Lowest RVA the next section may use, rounded up to the alignment: headers of 0x400 bytes
        // with alignment 0x1000 give 0x13FF / 0x1000 * 0x1000 = 0x1000. The sum is 64-bit so it
        // cannot wrap.
        uint64_t next = (uint64_t{optional_.SizeOfHeaders} + section_align - 1) / section_align * section_align;
        for (unsigned i = 0; i < file_.NumberOfSections; ++i) {
            IMAGE_SECTION_HEADER h{};
            read_at(f_, section_table_ + i * sizeof h, h);
            char name[9] = {};
            // A full eight-character name has no NUL in the file; the ninth byte of the buffer
            // stays zero and ends it.
            std::memcpy(name, h.Name, 8);
            std::string label = "section " + std::to_string(i);
            for (const char* c = name; *c; ++c) {
                // Names go into fault messages, so control characters and spaces are refused.
                // Bytes from 0x80 up fail as well, whether char is signed or not.
                if (*c < 0x21 || *c > 0x7E) {
                    return fail(label + " has a name that is not printable");
                }
            }
            if (name[0]) {
                label += " (" + std::string(name) + ")";
            }
            Section s;
            s.mapped.name = name[0] ? name : std::to_string(i);
            s.mapped.rva = h.VirtualAddress;
            // A zero VirtualSize means the raw size is used as the size in memory. If both are
            // zero the section is refused as empty below.
            s.mapped.size = h.Misc.VirtualSize ? h.Misc.VirtualSize : h.SizeOfRawData;
            s.raw_at = h.PointerToRawData;
            s.raw_size = h.SizeOfRawData;
            if (h.Characteristics & IMAGE_SCN_MEM_READ) s.mapped.access |= access_read;
            if (h.Characteristics & IMAGE_SCN_MEM_WRITE) s.mapped.access |= access_write;
            if (h.Characteristics & IMAGE_SCN_MEM_EXECUTE) s.mapped.access |= access_execute;
            if (h.VirtualAddress % section_align != 0) {
                return fail(label + " starts at RVA " + hex(h.VirtualAddress) +
                            ", not on the section alignment");
            }
            // Since `next` only moves forward, this one comparison enforces both ascending order
            // and no overlap, which PeImage::sections promises.
            if (h.VirtualAddress < next) {
                return fail(label + " starts at RVA " + hex(h.VirtualAddress) +
                            ", inside the headers or the section before it");
            }
            if (s.mapped.size == 0) {
                return fail(label + " is empty");
            }
            // Computed in 64 bits, so an address near the top of the 32-bit range cannot wrap
            // round to a small end and pass.
            const uint64_t end = uint64_t{h.VirtualAddress} + s.mapped.size;
            if (end > optional_.SizeOfImage) {
                return fail(label + " ends at RVA " + hex(static_cast<uint32_t>(end)) + ", past the image size " +
                            hex(optional_.SizeOfImage));
            }
            // A section without raw data exists only in memory, so its file offset is not
            // examined. file_backed then finds nothing in it beyond a zero-length range.
            if (s.raw_size) {
                if (s.raw_at % optional_.FileAlignment != 0) {
                    return fail(label + " data at file offset " + hex(s.raw_at) + ", not on the file alignment");
                }
                if (uint64_t{s.raw_at} + s.raw_size > f_.size()) {
                    return fail(label + " data (" + hex(s.raw_size) + " bytes at file offset " + hex(s.raw_at) +
                                ") runs past the end of the file");
                }
                if (s.raw_at < optional_.SizeOfHeaders) {
                    return fail(label + " data at file offset " + hex(s.raw_at) + " overlaps the headers");
                }
            }
            if ((h.Characteristics & IMAGE_SCN_MEM_SHARED) != 0) {
                return fail(label + " is shared between processes");
            }
            // Refusing the combination means no accepted section lets code be written and then run
            // in place.
            if ((s.mapped.access & access_write) && (s.mapped.access & access_execute)) {
                return fail(label + " is both writable and executable");
            }
            // An end of 0x1A34 with alignment 0x1000 moves the limit to 0x2000, so two sections
            // never share a page and each can have its own access.
            next = (end + section_align - 1) / section_align * section_align;
            sections_.push_back(s);
            image_.sections.push_back(s.mapped);
        }
        return true;
    }

    // An entry address of zero is accepted, since a DLL need not have an entry routine.
    bool entry_point()
    {
        const uint32_t entry = optional_.AddressOfEntryPoint;
        if (entry == 0) {
            return true;
        }
        const Section* s = mapped(entry, 1);
        if (!s || !(s->mapped.access & access_execute)) {
            return fail("entry routine at RVA " + hex(entry) + " is not in an executable section");
        }
        return true;
    }

    bool directories()
    {
        for (auto [index, what] : refused_directories) {
            // Either field alone is enough to refuse the file, so a half-filled directory entry is
            // not passed over as absent.
            if (directory_[index].VirtualAddress || directory_[index].Size) {
                return fail(std::string("the file has ") + what + ", which a gauge module has no use for");
            }
        }
        // Security is a file offset, read by nobody here; the rest must lie
        // in a section's data.
        for (unsigned i = 0; i < IMAGE_NUMBEROF_DIRECTORY_ENTRIES; ++i) {
            const IMAGE_DATA_DIRECTORY& d = directory_[i];
            if (i == IMAGE_DIRECTORY_ENTRY_SECURITY || (d.VirtualAddress == 0 && d.Size == 0)) {
                continue;
            }
            // Tests the extent in memory only; the stages that read a directory's contents ask
            // locate for file-backed, readable bytes. Since no section covers RVA 0, a directory
            // with a size but no address fails here, and later stages may treat a zero address as
            // absent.
            if (!mapped(d.VirtualAddress, d.Size)) {
                return fail("data directory " + std::to_string(i) + " (RVA " + hex(d.VirtualAddress) + ", " +
                            std::to_string(d.Size) + " bytes) does not lie within a section");
            }
        }
        return true;
    }

    bool exports()
    {
        const IMAGE_DATA_DIRECTORY& d = directory_[IMAGE_DIRECTORY_ENTRY_EXPORT];
        if (d.VirtualAddress == 0) {
            return true;  // no exports: not a gauge module, said by the caller
        }
        IMAGE_EXPORT_DIRECTORY e{};
        if (!record(d.VirtualAddress, "the export directory", e)) {
            return false;
        }
        // Bounds the name loop below as well as the tables, because names may not outnumber
        // routines.
        if (e.NumberOfFunctions > max_exports || e.NumberOfNames > e.NumberOfFunctions) {
            return fail("export directory with " + std::to_string(e.NumberOfFunctions) + " routines and " +
                        std::to_string(e.NumberOfNames) + " names (at most " + std::to_string(max_exports) +
                        ", no more names than routines)");
        }
        // The products are widened to 64 bits before locate compares them. Once the three tables
        // are located whole, the indexed reads in the loop need no checks of their own.
        uint64_t functions = 0, names = 0, ordinals = 0;
        if (!locate(e.AddressOfFunctions, uint64_t{e.NumberOfFunctions} * 4, "the export address table",
                    functions) ||
            !locate(e.AddressOfNames, uint64_t{e.NumberOfNames} * 4, "the export name table", names) ||
            !locate(e.AddressOfNameOrdinals, uint64_t{e.NumberOfNames} * 2, "the export ordinal table", ordinals)) {
            return false;
        }
        for (uint32_t i = 0; i < e.NumberOfNames; ++i) {
            uint32_t name_rva = 0;
            uint16_t index = 0;
            read_at(f_, names + 4 * i, name_rva);
            read_at(f_, ordinals + 2 * i, index);
            std::string name;
            if (!name_at(name_rva, "export name " + std::to_string(i), name)) {
                return false;
            }
            // The ordinal table holds a zero-based index into the address table, not the public
            // ordinal: index 2 selects the four bytes at offset 8. It must be checked before that
            // read.
            if (index >= e.NumberOfFunctions) {
                return fail("export " + quote_input(name) + " has ordinal index " + std::to_string(index) + " of " +
                            std::to_string(e.NumberOfFunctions) + " routines");
            }
            uint32_t rva = 0;
            read_at(f_, functions + 4 * uint64_t{index}, rva);
            // The other exports have had their name and index checked by now, but their addresses
            // are not examined or kept.
            if (name != "Linkage" && name != "ImportTable") {
                continue;
            }
            // In the PE format, an export address inside the export directory itself points to a
            // forwarder string, not to code or data in this module.
            if (rva >= d.VirtualAddress && rva - d.VirtualAddress < d.Size) {
                return fail("export " + name + " is forwarded to another module");
            }
            if (!mapped(rva, 1)) {
                return fail("export " + name + " at RVA " + hex(rva) + " does not lie within a section");
            }
            (name == "Linkage" ? image_.linkage : image_.import_table) = rva;
        }
        return true;
    }

    bool imports()
    {
        const IMAGE_DATA_DIRECTORY& d = directory_[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (d.VirtualAddress == 0) {
            return true;
        }
        for (uint32_t i = 0;; ++i) {
            IMAGE_IMPORT_DESCRIPTOR desc{};
            // Index max_import_libraries is still read because it may be the end marker: 64
            // libraries are accepted if descriptor 64 is the terminator, and index 65 is refused.
            if (i > max_import_libraries) {
                return fail("import directory without its end within " + std::to_string(max_import_libraries) +
                            " libraries");
            }
            if (!record(d.VirtualAddress + i * sizeof desc, "import descriptor " + std::to_string(i), desc)) {
                return false;
            }
            // Both fields must be zero to end the list. A descriptor with just one of them set
            // goes on and has to pass the checks below.
            if (desc.Name == 0 && desc.FirstThunk == 0) {
                return true;
            }
            std::string library;
            if (!name_at(desc.Name, "the name of imported library " + std::to_string(i), library)) {
                return false;
            }
            // Escaped once here because it is repeated in the fault messages; PeImport keeps the
            // raw name.
            const std::string shown = escape_input(library);
            // Separators and colons are refused so that a module cannot name a library by
            // directory or drive.
            if (library.empty() || library.find_first_of("/\\:") != std::string::npos) {
                return fail("imported library " + quote_input(library) + " is not a plain file name");
            }
            // The lookup table is preferred; without one, the address table's cells in the file
            // hold the same entries until the loader overwrites them.
            const uint32_t names = desc.OriginalFirstThunk ? desc.OriginalFirstThunk : desc.FirstThunk;
            // Walks the name and address tables in step. The limit applies to each library
            // separately, and the address cell is checked before the end test, so the terminating
            // cell must lie in a section too.
            for (uint32_t k = 0;; ++k) {
                if (k > max_imports) {
                    return fail("imports from " + shown + " without their end within " +
                                std::to_string(max_imports));
                }
                uint32_t thunk = 0;
                if (!record(names + 4 * k, "import " + std::to_string(k) + " from " + shown, thunk)) {
                    return false;
                }
                // The loader writes each address into the address table.
                if (!mapped(desc.FirstThunk + 4 * k, 4)) {
                    return fail("the address table of " + shown + " does not lie within a section");
                }
                if (thunk == 0) {
                    break;
                }
                // The recorded address is that of the cell, not of the routine: a table at 0x2000
                // gives 0x200C for k = 3.
                PeImport import{library, {}, 0, desc.FirstThunk + 4 * k};
                // The top bit marks an import by ordinal, so 0x80000011 means ordinal 17.
                // Otherwise the value is the RVA of a two-byte hint followed by the name, hence
                // the + 2.
                if (thunk & IMAGE_ORDINAL_FLAG32) {
                    import.ordinal = static_cast<uint16_t>(thunk & 0xFFFF);
                } else if (!name_at(thunk + 2, "import " + std::to_string(k) + " from " + shown, import.name)) {
                    return false;
                } else if (import.name.empty()) {
                    return fail("import " + std::to_string(k) + " from " + shown + " has an empty name");
                }
                image_.imports.push_back(import);
            }
        }
    }

    bool relocations()
    {
        const IMAGE_DATA_DIRECTORY& d = directory_[IMAGE_DIRECTORY_ENTRY_BASERELOC];
        uint64_t at = 0;
        if (d.VirtualAddress == 0) {
            return true;
        }
        // Locating the full table at once makes the reads below safe from failure, provided each
        // block stays within d.Size.
        if (!locate(d.VirtualAddress, d.Size, "the relocation table", at)) {
            return false;
        }
        for (uint64_t done = 0; done < d.Size;) {
            IMAGE_BASE_RELOCATION block{};
            if (d.Size - done < sizeof block) {
                return fail("relocation table ends inside a block header");
            }
            read_at(f_, at + done, block);
            // SizeOfBlock includes the 8-byte header, so a block of 12 holds two entries. The
            // lower bound also guarantees progress, as a size of 0 would repeat the loop forever.
            if (block.SizeOfBlock < sizeof block || block.SizeOfBlock % 2 || block.SizeOfBlock > d.Size - done) {
                return fail("relocation block of " + std::to_string(block.SizeOfBlock) + " bytes at " +
                            std::to_string(done));
            }
            for (uint32_t k = sizeof block; k < block.SizeOfBlock; k += 2) {
                uint16_t entry = 0;
                read_at(f_, at + done + k, entry);
                // The top four bits are the type and the low twelve the offset in the page: entry
                // 0x3A10 in a block for 0x1000 is type 3 at RVA 0x1A10. Absolute entries are
                // padding and relocate nothing.
                const unsigned type = entry >> 12;
                if (type == IMAGE_REL_BASED_ABSOLUTE) {
                    continue;
                }
                if (type != IMAGE_REL_BASED_HIGHLOW) {
                    return fail("relocation of type " + std::to_string(type) + " (only 32-bit ones belong here)");
                }
                // Added in 64 bits so that a sum past 0xFFFFFFFF is caught and not wrapped. All
                // four bytes to be patched must lie in one section.
                const uint64_t target = uint64_t{block.VirtualAddress} + (entry & 0xFFF);
                if (target > 0xFFFFFFFFu || !mapped(static_cast<uint32_t>(target), 4)) {
                    return fail("relocation at RVA " + hex(static_cast<uint32_t>(target)) +
                                " does not lie within a section");
                }
            }
            done += block.SizeOfBlock;
        }
        return true;
    }

    // ------------------------------------------------------------ resources

    struct ResourceWalk {
        uint64_t at = 0;     // file offset of the resource directory
        uint32_t size = 0;   // its length
        size_t entries = 0;  // over the whole tree
        // Offsets of the directories visited so far, shared by the whole recursion.
        std::set<uint32_t> directories;
    };

    // Offsets within the tree are relative to the resource directory. The reads of tree records
    // are preceded by this check, and resources() has shown that w.size bytes from w.at are in the
    // file.
    bool resource_bytes(const ResourceWalk& w, uint32_t offset, uint32_t size, const std::string& what)
    {
        if (offset > w.size || size > w.size - offset) {
            return fail("resource " + what + " at " + hex(offset) + " runs past the resource directory (" +
                        hex(w.size) + " bytes)");
        }
        return true;
    }

    // level 0 types, 1 numbers or names, 2 languages; type is the level-0 id.
    bool resource_directory(ResourceWalk& w, uint32_t offset, int level, uint32_t type, uint32_t id)
    {
        // Refuses shared subdirectories as well as true loops, so each directory is walked at most
        // once.
        if (!w.directories.insert(offset).second) {
            return fail("resource directory at " + hex(offset) + " is reached twice (a loop)");
        }
        IMAGE_RESOURCE_DIRECTORY dir{};
        if (!resource_bytes(w, offset, sizeof dir, "directory")) {
            return false;
        }
        read_at(f_, w.at + offset, dir);
        const uint32_t count = uint32_t{dir.NumberOfNamedEntries} + dir.NumberOfIdEntries;
        // Counted over the whole tree before the entries are read, which bounds the total work and
        // keeps the size product below small.
        w.entries += count;
        if (w.entries > max_resource_entries) {
            return fail("resource tree of more than " + std::to_string(max_resource_entries) + " entries");
        }
        if (!resource_bytes(w, offset + sizeof dir, count * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY),
                            "directory of " + std::to_string(count) + " entries")) {
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            IMAGE_RESOURCE_DIRECTORY_ENTRY entry{};
            read_at(f_, w.at + offset + sizeof dir + i * sizeof entry, entry);
            uint32_t name = entry.Name;
            // With the top bit set, the rest is the offset of a counted string of 16-bit units: a
            // length of 5 takes 2 + 10 bytes. The text is only checked for bounds, not kept.
            if (name & IMAGE_RESOURCE_NAME_IS_STRING) {
                const uint32_t at = name & 0x7FFFFFFF;
                uint16_t length = 0;
                if (!resource_bytes(w, at, 2, "name")) {
                    return false;
                }
                read_at(f_, w.at + at, length);
                if (!resource_bytes(w, at + 2, 2u * length, "name")) {
                    return false;
                }
                name = 0xFFFFFFFF;  // no number: the host asks by number only
            }
            const uint32_t target = entry.OffsetToData;
            const bool subdirectory = (target & IMAGE_RESOURCE_DATA_IS_DIRECTORY) != 0;
            // Levels 0 and 1 must lead to directories and level 2 to data, which limits the
            // recursion to three levels.
            if (subdirectory != (level < 2)) {
                return fail(level < 2 ? "resource tree has data where a directory belongs"
                                      : "resource tree deeper than type, number and language");
            }
            if (subdirectory) {
                // The number found at level 0 travels down as the type and the one at level 1 as
                // the id; the language number at level 2 is not passed on.
                if (!resource_directory(w, target & 0x7FFFFFFF, level + 1, level == 0 ? name : type,
                                        level == 1 ? name : id)) {
                    return false;
                }
            } else if (!resource_data(w, target, type, id)) {
                return false;
            }
        }
        return true;
    }

    bool resource_data(ResourceWalk& w, uint32_t offset, uint32_t type, uint32_t id)
    {
        IMAGE_RESOURCE_DATA_ENTRY data{};
        if (!resource_bytes(w, offset, sizeof data, "data entry")) {
            return false;
        }
        read_at(f_, w.at + offset, data);
        // Type 2 is the bitmap type. An id above 0xFFFF comes from a named resource, so there is
        // no number to show.
        const std::string what = type == 2 && id <= 0xFFFF ? "bitmap " + hex(id) : "resource data";
        if (data.Size > max_resource_size) {
            return fail(what + " of " + std::to_string(data.Size) + " bytes (at most " +
                        std::to_string(max_resource_size) + ")");
        }
        uint64_t at = 0;
        // Unlike the offsets inside the tree, OffsetToData is an RVA for the data itself, so it
        // goes through the section lookup and may lie outside the resource directory.
        if (!locate(data.OffsetToData, data.Size, what, at)) {
            return false;
        }
        // The first language met for a number wins. Later ones still pass the size and location
        // checks above but are not parsed.
        if (type != 2 || id > 0xFFFF || image_.bitmaps.count(id)) {
            return true;  // another kind, or another language of one already taken
        }
        // Whole: a pixel past the palette is the file's fault too, found here
        // rather than when a gauge installs.
        Bitmap bitmap;
        std::string error;
        // The decoded bitmap is dropped afterwards; the image keeps just the RVA and size.
        if (!parse_bitmap(f_.data() + at, data.Size, bitmap, error)) {
            return fail(what + ": " + error);
        }
        image_.bitmaps[id] = {data.OffsetToData, data.Size};
        return true;
    }

    bool resources()
    {
        const IMAGE_DATA_DIRECTORY& d = directory_[IMAGE_DIRECTORY_ENTRY_RESOURCE];
        if (d.VirtualAddress == 0) {
            return true;
        }
        ResourceWalk w;
        w.size = d.Size;
        // Locating the directory must come first, since it sets w.at and proves the range that
        // resource_bytes relies on.
        return locate(d.VirtualAddress, d.Size, "the resource directory", w.at) &&
               resource_directory(w, 0, 0, 0, 0);
    }
};

}  // namespace

HeldFile::~HeldFile()
{
    if (handle) {
        CloseHandle(handle);
    }
}

bool read_module_file(const std::string& path, HeldFile& held, std::string& fault)
{
    // Sharing for reading only makes other attempts to open the file for writing or deletion fail
    // while the handle is open.
    HANDLE file = CreateFileW(wide_of(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fault = "cannot be opened for reading";
        return false;
    }
    // Stored before the remaining checks, so the failure returns below leave the closing to
    // HeldFile's destructor. INVALID_HANDLE_VALUE never gets here, which is why the destructor
    // need only test for null.
    held.handle = file;
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
        fault = "is not a regular file";
        return false;
    }
    // Checked before the resize, so the file cannot dictate a huge allocation and its size fits
    // the DWORD that ReadFile takes.
    if (size.QuadPart > static_cast<LONGLONG>(max_module_file)) {
        fault = "is a file of " + std::to_string(size.QuadPart) + " bytes (a module is at most " +
                std::to_string(max_module_file >> 20) + " MiB)";
        return false;
    }
    held.bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    // An empty file skips the read and succeeds; check_pe_image then reports the missing MZ
    // header.
    if (!held.bytes.empty() &&
        (!ReadFile(file, held.bytes.data(), static_cast<DWORD>(held.bytes.size()), &got, nullptr) ||
         got != held.bytes.size())) {
        fault = "cannot be read to its end";
        return false;
    }
    return true;
}

// Resets the image at the start and again on failure, because the stages write into it as they go
// and a late fault would otherwise leave partial results. `fault` is untouched on success.
bool check_pe_image(const std::vector<uint8_t>& file, PeImage& image, std::string& fault)
{
    image = PeImage{};
    std::string found = Checker(file, image).run();
    if (!found.empty()) {
        image = PeImage{};
        fault = found;
        return false;
    }
    return true;
}
