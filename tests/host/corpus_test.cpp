// The corpus of broken modules, each run through the real panelhost program:
// every one is refused with status 1 and exactly one line on stderr that
// names the file and the fault, leaves no picture, and ends within a time
// limit (a crash the host failed to catch would end it with an exception
// code and a debugger's lines instead).
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "runtime/guard.h"
#include "module_patch.h"
#include "program.h"
#include "rig.h"

namespace {

// One row of the table of broken modules. The options hold only what is special to the case; the
// module, the picture's path and the call limit are added by expect_module_refused.
struct Broken {
    // It becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores. It also names the picture, as the fixture cannot: many rows share fx_good.
    const char* name;     // the case, for the test's name
    const char* fixture;  // fixtures/<fixture>.gau
    const char* options;  // more render options: the mode that makes fx_good misbehave, clicks
    const char* fault;    // a distinctive phrase of the line
    // It must be false for a fault that needs options to appear, because the inspect command is
    // run without them and would find a sound module.
    bool inspect;         // a fault of the file itself, which inspect must find too
    // The empty default needs no special case: searching for an empty string succeeds in any line.
    const char* also = "";  // another phrase the line must hold
};

// GoogleTest prints a failing parameter through this operator; without it the message would show
// the raw bytes of the struct. It has to stay in the same namespace as Broken to be found.
std::ostream& operator<<(std::ostream& out, const Broken& b)
{
    return out << b.name;
}

// Ten times the supervisor's limit of 3 s below. The supervisor must have time to stop a hanging
// module and write its line before run_program gives up on the whole process.
constexpr unsigned time_limit_ms = 30000;
// The supervisor's limit for a module call that makes no progress: short,
// so that the hanging fixtures are stopped in a few seconds.
const std::string supervised = "--call-limit 3 ";

// The line without its end; empty unless the text is exactly one line,
// ended by LF alone.
std::string single_line(const std::string& text)
{
    // "a" with a line end gives "a". A text without a final line end, one ended by CR LF, one of
    // two lines and one that is only a line end all give the empty string, so callers need a
    // single check for every wrong form.
    std::string line = text;
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    } else {
        return {};
    }
    return line.find_first_of("\r\n") == std::string::npos ? line : std::string();
}

// The check shared by all refusals through the real program: ended in time, status exactly 1, one
// line, the file's name in front, the fault in it. The exact status matters, since a process
// killed by an exception ends with another non-zero code. An ASSERT that fails here leaves only
// this helper, and the caller goes on with its next command.
void expect_refused(const ProgramRun& r, const std::string& file_name, const char* fault, const std::string& command,
                    const char* also = "")
{
    EXPECT_FALSE(r.timed_out) << command << ": still running after " << time_limit_ms << " ms";
    EXPECT_EQ(r.status, 1) << command << "\n" << r.err;
    const std::string line = single_line(r.err);
    // Stops here when the form is wrong. The line is then empty, and the checks below would only
    // add failures that say nothing new.
    ASSERT_FALSE(line.empty()) << command << ": not exactly one line on stderr:\n" << r.err;
    EXPECT_EQ(line.rfind(file_name + ": ", 0), 0u) << line;
    EXPECT_NE(line.find(fault), std::string::npos) << line;
    EXPECT_NE(line.find(also), std::string::npos) << line;
}

// A module refused by render (no picture left) and, for a fault of the file
// itself, by inspect.
void expect_module_refused(const std::string& module, const std::string& file_name, const std::string& options,
                           const char* fault, bool inspect, const std::string& case_name, const char* also = "")
{
    const std::string png = std::string(TEST_OUTPUT_DIR) + "/corpus_" + case_name + ".png";
    // A picture left by an earlier run would look like one written now.
    DeleteFileA(png.c_str());
    // The call limit stands before the command word. The string supervised ends in a space, which
    // keeps the two apart.
    const std::string render = supervised + "render \"" + module + "\" " + options + " -o \"" + png + "\"";
    ProgramRun r = run_program(render, time_limit_ms);
    expect_refused(r, file_name, fault, render, also);
    // A fault may show up only after the gauge has begun to draw, so the missing picture is
    // checked on its own and not taken from the status.
    EXPECT_EQ(GetFileAttributesA(png.c_str()), INVALID_FILE_ATTRIBUTES) << render << ": wrote " << png;
    // The same phrase has to come from inspect, so the two commands cannot word a fault of the
    // file differently. The options are left out, for they belong to render.
    if (inspect) {
        const std::string command = supervised + "inspect \"" + module + "\"";
        expect_refused(run_program(command, time_limit_ms), file_name, fault, command, also);
    }
}

// Carries the parameter for TEST_P only. The plain TEST(Corpus, ...) cases further down do not use
// it; their suite is called Corpus, while this one runs as BrokenModules/Corpus, so the two do not
// collide.
class Corpus : public ::testing::TestWithParam<Broken> {};

TEST_P(Corpus, RefusedWithOneLineAndNoPicture)
{
    const Broken& b = GetParam();
    // The line must name the file without its folder, so the expected name is put together from
    // the fixture's name and not from its path.
    expect_module_refused(fixture_path(b.fixture), std::string(b.fixture) + ".gau", b.options, b.fault, b.inspect,
                          b.name, b.also);
}

