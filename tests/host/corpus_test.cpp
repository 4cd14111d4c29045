// The corpus of broken modules, each run through the real panelhost program:
// every one is refused with status 1 and exactly one line on stderr that
// names the file and the fault, leaves no picture, and ends within a time
// limit (a crash the host failed to catch would end it with an exception
// code and a debugger's lines instead).
#include <windows.h>

#include <cstring>
#include <string>

#include "runtime/guard.h"
#include "module_patch.h"
#include "program.h"
#include "rig.h"

namespace {

struct Broken {
    const char* name;     // the case, for the test's name
    const char* fixture;  // fixtures/<fixture>.gau
    const char* options;  // more render options: the mode that makes fx_good misbehave, clicks
    const char* fault;    // a distinctive phrase of the line
    bool inspect;         // a fault of the file itself, which inspect must find too
    const char* also = "";  // another phrase the line must hold
};

std::ostream& operator<<(std::ostream& out, const Broken& b)
{
    return out << b.name;
}

constexpr unsigned time_limit_ms = 30000;
// The supervisor's limit for a module call that makes no progress: short,
// so that the hanging fixtures are stopped in a few seconds.
const std::string supervised = "--call-limit 3 ";

// The line without its end; empty unless the text is exactly one line,
// ended by LF alone.
std::string single_line(const std::string& text)
{
    std::string line = text;
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    } else {
        return {};
    }
    return line.find_first_of("\r\n") == std::string::npos ? line : std::string();
}

void expect_refused(const ProgramRun& r, const std::string& file_name, const char* fault, const std::string& command,
                    const char* also = "")
{
    EXPECT_FALSE(r.timed_out) << command << ": still running after " << time_limit_ms << " ms";
    EXPECT_EQ(r.status, 1) << command << "\n" << r.err;
    const std::string line = single_line(r.err);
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
    DeleteFileA(png.c_str());
    const std::string render = supervised + "render \"" + module + "\" " + options + " -o \"" + png + "\"";
    ProgramRun r = run_program(render, time_limit_ms);
    expect_refused(r, file_name, fault, render, also);
    EXPECT_EQ(GetFileAttributesA(png.c_str()), INVALID_FILE_ATTRIBUTES) << render << ": wrote " << png;
    if (inspect) {
        const std::string command = supervised + "inspect \"" + module + "\"";
        expect_refused(run_program(command, time_limit_ms), file_name, fault, command, also);
    }
}

class Corpus : public ::testing::TestWithParam<Broken> {};

TEST_P(Corpus, RefusedWithOneLineAndNoPicture)
{
    const Broken& b = GetParam();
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
    const std::string folder = std::string(TEST_OUTPUT_DIR) + "/corpus_folder.gau";
    CreateDirectoryA(folder.c_str(), nullptr);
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
            ProgramRun r = run_program(command, 10000);
            expect_refused(r, c.file, c.fault.c_str(), command);
        }
    }
}

// Real modules with a few bytes changed in their file: each is refused from
// its bytes, before the loader or the host trips over the fault.
struct Patched {
    const char* name;
    const char* gauge;  // the real module it starts from
    void (*patch)(ModuleBytes&);
    const char* fault;
    bool inspect = true;  // a fault of the file, not of the module's code
};

std::ostream& operator<<(std::ostream& out, const Patched& p)
{
    return out << p.name;
}

class PatchedCorpus : public ::testing::TestWithParam<Patched> {};

TEST_P(PatchedCorpus, RefusedWithOneLineAndNoPicture)
{
    const Patched& p = GetParam();
    ModuleBytes bytes(gauge_path(p.gauge));
    ASSERT_TRUE(bytes.ok()) << gauge_path(p.gauge);
    p.patch(bytes);
    const std::string file = std::string("corpus_") + p.name + ".gau";
    const std::string module = std::string(TEST_OUTPUT_DIR) + "/" + file;
    ASSERT_TRUE(bytes.save(module)) << module;
    expect_module_refused(module, file, "", p.fault, p.inspect, p.name);
}

IMAGE_EXPORT_DIRECTORY& exports(ModuleBytes& m)
{
    return m.at<IMAGE_EXPORT_DIRECTORY>(m.export_directory());
}

IMAGE_RESOURCE_DATA_ENTRY& first_bitmap(ModuleBytes& m)
{
    return m.at<IMAGE_RESOURCE_DATA_ENTRY>(m.first_bitmap_entry());
}

BITMAPINFOHEADER& first_bitmap_header(ModuleBytes& m)
{
    return m.at<BITMAPINFOHEADER>(m.first_bitmap_header());
}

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
                "of a 2-colour palette"}),
    [](const ::testing::TestParamInfo<Patched>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A crash inside the loader (the entry routine) is escaped from mid-load:
// the same process must still load and run modules afterwards, the broken
// one refused again the same way.
TEST(Corpus, HostLoadsModulesAfterAnEntryRoutineCrash)
{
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
        EXPECT_TRUE(good.gauge->kill());
    }
}

// The loader hides a crash of the entry routine at unload; the host still
// tells it and fails the command, though its work was done.
TEST(Corpus, CrashAtUnloadIsToldAndFails)
{
    const std::string png = std::string(TEST_OUTPUT_DIR) + "/corpus_detach.png";
    for (const std::string command : {"inspect \"" + fixture_path("fx_dllmain_detach_crash") + "\"",
                                      "render \"" + fixture_path("fx_dllmain_detach_crash") + "\" -o \"" + png + "\""}) {
        expect_refused(run_program(command, time_limit_ms), "fx_dllmain_detach_crash.gau",
                       "library unload (entry routine): crashed: access violation writing 0x00000010 at module offset",
                       command);
    }
}

// The load's crash is left to the loader's own handler; one that no handler
// takes must still be escaped, not end the process.
TEST(Corpus, ObservedCrashThatNoHandlerTakesIsEscaped)
{
    const std::string module = "nowhere.gau";
    CallSite site{&module, nullptr, nullptr, "observed routine"};
    std::string noted, error;
    EXPECT_FALSE(observed(site, [] { *reinterpret_cast<volatile int*>(uintptr_t{16}) = 1; }, noted, error));
    EXPECT_EQ(error.rfind("nowhere.gau: observed routine: crashed: access violation writing 0x00000010", 0), 0u)
        << error;
    EXPECT_TRUE(observed(site, [] {}, noted, error));
    EXPECT_TRUE(noted.empty()) << noted;
}

}  // namespace
