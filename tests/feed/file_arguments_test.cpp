// The files a run is given: each input (panel, scenario, mapping, protocol,
// recording) that names a device or is no file is refused at once with one
// line naming it and exit status 2; one past its limit likewise, before it
// is read whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "commands/commands.h"
#include "module_harness.h"

namespace fs = std::filesystem;

namespace {

const std::string source_dir = SOURCE_DIR;

struct Outcome {
    int status;
    std::string out, err;
};

fs::path scratch(const std::string& name)
{
    const fs::path dir = fs::path(TEST_OUTPUT_DIR) / "file_arguments" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A run with one input replaced: "panel", "scenario", "mapping", "recording",
// or "protocol" (named by a mapping file written for it).
Outcome run_with(const std::string& which, const std::string& given, const fs::path& dir)
{
    std::string panel = source_dir + "/panels/turboprop.ini";
    std::string scenario = source_dir + "/scenarios/flightgear.scenario";
    std::string mapping = source_dir + "/feeds/c172p.map";
    std::string recording = source_dir + "/tests/data/c172p_flight.rec";
    if (which == "panel") panel = given;
    if (which == "scenario") scenario = given;
    if (which == "mapping") mapping = given;
    if (which == "recording") recording = given;
    if (which == "protocol") {
        std::ifstream in(source_dir + "/feeds/c172p.map");
        std::ostringstream text;
        for (std::string line; std::getline(in, line);) {
            text << (line.rfind("protocol ", 0) == 0 ? "protocol " + given : line) << "\n";
        }
        mapping = (dir / "protocol.map").string();
        std::ofstream(mapping) << text.str();
    }
    std::ostringstream out, err;
    const int status = run_cli({"run", panel, scenario, "--out", (dir / "out").string(), "--modules", MODULE_DIR,
                                "--feed", "replay:" + recording, "--mapping", mapping, "--replay-speed", "max"},
                               out, err);
    return {status, out.str(), err.str()};
}

TEST(FileArguments, DevicesAndNonFilesAreRefusedInOneLine)
{
    const fs::path dir = scratch("devices");
    fs::create_directories(dir / "a_folder");
    // A protocol is found beside its mapping, so it is named without a folder.
    struct Name {
        std::string given, fault;
    } const names[] = {
        {"AUX", "AUX: is a device name, not a file"},
        {"com1.txt", "com1.txt: is a device name, not a file"},
        {"Nul", "Nul: is a device name, not a file"},
        {"lpt1.rec", "lpt1.rec: is a device name, not a file"},
        {"a_folder", "a_folder: is a folder, not a file"},
    };
    for (const char* which : {"panel", "scenario", "mapping", "protocol", "recording"}) {
        for (const Name& n : names) {
            const bool beside = std::string(which) == "protocol";
            const std::string given = beside ? n.given : (dir / n.given).string();
            const Outcome r = run_with(which, given, dir);
            EXPECT_EQ(r.status, 2) << which << " " << given << ": " << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << which << ": " << r.err;
            EXPECT_NE(r.err.find(n.fault), std::string::npos) << which << ": " << r.err;
            EXPECT_FALSE(fs::exists(dir / "out")) << which << " " << given;
        }
    }
    // Folders given with a device name in them are devices too.
    const Outcome deep = run_with("panel", (dir / "a_folder" / "CON.ini").string(), dir);
    EXPECT_EQ(deep.status, 2);
    EXPECT_NE(deep.err.find("CON.ini: is a device name, not a file"), std::string::npos) << deep.err;
    // The file fuzz's seed files too.
    for (const std::string seed : {std::string("AUX"), std::string("/dev/zero"), (dir / "a_folder").generic_string()}) {
        std::ostringstream out, err;
        EXPECT_EQ(run_cli({"file-fuzz", seed}, out, err), 2) << seed;
        const std::string said = err.str();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(seed + ": is a "), std::string::npos) << said;
    }
}

TEST(FileArguments, AnInputPastItsLimitIsRefusedByName)
{
    const fs::path dir = scratch("limits");
    // A Linux device that never ends, reached as a path under Wine.
    for (const char* which : {"panel", "scenario", "mapping", "recording"}) {
        const Outcome r = run_with(which, "/dev/zero", dir);
        EXPECT_EQ(r.status, 2) << which << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << which << ": " << r.err;
        EXPECT_EQ(r.err.rfind("/dev/zero: is a device or a pipe, not a file", 0), 0u) << which << ": " << r.err;
        EXPECT_EQ(r.err.find("out of memory"), std::string::npos) << r.err;
    }
    // A regular file one byte past the mapping file's limit.
    const fs::path big = dir / "big.map";
    std::ofstream(big) << std::string((1u << 20) + 1, '#');
    const Outcome r = run_with("mapping", big.string(), dir);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("big.map: larger than the mapping file may be (1 MiB)"), std::string::npos) << r.err;
}