// Each crash must be placed inside the module ("at module offset"), not
// somewhere in the host.
INSTANTIATE_TEST_SUITE_P(
    BrokenModules, Corpus,
    ::testing::Values(
        Broken{"not_a_pe", "fx_not_a_module", "", "not a loadable 32-bit Windows module: no MZ header", true},
        Broken{"dll_64bit", "fx_64bit", "", "not a loadable 32-bit Windows module: a 64-bit module (machine 0x8664)",
               true},
        Broken{"no_linkage", "fx_no_linkage", "", "not a gauge module: no export named Linkage", true},
        Broken{"no_import_table", "fx_no_import_table", "", "not a gauge module: no export named ImportTable", true},
        Broken{"no_services_entry", "fx_no_services_entry", "",
               "malformed ImportTable: entry 0 has import_id 0x0, not 0xF", true},
        Broken{"import_unterminated", "fx_bad_import", "",
               "malformed ImportTable: entry 1 is not the terminating {0, NULL}", true},
        Broken{"empty_gauge_list", "fx_empty_gauge_list", "", "Linkage.gauge_list holds no gauge", true},
        Broken{"mouse_610_unterminated", "fx_mouse_unterminated", "",
               "install_routine: mouse list has no end-of-list record within 256 records", true},
        Broken{"mouse_800_unterminated", "fx_v800_mouse_unterminated", "",
               "mouse list has no end-of-list record within 256 records", true},
        Broken{"failures_unterminated", "fx_unterminated", "", "failure list has no zero record within 64", true},
        Broken{"cyclic_tree", "fx_cycle", "", "leads back to an element already in the tree", true},
        Broken{"pointer_outside", "fx_name_outside", "",
               "gauge_name points outside the module's image", true},
        Broken{"unknown_type", "fx_unknown_type", "", "element 4: unknown element_type 3", true},
        Broken{"calibration_0", "fx_calibration_0", "", "element 3 (needle): calibration table of size 0", true},
        Broken{"missing_bitmap", "fx_missing_bitmap", "", "element 3 (needle): bitmap 0x999 not found", true},
        Broken{"bitmap_16bit", "fx_bitmap_16bit", "",
               "bitmap 0x100: not an 8-bit palette bitmap (16 bits per pixel)", true},
        Broken{"bitmap_truncated", "fx_bitmap_truncated", "", "bitmap 0x100: truncated", true},
        Broken{"unused_bitmap_truncated", "fx_unused_bitmap_truncated", "", "bitmap 0x900: truncated", true},
        Broken{"dllmain_false", "fx_dllmain_false", "", "its entry routine (DllMain) refused the load", true},
        Broken{"dllmain_crash", "fx_dllmain_crash", "",
               "library load (entry routine): crashed: access violation writing 0x00000010 at module offset 0x",
               true},
        Broken{"needle_callback_crash", "fx_good", "--set 0x502=1",
               "needle callback of element 3 (needle): crashed: access violation writing 0x00000010 at module "
               "offset 0x",
               false},
        Broken{"missing_slot", "fx_good", "--set 0x502=2",
               "update_routine: called service slot 30 (byte 120), which this host does not provide", false},
        Broken{"text_overrun", "fx_good", "--set 0x502=3",
               "string callback of element 4 (string): wrote past its text buffer of 5 bytes", false},
        Broken{"text_one_byte_over", "fx_good", "--set 0x502=8",
               "string callback of element 4 (string): wrote past its text buffer of 5 bytes", false},
        Broken{"text_one_byte_over_as_guard", "fx_good", "--set 0x502=9 --frames 2",
               "string callback of element 4 (string): wrote past its text buffer of 5 bytes", false},
        Broken{"text_without_nul", "fx_good", "--set 0x502=4",
               "string callback of element 4 (string): left its text without a NUL", false},
        Broken{"mouse_function_crash", "fx_good", "--set 0x502=5 --click 20,5",
               "mouse function of area 2: crashed: access violation writing 0x00000010 at module offset 0x", false},
        Broken{"initialize_crash", "fx_good", "--set 0x502=6",
               "initialize_routine: crashed: access violation writing 0x00000010 at module offset 0x", false},
        Broken{"kill_crash", "fx_good", "--set 0x502=7",
               "kill_routine: crashed: access violation writing 0x00000010 at module offset 0x", false},
        // Beyond what the guard can catch in the process: the supervisor's line.
        Broken{"stack_pointer_wrecked", "fx_good", "--set 0x502=20",
               "update_routine: took the process down before any handler could run", false},
        Broken{"stack_overflow_twice", "fx_good", "--set 0x502=21",
               "update_routine: crashed: stack overflow at module offset 0x", false,
               "(and 1 more fault)"},
        Broken{"update_never_returns", "fx_good", "--set 0x502=22",
               "update_routine: did not return within 3 s; the run was stopped", false},
        Broken{"dllmain_never_returns", "fx_dllmain_hang", "",
               "library load (entry routine): did not return within 3 s; the run was stopped", true}),
    [](const ::testing::TestParamInfo<Broken>& info) { return std::string(info.param.name); });

// Names that are no module file: refused at once, before anything opens
// them (a device would be read from without end).
TEST(Corpus, DeviceNamesAndFoldersRefusedAtOnce)
{
    // The folder has a module's extension on purpose: the name alone must not be enough to take it
    // for a file.
    const std::string folder = std::string(TEST_OUTPUT_DIR) + "/corpus_folder.gau";
    // The result is not looked at, because the folder may well exist from an earlier run, and that
    // serves as well.
    CreateDirectoryA(folder.c_str(), nullptr);
    // Windows gives names such as NUL and COM1 to devices even with an extension or a folder in
    // front, in upper or lower case, and the rows cover these forms. The second member is the name
    // expected at the start of the line, which is the last part of the path: \\.\COM1 is told as
    // COM1.
    const struct {
        std::string path, file, fault;
    } cases[] = {
        {"AUX", "AUX", "is a device name, not a module file"},
        {"COM1.gau", "COM1.gau", "is a device name"},
        {std::string(TEST_OUTPUT_DIR) + "/nul.gau", "nul.gau", "is a device name"},
        {"\\\\.\\COM1", "COM1", "is a device path"},
        {folder, "corpus_folder.gau", "is a folder, not a module file"},
    };
    for (const auto& c : cases) {
        for (const std::string command : {"inspect \"" + c.path + "\"", "render \"" + c.path + "\" -o x.png"}) {
            // No call limit is given here and the time is cut to 10 s. A name that was opened and
            // read without end would show up as a timeout.
            ProgramRun r = run_program(command, 10000);
            expect_refused(r, c.file, c.fault.c_str(), command);
        }
    }
}

// Real modules with a few bytes changed in their file: each is refused from
// its bytes, before the loader or the host trips over the fault.
struct Patched {
    // Used three times over: in the test's name, in the name of the changed module,
    // corpus_<name>.gau, and in the picture's name. It must therefore be unique and valid in all
    // three.
    const char* name;
    const char* gauge;  // the real module it starts from
    // Changes the bytes in place before they are saved. It is a plain function pointer, so a
    // lambda in the table cannot capture anything.
    void (*patch)(ModuleBytes&);
    const char* fault;
    bool inspect = true;  // a fault of the file, not of the module's code
};

// Has the same task as the operator for Broken: a failure then shows the case's name and not the
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Patched& p)
{
    return out << p.name;
}

class PatchedCorpus : public ::testing::TestWithParam<Patched> {};

// Reads a real gauge, changes it in memory and saves the result under a new name in the output
// folder, so the gauge itself stays untouched. No render options are given: whatever goes wrong
// must come from the patch.
TEST_P(PatchedCorpus, RefusedWithOneLineAndNoPicture)
{
    const Patched& p = GetParam();
    ModuleBytes bytes(gauge_path(p.gauge));
    // The patches reach straight into the bytes at offsets found in the headers, so a module that
    // could not be read has to end the test before any of them runs.
    ASSERT_TRUE(bytes.ok()) << gauge_path(p.gauge);
    p.patch(bytes);
    // Kept apart from the folder because it is also the name expected at the start of the line.
    const std::string file = std::string("corpus_") + p.name + ".gau";
    const std::string module = std::string(TEST_OUTPUT_DIR) + "/" + file;
    ASSERT_TRUE(bytes.save(module)) << module;
    expect_module_refused(module, file, "", p.fault, p.inspect, p.name);
}

// Like the helpers below, this returns a reference into the file's bytes, so assigning to a field
// is the patch. The place is looked up again at each call: once a patch has moved a directory, its
// helper follows to the new place.
IMAGE_EXPORT_DIRECTORY& exports(ModuleBytes& m)
{
    return m.at<IMAGE_EXPORT_DIRECTORY>(m.export_directory());
}

// This is the resource's data entry, which holds the RVA and the size of the bitmap. The bitmap's
// own header is reached through first_bitmap_header.
IMAGE_RESOURCE_DATA_ENTRY& first_bitmap(ModuleBytes& m)
{
    return m.at<IMAGE_RESOURCE_DATA_ENTRY>(m.first_bitmap_entry());
}

// The header at the start of the bitmap's data. Changing it leaves the resource tree sound, so the
// fault is the bitmap's alone.
BITMAPINFOHEADER& first_bitmap_header(ModuleBytes& m)
{
    return m.at<BITMAPINFOHEADER>(m.first_bitmap_header());
}

// The COFF header: machine, number of sections, characteristics and the size of the optional
// header that follows it.
IMAGE_FILE_HEADER& file_header(ModuleBytes& m)
{
    return m.nt_headers().FileHeader;
}

// The name has "optional" in it, but an image cannot do without this header. It is read in its
// 32-bit layout even after a patch has changed Magic, because the type is fixed here.
IMAGE_OPTIONAL_HEADER32& optional_header(ModuleBytes& m)
{
    return m.nt_headers().OptionalHeader;
}

// The 32-bit words of a table at this RVA, in the file.
uint32_t* words_at(ModuleBytes& m, uint32_t rva)
{
    // An RVA counts in the loaded image, and these are the bytes of the file, where the sections
    // lie closer together. In corvane the data of .rdata start at file offset 0xA00, while no
    // section there can start below RVA 0x1000. Using an RVA directly as an offset would patch the
    // wrong place.
    return &m.at<uint32_t>(m.file_offset(rva));
}

// The import directory is an array of such descriptors, one for each library, ended by an empty
// one. In fallowby the first is the one for USER32.dll, which the expected lines name.
IMAGE_IMPORT_DESCRIPTOR& first_import(ModuleBytes& m)
{
    return m.at<IMAGE_IMPORT_DESCRIPTOR>(m.file_offset(m.directory_rva(IMAGE_DIRECTORY_ENTRY_IMPORT)));
}

// A block starts with this header of 8 bytes, the page's RVA and the block's size, and its 16-bit
// entries follow directly.
IMAGE_BASE_RELOCATION& first_relocation_block(ModuleBytes& m)
{
    return m.at<IMAGE_BASE_RELOCATION>(m.file_offset(m.directory_rva(IMAGE_DIRECTORY_ENTRY_BASERELOC)));
}

// A place deep in the bitmaps' pixels, far from the resource tree, free to
// hold a made-up table.
uint32_t spare_rva(ModuleBytes& m)
{
    // The distance is 32768 bytes from the start of the resource directory, so the module needs
    // resources well beyond that. The largest table put here, 4100 words, takes 16400 bytes and
    // overwrites pixels.
    return m.directory_rva(IMAGE_DIRECTORY_ENTRY_RESOURCE) + 0x8000;
}

// A directory the host refuses, given a place in .data.
template <unsigned Index>
void give_directory(ModuleBytes& m)
{
    // The index is a template argument so that each instance is a plain function that fits the
    // patch field. The address lies in a real section, so the host cannot complain about where the
    // directory is, only that there is one.
    m.directory_rva(Index) = m.section(".data").VirtualAddress;
    // A size other than 0 makes the directory count as present whether the address or the size is
    // asked.
    m.directory_size(Index) = 16;
}

// The OffsetToData word of the first bitmap's first language entry.
uint32_t& first_language_entry(ModuleBytes& m)
{
    // Walks the three levels of the tree, type, number and language, and takes the first entry at
    // the last two. All offsets in the tree count from its root, so root is added at every step.
    const size_t root = m.resource_root();
    // The entries of a directory follow its header at once. Each takes 8 bytes: the name or number
    // first, then the offset of what it leads to.
    auto entries = [&](size_t dir) { return dir + sizeof(IMAGE_RESOURCE_DIRECTORY); };
    const auto& types = m.at<IMAGE_RESOURCE_DIRECTORY>(root);
    // Starts at the first entry, which is what remains if the loop below finds no type for
    // bitmaps.
    size_t bitmaps = entries(root);
    // Named entries come before numbered ones in the same array, so the two counts are added to
    // cover all of it.
    for (unsigned i = 0; i < unsigned{types.NumberOfNamedEntries} + types.NumberOfIdEntries; ++i) {
        // Type 2 is RT_BITMAP.
        if (m.at<uint32_t>(entries(root) + 8 * i) == 2) {
            bitmaps = entries(root) + 8 * i;
        }
    }
    // The top bit of the offset word says that it leads to another directory, and the rest is the
    // offset: 0x80000030 means the directory at root + 0x30. Without the mask the sum would point
    // far outside the file.
    const size_t numbers = root + (m.at<uint32_t>(bitmaps + 4) & 0x7FFFFFFF);
    const size_t languages = root + (m.at<uint32_t>(entries(numbers) + 4) & 0x7FFFFFFF);
    // At this level the word leads to a data entry and has its top bit clear. The
    // resource_tree_too_deep case sets that bit, which claims a fourth level.
    return m.at<uint32_t>(entries(languages) + 4);
}