std::uintmax_t size_of(const fs::path& p)
{
    std::error_code ec;
    return fs::file_size(p, ec);
}

std::set<std::string> partials_in(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.find(".partial-") != std::string::npos || name.find(".panelhost-partial") != std::string::npos) {
            names.insert(name);
        }
    }
    return names;
}

// Copies of every input, so that a fault here cannot harm the sources.
struct Inputs {
    fs::path dir, panel, scenario, mapping, protocol, recording;
    explicit Inputs(const std::string& name) : dir(scratch(name))
    {
        panel = dir / "p.ini";
        scenario = dir / "s.scenario";
        mapping = dir / "c172p.map";
        recording = dir / "flight.rec";
        protocol = dir / "flightgear" / "Protocol" / "panelfeed.xml";
        fs::create_directories(protocol.parent_path());
        fs::copy_file(source_dir + "/panels/turboprop.ini", panel);
        fs::copy_file(source_dir + "/scenarios/flightgear.scenario", scenario);
        fs::copy_file(source_dir + "/feeds/c172p.map", mapping);
        fs::copy_file(source_dir + "/feeds/flightgear/Protocol/panelfeed.xml", protocol);
        fs::copy_file(source_dir + "/tests/data/c172p_flight.rec", recording);
    }
    Outcome run(const std::vector<std::string>& extra, const fs::path& out) const
    {
        std::vector<std::string> args{"run", panel.string(), scenario.string(), "--out", out.string(), "--modules",
                                      MODULE_DIR, "--feed", "replay:" + recording.string(), "--mapping",
                                      mapping.string(), "--replay-speed", "max"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::ostringstream o, e;
        const int status = run_cli(args, o, e);
        return {status, o.str(), e.str()};
    }
};

TEST(FileArguments, AnOutputNeverReplacesAnInputOfTheRun)
{
    const Inputs in("over_inputs");
    const fs::path module = in.dir / "corvane.gau";
    fs::copy_file(std::string(MODULE_DIR) + "/corvane.gau", module);
    // Each input by another name than the one the run was given.
    const std::string other = (in.dir / "." / "").string();
    struct Case {
        std::vector<std::string> args;
        fs::path input;
    } const cases[] = {
        {{"--record", other + "flight.rec"}, in.recording},
        {{"--trace", other + "p.ini"}, in.panel},
        {{"--record", other + "s.scenario"}, in.scenario},
        {{"--trace", other + "c172p.map"}, in.mapping},
        {{"--record", (in.dir / "flightgear" / ".." / "flightgear" / "Protocol" / "panelfeed.xml").string()}, in.protocol},
        {{"--trace", (fs::path(MODULE_DIR) / "." / "corvane.gau").string()}, fs::path(MODULE_DIR) / "corvane.gau"},
    };
    for (const Case& c : cases) {
        const std::uintmax_t before = size_of(c.input);
        const Outcome r = in.run(c.args, in.dir / "out");
        EXPECT_EQ(r.status, 2) << c.args[1] << ": " << r.err;
        EXPECT_NE(r.err.find("is one of the run's inputs"), std::string::npos) << r.err;
        EXPECT_EQ(size_of(c.input), before) << c.input;
    }
    struct Render {
        std::vector<std::string> args;
        fs::path input;
    } const renders[] = {
        {{"render", in.panel.string(), "--modules", MODULE_DIR, "--out", other + "p.ini"}, in.panel},
        {{"render", module.string(), "--out", other + "corvane.gau"}, module},
    };
    for (const Render& c : renders) {
        const std::uintmax_t before = size_of(c.input);
        std::ostringstream o, e;
        EXPECT_EQ(run_cli(c.args, o, e), 2) << e.str();
        EXPECT_NE(e.str().find("is one of the run's inputs"), std::string::npos) << e.str();
        EXPECT_EQ(size_of(c.input), before) << c.input;
    }
    EXPECT_EQ(partials_in(in.dir), std::set<std::string>{});
}

TEST(FileArguments, RecordAndTraceAreWrittenOnlyByARunThatSucceeds)
{
    const Inputs in("record_trace");
    const fs::path rec = in.dir / "new.rec", trace = in.dir / "new.tsv";
    // The output folder is a file: the run stops before its first update.
    std::ofstream(in.dir / "a_file") << "x";
    const Outcome failed = in.run({"--record", rec.string(), "--trace", trace.string()}, in.dir / "a_file");
    EXPECT_EQ(failed.status, 2) << failed.err;  // an --out that cannot be written
    EXPECT_FALSE(fs::exists(rec));
    EXPECT_FALSE(fs::exists(trace));
    EXPECT_EQ(partials_in(in.dir), std::set<std::string>{});
    {
        // A gauge that crashes two seconds in, after packets were recorded
        // and updates traced: the run fails, and the files of those names
        // from before it are as they were.
        const fs::path modules = in.dir / "modules";
        fs::create_directories(modules);
        for (const auto& e : fs::directory_iterator(fs::path(MODULE_DIR))) {
            if (e.path().extension() == ".gau") fs::copy_file(e.path(), modules / e.path().filename());
        }
        fs::copy_file(fs::path(FIXTURE_DIR) / "fx_good.gau", modules / "fx_good.gau");
        const fs::path panel = in.dir / "crashing.ini", scenario = in.dir / "crashing.scenario";
        fs::copy_file(in.panel, panel);
        std::ofstream(panel, std::ios::app) << "gauge08=fx_good!fixture, 340, 420, 64\n";
        std::ofstream(scenario) << "rate 30\nat 2 set 0x502 = 1\nend 4\n";
        std::ofstream(rec, std::ios::binary) << "an earlier recording\n";
        std::ofstream(trace, std::ios::binary) << "an earlier trace\n";
        std::ostringstream o, e;
        const int status = run_cli({"run", panel.string(), scenario.string(), "--out", (in.dir / "crashed").string(),
                                    "--modules", modules.string(), "--feed", "replay:" + in.recording.string(),
                                    "--mapping", in.mapping.string(), "--replay-speed", "max", "--record",
                                    rec.string(), "--trace", trace.string()},
                                   o, e);
        EXPECT_EQ(status, 1) << e.str();
        EXPECT_NE(e.str().find("fx_good.gau: needle callback of element 3 (needle): crashed"), std::string::npos)
            << e.str();
        for (const auto& [file, text] : {std::pair{rec, "an earlier recording\n"}, std::pair{trace, "an earlier trace\n"}}) {
            std::ifstream kept(file, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), text) << file;
        }
        EXPECT_FALSE(fs::exists(in.dir / "crashed"));
        EXPECT_EQ(partials_in(in.dir), std::set<std::string>{});
    }
    const Outcome done = in.run({"--record", rec.string(), "--trace", trace.string()}, in.dir / "out");
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_GT(size_of(rec), 1000u);
    EXPECT_GT(size_of(trace), 1000u);
    EXPECT_EQ(partials_in(in.dir), std::set<std::string>{});
}