// Raw offsets in the rows are those of the PE format. The word at 0x3C holds the place of the PE
// header; 22 bytes on are the characteristics, 4 for the signature and 18 into the file header.
// The optional header begins at 24, and 56 further on is the image size. Many expected numbers
// come from the gauges' own layout: 0x28001 is corvane's image size of 0x28000 plus 1, and 0x2100
// is .data at 0x2000 plus 0x100. A gauge rebuilt with another layout needs new numbers here.
INSTANTIATE_TEST_SUITE_P(
    FileFaults, PatchedCorpus,
    ::testing::Values(
        Patched{"not_a_dll", "corvane",
                [](ModuleBytes& m) { m.at<uint16_t>(m.at<uint32_t>(0x3C) + 22) &= ~IMAGE_FILE_DLL; },
                "an executable image but not a DLL"},
        Patched{"export_names_moved", "corvane", [](ModuleBytes& m) { exports(m).AddressOfNames = 0x00F00000; },
                "the export name table (RVA 0xF00000, 8 bytes) does not lie within a section's data"},
        Patched{"export_ordinals_moved", "corvane",
                [](ModuleBytes& m) { exports(m).AddressOfNameOrdinals = 0x7FFFFFF0; },
                "the export ordinal table (RVA 0x7FFFFFF0, 4 bytes) does not lie within a section's data"},
        Patched{"export_count_huge", "corvane", [](ModuleBytes& m) { exports(m).NumberOfNames = 0x40000000; },
                "export directory with 2 routines and 1073741824 names"},
        Patched{"export_unreadable", "corvane", [](ModuleBytes& m) { m.section_flags(".edata") &= ~IMAGE_SCN_MEM_READ; },
                "the export directory lies in section .edata, which is not readable"},
        Patched{"data_read_only", "corvane", [](ModuleBytes& m) { m.section_flags(".data") &= ~IMAGE_SCN_MEM_WRITE; },
                "ImportTable lies in a section that is not writable"},
        Patched{"rdata_unreadable", "corvane", [](ModuleBytes& m) { m.section_flags(".rdata") &= ~IMAGE_SCN_MEM_READ; },
                "gauge_name points in a section that is not readable"},
        // The host reads nothing there; the gauge's own code does, and crashes.
        Patched{"bss_unreadable", "bellhurst",
                [](ModuleBytes& m) { m.section_flags(".bss") &= ~(IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_WRITE); },
                "string callback of element 1 (string): crashed: access violation reading", false},
        Patched{"text_not_executable", "corvane",
                [](ModuleBytes& m) { m.section_flags(".text") &= ~IMAGE_SCN_MEM_EXECUTE; },
                "is not in an executable section"},
        Patched{"data_executable", "corvane",
                [](ModuleBytes& m) { m.section_flags(".data") |= IMAGE_SCN_MEM_EXECUTE; },
                "section 1 (.data) is both writable and executable"},
        Patched{"section_past_image", "corvane",
                [](ModuleBytes& m) { m.at<uint32_t>(m.at<uint32_t>(0x3C) + 24 + 56) = 0x2000; },
                "past the image size 0x2000"},
        // Wine would bind it to a stub that ends the process when called.
        Patched{"import_missing", "fallowby", [](ModuleBytes& m) { m.at<char>(m.find("wsprintfA") + 8) = 'Z'; },
                "imports \"wsprintfZ\" from USER32.dll, which has no such routine"},
        Patched{"import_library_path", "fallowby",
                [](ModuleBytes& m) { std::memcpy(&m.at<char>(m.find("USER32.dll")), "..\\ER32.dll", 10); },
                "imported library \"..\\\\ER32.dl\" is not a plain file name"},
        Patched{"resource_outside_image", "corvane", [](ModuleBytes& m) { first_bitmap(m).OffsetToData = 0x10000000; },
                "(RVA 0x10000000, "},
        Patched{"resource_size_past_end", "corvane", [](ModuleBytes& m) { first_bitmap(m).Size = 0x00400000; },
                "4194304 bytes) does not lie within a section's data"},
        Patched{"resource_0xff00_entries", "corvane",
                [](ModuleBytes& m) { m.at<IMAGE_RESOURCE_DIRECTORY>(m.resource_root()).NumberOfIdEntries = 0xFF00; },
                "resource tree of more than 4096 entries"},
        Patched{"resource_loop", "corvane",
                [](ModuleBytes& m) {
                    // The bitmaps' entry in the root points back at the root.
                    m.at<uint32_t>(m.resource_root() + sizeof(IMAGE_RESOURCE_DIRECTORY) + 4) = 0x80000000;
                },
                "resource directory at 0x0 is reached twice (a loop)"},
        Patched{"bitmap_height_min", "corvane", [](ModuleBytes& m) { first_bitmap_header(m).biHeight = INT32_MIN; },
                " x -2147483648"},
        Patched{"bitmap_palette_huge", "corvane", [](ModuleBytes& m) { first_bitmap_header(m).biClrUsed = 0x40000000; },
                "palette of 1073741824 colours"},
        Patched{"bitmap_pixel_past_palette", "corvane", [](ModuleBytes& m) { first_bitmap_header(m).biClrUsed = 2; },
                "of a 2-colour palette"},
        // Headers.
        Patched{"mz_missing", "corvane", [](ModuleBytes& m) { m.at<char>(0) = 'X'; },
                "not a loadable 32-bit Windows module: no MZ header"},
        Patched{"pe_offset_far_outside", "corvane", [](ModuleBytes& m) { m.at<uint32_t>(0x3C) = 0x7FFFFFF8; },
                "not a loadable 32-bit Windows module: an MZ file without a PE header"},
        Patched{"pe_signature_wrong", "corvane", [](ModuleBytes& m) { m.nt_headers().Signature ^= 0x100; },
                "an MZ file without a PE header"},
        Patched{"optional_magic_64bit", "corvane",
                [](ModuleBytes& m) { optional_header(m).Magic = IMAGE_NT_OPTIONAL_HDR64_MAGIC; },
                "a 64-bit module (machine 0x14C)"},
        Patched{"machine_arm", "corvane", [](ModuleBytes& m) { file_header(m).Machine = 0x1C0; },
                "built for machine 0x1C0, not for 32-bit x86 (0x14C)"},
        Patched{"optional_magic_unknown", "corvane", [](ModuleBytes& m) { optional_header(m).Magic = 0x107; },
                "unknown optional header magic 0x107"},
        Patched{"not_an_executable_image", "corvane",
                [](ModuleBytes& m) { file_header(m).Characteristics &= ~IMAGE_FILE_EXECUTABLE_IMAGE; },
                "an executable image but not a DLL"},
        Patched{"optional_header_short", "corvane", [](ModuleBytes& m) { file_header(m).SizeOfOptionalHeader = 64; },
                "optional header of 64 bytes (at least 96)"},
        Patched{"optional_header_past_end", "bellhurst",
                [](ModuleBytes& m) { file_header(m).SizeOfOptionalHeader = 0xFFFF; },
                "optional header runs past the end of the file"},
        Patched{"directories_17", "corvane", [](ModuleBytes& m) { optional_header(m).NumberOfRvaAndSizes = 17; },
                "17 data directories in an optional header of 224 bytes"},
        Patched{"directories_past_optional_header", "corvane",
                [](ModuleBytes& m) { file_header(m).SizeOfOptionalHeader = 216; },
                "16 data directories in an optional header of 216 bytes"},
        Patched{"file_alignment_0x100", "corvane", [](ModuleBytes& m) { optional_header(m).FileAlignment = 0x100; },
                "file alignment 0x100 (a power of two from 0x200 to 0x10000)"},
        Patched{"section_alignment_0x800", "corvane",
                [](ModuleBytes& m) { optional_header(m).SectionAlignment = 0x800; }, "section alignment 0x800 ("},
        Patched{"section_alignment_below_file", "corvane",
                [](ModuleBytes& m) { optional_header(m).FileAlignment = 0x2000; },
                "section alignment 0x1000 (a power of two from 0x1000 to 0x10000, not below the file alignment)"},
        Patched{"image_base_unaligned", "corvane", [](ModuleBytes& m) { optional_header(m).ImageBase += 0x1000; },
                "is not a multiple of 0x10000"},
        Patched{"image_size_unaligned", "corvane", [](ModuleBytes& m) { optional_header(m).SizeOfImage += 1; },
                "image size 0x28001 (a multiple of the section alignment, at most 0x4000000)"},
        Patched{"image_size_over_64_mib", "corvane",
                [](ModuleBytes& m) { optional_header(m).SizeOfImage = 0x4001000; }, "image size 0x4001000 ("},
        Patched{"sections_0", "corvane", [](ModuleBytes& m) { file_header(m).NumberOfSections = 0; },
                "0 sections (1 to 32)"},
        Patched{"sections_33", "corvane", [](ModuleBytes& m) { file_header(m).NumberOfSections = 33; },
                "33 sections (1 to 32)"},
        Patched{"headers_short_of_section_table", "corvane",
                [](ModuleBytes& m) { optional_header(m).SizeOfHeaders = 0x100; },
                "headers of 0x100 bytes do not hold the section table"},
        Patched{"headers_past_end", "corvane", [](ModuleBytes& m) { optional_header(m).SizeOfHeaders = 0x10000000; },
                "headers of 0x10000000 bytes do not hold the section table"},
        Patched{"file_over_64_mib", "corvane", [](ModuleBytes& m) { m.resize((64u << 20) + 1); },
                "is a file of 67108865 bytes (a module is at most 64 MiB)"},
        // The section table.
        Patched{"section_name_unprintable", "corvane", [](ModuleBytes& m) { m.section(".text").Name[1] = 1; },
                "section 0 has a name that is not printable"},
        Patched{"section_unaligned", "corvane", [](ModuleBytes& m) { m.section(".data").VirtualAddress += 0x100; },
                "section 1 (.data) starts at RVA 0x2100, not on the section alignment"},
        Patched{"sections_overlap", "corvane", [](ModuleBytes& m) { m.section(".data").VirtualAddress = 0x1000; },
                "section 1 (.data) starts at RVA 0x1000, inside the headers or the section before it"},
        Patched{"section_empty", "corvane",
                [](ModuleBytes& m) {
                    // Both sizes are cleared. With either one left, the section would still claim
                    // memory or bytes of the file and would not be empty.
                    m.section(".rdata").Misc.VirtualSize = 0;
                    m.section(".rdata").SizeOfRawData = 0;
                },
                "section 2 (.rdata) is empty"},
        Patched{"section_data_unaligned", "corvane", [](ModuleBytes& m) { m.section(".rdata").PointerToRawData += 0x10; },
                "section 2 (.rdata) data at file offset 0xA10, not on the file alignment"},
        Patched{"section_data_past_end", "corvane",
                [](ModuleBytes& m) { m.section(".reloc").SizeOfRawData = 0x100000; },
                "section 6 (.reloc) data (0x100000 bytes at file offset 0x22000) runs past the end of the file"},
        Patched{"section_data_in_headers", "corvane", [](ModuleBytes& m) { m.section(".text").PointerToRawData = 0x200; },
                "section 0 (.text) data at file offset 0x200 overlaps the headers"},
        Patched{"section_shared", "corvane", [](ModuleBytes& m) { m.section_flags(".rdata") |= IMAGE_SCN_MEM_SHARED; },
                "section 2 (.rdata) is shared between processes"},
        // Mapped but not in the file: the loader would give zeros, the check
        // has nothing to read.
        Patched{"export_section_without_data", "corvane", [](ModuleBytes& m) { m.section(".edata").SizeOfRawData = 0; },
                "the export directory (RVA 0x4000, 40 bytes) does not lie within a section's data"},
        Patched{"entry_outside_sections", "corvane",
                [](ModuleBytes& m) { optional_header(m).AddressOfEntryPoint = 0x7FFFFFF0; },
                "entry routine at RVA 0x7FFFFFF0 is not in an executable section"},
        // Data directories.
        Patched{"tls_directory", "corvane", give_directory<IMAGE_DIRECTORY_ENTRY_TLS>,
                "the file has a TLS directory (code that runs at load), which a gauge module has no use for"},
        Patched{"load_configuration", "corvane", give_directory<IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG>,
                "the file has a load configuration,"},
        Patched{"bound_imports", "corvane", give_directory<IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT>,
                "the file has bound imports,"},
        Patched{"delay_imports", "corvane", give_directory<IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT>,
                "the file has delay-load imports,"},
        Patched{"managed_code", "corvane", give_directory<IMAGE_DIRECTORY_ENTRY_COM_DESCRIPTOR>,
                "the file has a managed-code header,"},
        Patched{"directory_outside_sections", "corvane",
                [](ModuleBytes& m) {
                    // Directory 3 is not refused for being there, as the ones above are, so here
                    // the complaint has to be about its place.
                    m.directory_rva(IMAGE_DIRECTORY_ENTRY_EXCEPTION) = 0x7FFF0000;
                    // Gives the directory some length, so that there is a range of 4 bytes to be
                    // checked against the sections.
                    m.directory_size(IMAGE_DIRECTORY_ENTRY_EXCEPTION) = 4;
                },
                "data directory 3 (RVA 0x7FFF0000, 4 bytes) does not lie within a section"},
        // Exports.
        Patched{"export_routines_4097", "corvane", [](ModuleBytes& m) { exports(m).NumberOfFunctions = 4097; },
                "export directory with 4097 routines and 2 names"},
        Patched{"export_addresses_moved", "corvane", [](ModuleBytes& m) { exports(m).AddressOfFunctions = 0x00F00000; },
                "the export address table (RVA 0xF00000, 8 bytes) does not lie within a section's data"},
        Patched{"export_name_outside", "corvane",
                [](ModuleBytes& m) { words_at(m, exports(m).AddressOfNames)[0] = 0x7FFFFFF0; },
                "export name 0 (RVA 0x7FFFFFF0, 1 bytes) does not lie within a section's data"},
        Patched{"export_name_256_characters", "corvane",
                [](ModuleBytes& m) {
                    // The start of .data is a place with room for 300 characters inside a
                    // section's data, so the name's address is sound and only its length is wrong.
                    const uint32_t data = m.section(".data").VirtualAddress;
                    // 300 characters without a NUL pass the limit of 255 with room to spare. What
                    // .data held there is lost, which does not matter because the file is refused
                    // for the name.
                    std::memset(&m.at<char>(m.file_offset(data)), 'A', 300);
                    // The name table holds RVAs, so the first word gets the RVA of .data and not
                    // the file offset used just above.
                    words_at(m, exports(m).AddressOfNames)[0] = data;
                },
                "export name 0 is longer than 255 characters"},
        Patched{"export_name_without_nul", "corvane",
                [](ModuleBytes& m) {
                    const IMAGE_SECTION_HEADER& edata = m.section(".edata");
                    // The last byte is counted from VirtualSize, because the section's data in the
                    // file are padded up to the file alignment and the bytes of the padding do not
                    // belong to it.
                    const uint32_t last = edata.VirtualAddress + edata.Misc.VirtualSize - 1;
                    // Replaces whatever ended the section, so a name starting here has one
                    // character and no NUL before the end.
                    m.at<char>(m.file_offset(last)) = 'X';
                    words_at(m, exports(m).AddressOfNames)[0] = last;
                },
                "export name 0 runs to the end of its section without a NUL"},
        // An ordinal index one past the last routine; the last one itself is
        // a sound file.
        Patched{"export_ordinal_at_count", "corvane",
                [](ModuleBytes& m) { m.at<uint16_t>(m.file_offset(exports(m).AddressOfNameOrdinals)) = 2; },
                "has ordinal index 2 of 2 routines"},
        Patched{"export_forwarded", "corvane",
                [](ModuleBytes& m) {
                    // An export whose address lies inside the export directory is by definition a
                    // forwarder, a string naming another module's routine. Four bytes past the
                    // start is surely inside the directory's 40-byte header.
                    const uint32_t inside = m.directory_rva(IMAGE_DIRECTORY_ENTRY_EXPORT) + 4;
                    // Both of corvane's routines are changed, so the result does not depend on
                    // which name belongs to which index or which is checked first.
                    words_at(m, exports(m).AddressOfFunctions)[0] = inside;
                    words_at(m, exports(m).AddressOfFunctions)[1] = inside;
                },
                "is forwarded to another module"},
        Patched{"export_outside_sections", "corvane",
                [](ModuleBytes& m) {
                    // As with the forwarders, both addresses are changed so that the order of the
                    // checks does not matter. The value lies beyond every section and outside the
                    // export directory too, so it cannot be taken for a forwarder.
                    words_at(m, exports(m).AddressOfFunctions)[0] = 0x7FFFFFF0;
                    words_at(m, exports(m).AddressOfFunctions)[1] = 0x7FFFFFF0;
                },
                "at RVA 0x7FFFFFF0 does not lie within a section"},
        // Imports.
        Patched{"import_descriptor_past_data", "fallowby",
                [](ModuleBytes& m) {
                    const IMAGE_SECTION_HEADER& idata = m.section(".idata");
                    // Puts the descriptor 4 bytes before the end of .idata. It takes 20 bytes, so
                    // from the expected 0x5050 it would run to 0x5064, while the section ends at
                    // 0x5054.
                    m.directory_rva(IMAGE_DIRECTORY_ENTRY_IMPORT) = idata.VirtualAddress + idata.Misc.VirtualSize - 4;
                    // With its old size the directory itself would stick out of the section and
                    // could be refused for that. With 0 only the descriptor can be at fault; the
                    // line also shows that the host walks the descriptors by their end mark and
                    // not by this size.
                    m.directory_size(IMAGE_DIRECTORY_ENTRY_IMPORT) = 0;
                },
                "import descriptor 0 (RVA 0x5050, 20 bytes) does not lie within a section's data"},
        Patched{"import_library_name_outside", "fallowby", [](ModuleBytes& m) { first_import(m).Name = 0x7FFFFFF0; },
                "the name of imported library 0 (RVA 0x7FFFFFF0, 1 bytes) does not lie within a section's data"},
        Patched{"import_library_drive", "fallowby",
                [](ModuleBytes& m) { std::memcpy(&m.at<char>(m.find("USER32.dll")), "C:ER32.dll", 10); },
                "imported library \"C:ER32.dll\" is not a plain file name"},
        Patched{"import_library_slash", "fallowby",
                [](ModuleBytes& m) { std::memcpy(&m.at<char>(m.find("USER32.dll")), "a/ER32.dll", 10); },
                "imported library \"a/ER32.dll\" is not a plain file name"},
        Patched{"import_library_empty", "fallowby", [](ModuleBytes& m) { m.at<char>(m.find("USER32.dll")) = 0; },
                "imported library \"\" is not a plain file name"},
        Patched{"import_libraries_65", "fallowby",
                [](ModuleBytes& m) {
                    // Taken before the directory is moved: first_import looks the place up through
                    // the directory's RVA and would afterwards find the new table.
                    const IMAGE_IMPORT_DESCRIPTOR one = first_import(m);
                    auto* many = &m.at<IMAGE_IMPORT_DESCRIPTOR>(m.file_offset(spare_rva(m)));
                    // 66 sound descriptors in a row, two more than the host's limit of 64. None is
                    // empty and each names a real library, so the missing end is the only fault to
                    // be found.
                    std::fill(many, many + 66, one);
                    m.directory_rva(IMAGE_DIRECTORY_ENTRY_IMPORT) = spare_rva(m);
                },
                "import directory without its end within 64 libraries"},
        Patched{"imports_4097", "fallowby",
                [](ModuleBytes& m) {
                    // 4100 entries exceed the limit of 4096 without a zero among them. They import
                    // by ordinal, number 1 with the top bit set, so no name strings have to be
                    // made up for them.
                    std::fill(words_at(m, spare_rva(m)), words_at(m, spare_rva(m)) + 4100, IMAGE_ORDINAL_FLAG32 | 1);
                    // The lookup table and the address table run in parallel and must have the
                    // same length, so both are moved to the long one. The old address table would
                    // be too short for 4100 imports.
                    first_import(m).OriginalFirstThunk = spare_rva(m);
                    first_import(m).FirstThunk = spare_rva(m);
                },
                "imports from USER32.dll without their end within 4096"},
        Patched{"import_names_outside", "fallowby",
                [](ModuleBytes& m) { first_import(m).OriginalFirstThunk = 0x7FFFFFF0; },
                "import 0 from USER32.dll (RVA 0x7FFFFFF0, 4 bytes) does not lie within a section's data"},
        Patched{"import_addresses_outside", "fallowby", [](ModuleBytes& m) { first_import(m).FirstThunk = 0x7FFFFFF0; },
                "the address table of USER32.dll does not lie within a section"},
        Patched{"import_name_outside", "fallowby",
                [](ModuleBytes& m) { words_at(m, first_import(m).OriginalFirstThunk)[0] = 0x7FFFFFF0; },
                "import 0 from USER32.dll (RVA 0x7FFFFFF2, 1 bytes) does not lie within a section's data"},
        Patched{"import_name_empty", "fallowby", [](ModuleBytes& m) { m.at<char>(m.find("wsprintfA")) = 0; },
                "import 0 from USER32.dll has an empty name"},
        // Relocations.
        Patched{"relocations_unreadable", "corvane",
                [](ModuleBytes& m) { m.section_flags(".reloc") &= ~IMAGE_SCN_MEM_READ; },
                "the relocation table lies in section .reloc, which is not readable"},
        Patched{"relocations_4_bytes", "corvane",
                [](ModuleBytes& m) { m.directory_size(IMAGE_DIRECTORY_ENTRY_BASERELOC) = 4; },
                "relocation table ends inside a block header"},
        Patched{"relocation_block_odd", "corvane", [](ModuleBytes& m) { first_relocation_block(m).SizeOfBlock = 9; },
                "relocation block of 9 bytes at 0"},
        Patched{"relocation_block_past_table", "corvane",
                [](ModuleBytes& m) { first_relocation_block(m).SizeOfBlock = 0x1000; },
                "relocation block of 4096 bytes at 0"},
        Patched{"relocation_64bit", "corvane",
                [](ModuleBytes& m) {
                    // The first entry comes right after the 8 bytes of the block's header. Its
                    // upper 4 bits are the type and its lower 12 the offset in the page.
                    auto& entry = m.at<uint16_t>(m.file_offset(m.directory_rva(IMAGE_DIRECTORY_ENTRY_BASERELOC)) + 8);
                    // Changes the type to 10 and keeps the offset: 0x3004 would become 0xA004.
                    // Keeping it leaves the place as valid as before, so the type alone is wrong.
                    entry = static_cast<uint16_t>((IMAGE_REL_BASED_DIR64 << 12) | (entry & 0xFFF));
                },
                "relocation of type 10 (only 32-bit ones belong here)"},
        Patched{"relocation_outside_sections", "corvane",
                [](ModuleBytes& m) { first_relocation_block(m).VirtualAddress = 0x7FFFF000; },
                "relocation at RVA 0x7FFFF"},
        // The resource tree.
        Patched{"resource_directory_8_bytes", "corvane",
                [](ModuleBytes& m) { m.directory_size(IMAGE_DIRECTORY_ENTRY_RESOURCE) = 8; },
                "resource directory at 0x0 runs past the resource directory (0x8 bytes)"},
        Patched{"resource_name_past_tree", "corvane",
                [](ModuleBytes& m) {
                    const uint32_t size = m.directory_size(IMAGE_DIRECTORY_ENTRY_RESOURCE);
                    // A resource name is a 16-bit count followed by that many UTF-16 characters.
                    // Here the count takes the last two bytes of the directory, so any character
                    // at all would lie outside. The expected 0x20F28 is the directory's size,
                    // 0x20F2A, less 2.
                    m.at<uint16_t>(m.resource_root() + size - 2) = 0xFFFF;
                    // Makes the first entry of the root a named one: the top bit marks a name, and
                    // the rest is its offset from the root, which leads to the count written
                    // above.
                    m.at<uint32_t>(m.resource_root() + sizeof(IMAGE_RESOURCE_DIRECTORY)) =
                        IMAGE_RESOURCE_NAME_IS_STRING | (size - 2);
                },
                "resource name at 0x20F28 runs past the resource directory"},
        Patched{"resource_data_for_directory", "corvane",
                [](ModuleBytes& m) {
                    // Clears the top bit of the first root entry's offset word. The entry then
                    // claims to lead straight to data, though numbers and languages have to come
                    // between.
                    m.at<uint32_t>(m.resource_root() + sizeof(IMAGE_RESOURCE_DIRECTORY) + 4) &= 0x7FFFFFFF;
                },
                "resource tree has data where a directory belongs"},
        Patched{"resource_tree_too_deep", "corvane",
                [](ModuleBytes& m) { first_language_entry(m) |= IMAGE_RESOURCE_DATA_IS_DIRECTORY; },
                "resource tree deeper than type, number and language"},
        Patched{"resource_over_16_mib", "corvane", [](ModuleBytes& m) { first_bitmap(m).Size = 0x1000001; },
                "of 16777217 bytes (at most 16777216)"}),
    [](const ::testing::TestParamInfo<Patched>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A crash inside the loader (the entry routine) is escaped from mid-load:
// the same process must still load and run modules afterwards, the broken
// one refused again the same way.
TEST(Corpus, HostLoadsModulesAfterAnEntryRoutineCrash)
{
    // The second round meets whatever the first left in the process, after a load that was broken
    // off and a module that ran. One round alone would not show that the same refusal can be had
    // again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Rig broken;
        auto opened = broken.open(fixture_path("fx_dllmain_crash"));
        ASSERT_FALSE(opened);
        EXPECT_NE(std::string(opened.message()).find("fx_dllmain_crash.gau: library load (entry routine): crashed"),
                  std::string::npos)
            << opened.message();
        Rig good;
        ASSERT_TRUE(good.start(fixture_path("fx_good")));
        EXPECT_TRUE(good.frames(3));
        // Ends the gauge explicitly, so that a failure in its kill routine is seen by the test and
        // not lost when the rig goes out of scope.
        EXPECT_TRUE(good.gauge->kill());
    }
}

// The loader hides a crash of the entry routine at unload; the host still
// tells it and fails the command, though its work was done.
TEST(Corpus, CrashAtUnloadIsToldAndFails)
{
    const std::string png = std::string(TEST_OUTPUT_DIR) + "/corpus_detach.png";
    // Both commands get through their work before the module is unloaded, and still must end with
    // status 1. Whether render's picture is there is left open, since the fault comes after it.
    for (const std::string command : {"inspect \"" + fixture_path("fx_dllmain_detach_crash") + "\"",
                                      "render \"" + fixture_path("fx_dllmain_detach_crash") + "\" -o \"" + png + "\""}) {
        expect_refused(run_program(command, time_limit_ms), "fx_dllmain_detach_crash.gau",
                       "library unload (entry routine): crashed: access violation writing 0x00000010 at module offset",
                       command);
    }
}

// A run whose process dies under it (a wrecked stack: no handler runs)
// leaves nothing it began: an earlier run's folder as it was, a new one not
// even empty.
TEST(Corpus, ARunThatDiesLeavesNoFolder)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(TEST_OUTPUT_DIR) / "corpus_dies";
    // An exact listing of this folder is compared below, and the folder fresh must not exist yet,
    // so nothing from an earlier run may remain.
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "p.ini") << "[panel]\nsize=100,100\ngauge00=fx_good!fixture, 0, 0, 64\n";
    std::ofstream(dir / "before.scenario") << "at 0 snapshot before\n";
    // The snapshot at 0 gives the run something to write before the fault. At 0.2 the fixture's
    // mode variable becomes 20, which wrecks the stack pointer in its update routine, and the
    // snapshot at 0.5 is never reached.
    std::ofstream(dir / "dies.scenario") << "at 0 snapshot one\nat 0.2 set 0x502 = 20\nat 0.5 snapshot two\n";
    // Runs one scenario on the panel with the chosen output folder. The supervisor is needed here,
    // as the process that dies cannot write the expected line itself.
    auto run = [&](const char* scenario, const fs::path& out) {
        return run_program(supervised + "run \"" + (dir / "p.ini").string() + "\" \"" + (dir / scenario).string() +
                               "\" --modules \"" FIXTURE_DIR "\" --out \"" + out.string() + "\"",
                           time_limit_ms);
    };
    // The first folder is filled by a good run and then given again to the failing one; the second
    // is named but never created.
    const fs::path earlier = dir / "earlier", fresh = dir / "fresh";
    ASSERT_EQ(run("before.scenario", earlier).status, 0);
    // The names of the earlier run's files, taken before any failing run, for the comparison at
    // the end.
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(earlier)) files.insert(e.path().filename().string());
    for (const fs::path& out : {earlier, fresh}) {
        const ProgramRun r = run("dies.scenario", out);
        expect_refused(r, "fx_good.gau", "update_routine: took the process down before any handler could run",
                       out.string());
        std::set<std::string> left;
        for (const auto& e : fs::directory_iterator(dir)) left.insert(e.path().filename().string());
        // The whole listing is compared, in both rounds. It would show the new folder, even an
        // empty one, and equally any working folder left under another name.
        EXPECT_EQ(left, (std::set<std::string>{"before.scenario", "dies.scenario", "earlier", "p.ini"}));
    }
    std::set<std::string> now;
    for (const auto& e : fs::directory_iterator(earlier)) now.insert(e.path().filename().string());
    EXPECT_EQ(now, files);
}

// The call limit is for module calls: host work outside them (starting,
// writing a big picture; a paused window alike) is never a hang.
TEST(Corpus, HostWorkLongerThanTheCallLimitIsNoHang)
{
    const std::string png = std::string(TEST_OUTPUT_DIR) + "/corpus_big.png";
    // A limit of 0.1 s is far below what starting the program and writing this picture take. A
    // supervisor that timed the whole run, and not the single module calls, would stop it.
    const std::string command =
        "--call-limit 0.1 render \"" PANELS_DIR "/bench/scale_3.ini\" --modules \"" GAUGE_DIR "\" -o \"" + png + "\"";
    const ProgramRun r = run_program(command, time_limit_ms);
    EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
    // Nothing may be told either: a warning about a slow call would also be wrong here.
    EXPECT_EQ(r.err, "");
    EXPECT_NE(GetFileAttributesA(png.c_str()), INVALID_FILE_ATTRIBUTES) << png;
}

// The load's crash is left to the loader's own handler; one that no handler
// takes must still be escaped, not end the process.
TEST(Corpus, ObservedCrashThatNoHandlerTakesIsEscaped)
{
    // No such file is needed. The name only has to appear at the start of the error line.
    const std::string module = "nowhere.gau";
    // The site holds a pointer to the name, so the string must live as long as the site does. The
    // last member is the phrase that follows the name in the error.
    CallSite site{&module, nullptr, nullptr, "observed routine"};
    std::string noted, error;
    // Writes to address 16, which is the 0x00000010 in the expected text. The pointer is volatile
    // so that the compiler cannot leave the store out. No loader is involved, so no handler inside
    // the call takes the exception.
    EXPECT_FALSE(observed(site, [] { *reinterpret_cast<volatile int*>(uintptr_t{16}) = 1; }, noted, error));
    EXPECT_EQ(error.rfind("nowhere.gau: observed routine: crashed: access violation writing 0x00000010", 0), 0u)
        << error;
    // An ordinary call must work right after the escape. It is given the same two strings, and
    // noted has to be empty afterwards, so nothing of the crash may be carried over into it.
    EXPECT_TRUE(observed(site, [] {}, noted, error));
    EXPECT_TRUE(noted.empty()) << noted;
}

}  // namespace