// A packet's field holding a line feed, an escape, a bell and a carriage
// return: its warning is one line on stderr and in events.log, escaped.
TEST(FileArguments, WarningsFromPacketsStayOneLine)
{
    const Inputs in("hostile_packet");
    std::ifstream source(in.recording);
    std::ostringstream text;
    int n = 0;
    for (std::string line; std::getline(source, line); ++n) {
        if (n == 40) {
            // The airspeed field, second of the packet.
            const size_t a = line.find(',') + 1, b = line.find(',', a);
            line = line.substr(0, a) + "9\\n9\x1B[2J\a\\r" + line.substr(b);
        }
        text << line << "\n";
    }
    std::ofstream(in.recording, std::ios::binary | std::ios::trunc) << text.str();
    const Outcome r = in.run({}, in.dir / "out");
    EXPECT_EQ(r.status, 0) << r.err;
    const size_t at = r.err.find("is not a number");
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::string warning = r.err.substr(r.err.rfind('\n', at) + 1, r.err.find('\n', at) - r.err.rfind('\n', at) - 1);
    EXPECT_NE(warning.find("\"9\\n9\\x1B[2J\\x07\\r\""), std::string::npos) << warning;
    EXPECT_NE(warning.find("keeps its value"), std::string::npos) << warning;
    std::ifstream log(in.dir / "out" / "events.log", std::ios::binary);
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("\"9\\n9\\x1B[2J\\x07\\r\""), std::string::npos);
    for (char c : logged) {
        if (c != '\n') ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20) << "a control character in events.log";
    }
}

TEST(FileArguments, AReferencePictureNamedLikeADeviceIsRefused)
{
    const Inputs in("reference_device");
    fs::create_directories(in.dir / "a_folder.png");
    struct Case {
        const char* name;
        const char* fault;
    } const cases[] = {
        {"AUX.png", "AUX.png\": is a device name, not a file"},
        {"com1.png", "com1.png\": is a device name, not a file"},
        {"a_folder.png", "a_folder.png\": is a folder, not a file"},
    };
    for (const Case& c : cases) {
        std::ofstream(in.scenario, std::ios::trunc) << "at 0 expect picture panel " << c.name << "\n";
        const Outcome r = in.run({}, in.dir / "out");
        EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.fault), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(in.dir / "out"));
    }
}

}  // namespace
