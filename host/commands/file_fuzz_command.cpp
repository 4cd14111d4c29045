#include "commands/file_fuzz_command.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/clock.h"
#include "base/error.h"
#include "base/error_line.h"
#include "base/file_path.h"
#include "base/input_file.h"
#include "stress/file_fuzz.h"
#include "stress/file_mutation.h"
#include "commands/options.h"
#include "base/printed.h"
#include "commands/supervisor.h"
#include "runtime/module_name.h"

namespace fs = std::filesystem;

namespace {

// A module file held in memory: it is read once, and each mutant is made from these bytes, not
// from the file.
struct Original {
    std::string name;  // "mymodule.gau"
    std::vector<uint8_t> bytes;
};

// Filled completely before the first worker starts and passed to run_case as const, which is why
// the workers read it without a lock.
struct Settings {
    std::vector<Original> modules;
    std::string modules_dir;
    std::string panel, panel_text;
    std::vector<std::pair<std::string, std::string>> scenarios;  // path, text
    uint64_t module_mutants = 10000, text_mutants = 2000, seed = 1;
    uint64_t from = 0;  // the first case run: a case is made again from its number
    unsigned jobs = 1;
    SupervisorSettings child;
    size_t memory_bound = size_t{1} << 30;
    std::string work, keep;
};

// One slot per case number. The defaults look like a clean module run, so slots of cases that were
// not run must be left out of the figures.
struct CaseResult {
    Verdict verdict = Verdict::clean;
    std::string line;  // for a bad case: what and why
    int kind = 0;      // 0 module, 1 panel, 2 scenario
    int part = 0;      // module part
    size_t peak = 0;
};

// strtoull would turn "-1" into a huge number, so a leading minus is refused, and errno tells an
// overflow from a genuine UINT64_MAX, which --seed allows. `value` is overwritten even on failure.
bool parse_count(const std::string& text, uint64_t& value, uint64_t low, uint64_t high)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text.c_str(), &end, 10);
    return !text.empty() && text[0] != '-' && *end == 0 && errno == 0 && value >= low && value <= high;
}

// A seed file, checked as every input is (a device would block); the
// largest module a mutant may be made of.
bool read_file(const std::string& path, std::string& text, std::string* why = nullptr)
{
    try {
        text = read_input_file(path, "seed file", 64u << 20);
    } catch (const HostError& e) {
        if (why) *why = e.what();
        return false;
    }
    return true;
}

// Binary mode again: text mode on Windows would put a carriage return before each newline byte and
// so change the mutant.
bool write_file(const fs::path& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

// Tells whether a run left any real file at its output path, which may be a file or a folder.
// Empty folders do not count, and a missing path or a failed walk gives false, without an
// exception.
bool has_files(const fs::path& place)
{
    std::error_code ec;
    if (fs::is_regular_file(place, ec)) return true;
    if (!fs::is_directory(place, ec)) return false;
    for (auto it = fs::recursive_directory_iterator(place, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec)) return true;
    }
    return false;
}

// Reads at most `limit` bytes, so a child that printed endlessly costs no more memory than that.
// The text is cut to what was really read, and is empty if the file cannot be opened.
std::string slurp_start(const fs::path& path, size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

CaseResult run_case(const Settings& s, uint64_t index)
{
    CaseResult result;
    std::mt19937 random = mutant_random(s.seed, index);
    const fs::path dir = path_of(s.work) / printed("c%llu", static_cast<unsigned long long>(index));
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::vector<std::string> args;
    RunFacts facts;
    std::string what, input;
    fs::path output;
    if (index < s.module_mutants) {
        const Original& o = s.modules[index % s.modules.size()];
        const auto part = static_cast<ModulePart>((index / s.modules.size()) % static_cast<uint64_t>(ModulePart::count));
        ModuleMutant m = mutate_module(o.bytes, part, random);
        const std::string name = printed("m%llu.gau", static_cast<unsigned long long>(index));
        input = utf8_of(dir / name);
        write_file(input, m.bytes.data(), m.bytes.size());
        what = o.name + " " + part_name(part) + ": " + m.what;
        result.part = static_cast<int>(part);
        facts.names = {name, input, "panelhost"};
        if (index % 2 == 0) {
            args = {"inspect", input};
        } else {
            output = dir / "out.png";
            args = {"render", input, "--frames", "10", "--out", utf8_of(output)};
        }
    } else {
        const uint64_t k = index - s.module_mutants;
        const bool panel_mutant = k % 2 == 0 || s.scenarios.empty();
        const auto& scenario = s.scenarios[(k / 2) % s.scenarios.size()];
        const fs::path panel = dir / "p.ini", scen = dir / "s.scenario";
        std::string panel_text = s.panel_text, scenario_text = scenario.second;
        if (panel_mutant) {
            TextMutant m = mutate_text(s.panel_text, TextKind::panel, random);
            panel_text = m.text;
            what = "panel: " + m.what;
        } else {
            TextMutant m = mutate_text(scenario.second, TextKind::scenario, random);
            scenario_text = m.text;
            what = file_name_of(scenario.first) + ": " + m.what;
        }
        result.kind = panel_mutant ? 1 : 2;
        write_file(panel, panel_text.data(), panel_text.size());
        write_file(scen, scenario_text.data(), scenario_text.size());
        input = utf8_of(panel_mutant ? panel : scen);
        output = dir / "out";
        args = {"run", utf8_of(panel), utf8_of(scen), "--out", utf8_of(output), "--modules", s.modules_dir};
        facts.names = {utf8_of(panel), utf8_of(scen), "p.ini", "s.scenario", "panelhost"};
        for (const Original& o : s.modules) facts.names.push_back(o.name);
        facts.scenario_run = true;
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const fs::path out_file = dir / "stdout.txt";
    HANDLE out = CreateFileW(out_file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    ChildRun run = run_child(args, s.child, out);
    CloseHandle(out);
    facts.finished = run.finished;
    facts.stopped = run.hung || run.over_time;
    facts.status = run.exit_code;
    facts.err = run.err;
    facts.out = slurp_start(out_file, 1 << 16);
    facts.peak_bytes = run.peak_bytes;
    facts.memory_bound = s.memory_bound;
    facts.output_left = !output.empty() && has_files(output);
    result.peak = run.peak_bytes;
    std::string why;
    result.verdict = run.start_fault.empty() ? classify(facts, why) : Verdict::crash;
    if (!run.start_fault.empty()) why = run.start_fault;
    if (is_bad(result.verdict)) {
        std::string command;
        for (const std::string& a : args) {
            if (!command.empty()) command += ' ';
            command += file_name_of(a);
        }
        result.line = printed("%s: case %llu (%s) ", verdict_name(result.verdict), static_cast<unsigned long long>(index),
                              command.c_str()) +
                      escape_input(what, 160) + ": " + escape_input(why, 240);
        if (!s.keep.empty()) {
            const fs::path kept = path_of(s.keep) / dir.filename();
            fs::remove_all(kept, ec);
            fs::create_directories(path_of(s.keep), ec);
            fs::copy(dir, kept, fs::copy_options::recursive, ec);
        }
    }
    fs::remove_all(dir, ec);
    return result;
}

// Prints the reason and returns the usage status, so that a caller can write "return usage(...)".
int usage(std::ostream& err, const std::string& why)
{
    err << "panelhost: file-fuzz: " << why << "\n";
    return 2;
}

}  // namespace

int file_fuzz_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CommandLine line(args);
    if (!line.ok()) {
        err << line.error() << "\n";
        return 2;
    }
    Settings s;
    uint64_t v = 0;
    auto count = [&](const char* name, uint64_t& to, uint64_t low, uint64_t high) {
        if (!line.has(name)) return true;
        if (!parse_count(line.value(name), v, low, high)) {
            err << "panelhost: malformed " << name << " " << quote_input(line.value(name))
                << printed(" (expected %llu to %llu)\n", static_cast<unsigned long long>(low),
                           static_cast<unsigned long long>(high));
            return false;
        }
        to = v;
        return true;
    };
    uint64_t jobs = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    uint64_t run_s = 60, memory_mb = 1536;
    if (!count("--module-mutants", s.module_mutants, 0, 10000000) || !count("--text-mutants", s.text_mutants, 0, 10000000) ||
        !count("--seed", s.seed, 0, UINT64_MAX) || !count("--from", s.from, 0, 20000000) || !count("--jobs", jobs, 1, 64) ||
        !count("--run-limit", run_s, 1, 3600) ||
        !count("--memory-limit", memory_mb, 16, 4096)) {
        return 2;
    }
    s.jobs = static_cast<unsigned>(jobs);
    // The children's call limit: the global --call-limit, shorter by default.
    s.child.call_limit_s = 5.0;
    if (std::string bad; !read_call_limit(args, s.child.call_limit_s, bad)) {
        err << bad << "\n";
        return 2;
    }
    s.child.run_limit_s = static_cast<double>(run_s);
    s.child.measure_memory = true;
    s.child.show_progress = false;
    s.memory_bound = static_cast<size_t>(memory_mb) << 20;
    s.keep = line.value("--keep");
    s.modules_dir = modules_folder(line);
    for (const std::string& f : line.files()) {
        std::string text;
        if (std::string why; !read_file(f, text, &why)) return usage(err, why);
        if (is_panel_file(f)) {
            if (!s.panel.empty()) return usage(err, "one panel file at most");
            s.panel = f;
            s.panel_text = text;
        } else {
            s.scenarios.push_back({f, text});
        }
    }
    if (s.text_mutants && (s.panel.empty() || s.scenarios.empty())) {
        if (line.has("--text-mutants")) return usage(err, "text mutants need a panel file and a scenario file");
        s.text_mutants = 0;
    }
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(path_of(s.modules_dir), ec)) {
        if (e.path().extension() == module_extension) {
            Original o{utf8_of(e.path().filename()), {}};
            std::string text;
            if (read_file(utf8_of(e.path()), text)) {
                o.bytes.assign(text.begin(), text.end());
                s.modules.push_back(std::move(o));
            }
        }
    }
    std::sort(s.modules.begin(), s.modules.end(), [](const Original& a, const Original& b) { return a.name < b.name; });
    if (s.modules.empty() && s.module_mutants) return usage(err, "no modules in " + quote_input(s.modules_dir));
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    s.work = utf8_of(fs::path(temp) / printed("panelhost-file-fuzz-%lu", GetCurrentProcessId()));
    fs::create_directories(path_of(s.work), ec);
    if (ec) return usage(err, "cannot make a work folder: " + ec.message());

    const uint64_t total = s.module_mutants + s.text_mutants;
    std::vector<CaseResult> results(total);
    std::atomic<uint64_t> next{std::min(s.from, total)}, done{0};
    const double start = seconds_now();
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < s.jobs; ++j) {
        workers.emplace_back([&] {
            for (uint64_t i; (i = next++) < total;) {
                results[i] = run_case(s, i);
                ++done;
            }
        });
    }
    for (std::thread& t : workers) t.join();
    const double seconds = seconds_now() - start;
    fs::remove_all(path_of(s.work), ec);

    // Figures: verdicts by input kind, module mutants by part.
    uint64_t by[3][static_cast<int>(Verdict::count)] = {};
    uint64_t parts[static_cast<int>(ModulePart::count)] = {};
    uint64_t bad = 0;
    size_t peak = 0;
    std::vector<std::string> bad_lines;
    for (uint64_t i = std::min(s.from, total); i < total; ++i) {
        const CaseResult& r = results[i];
        ++by[r.kind][static_cast<int>(r.verdict)];
        if (r.kind == 0) ++parts[r.part];
        peak = std::max(peak, r.peak);
        if (is_bad(r.verdict)) {
            ++bad;
            bad_lines.push_back(r.line);
        }
    }
    for (const std::string& l : bad_lines) err << l << "\n";
    out << printed("file-fuzz: %llu runs (%llu module mutants of %zu modules, %llu panel and scenario files), seed "
                   "%llu, %u jobs, %.1f s\n",
                   static_cast<unsigned long long>(total), static_cast<unsigned long long>(s.module_mutants),
                   s.modules.size(), static_cast<unsigned long long>(s.text_mutants),
                   static_cast<unsigned long long>(s.seed), s.jobs, seconds);
    out << "module mutants by part:";
    for (int p = 0; p < static_cast<int>(ModulePart::count); ++p) {
        out << printed(" %s %llu%s", part_name(static_cast<ModulePart>(p)), static_cast<unsigned long long>(parts[p]),
                       p + 1 < static_cast<int>(ModulePart::count) ? "," : "\n");
    }
    const char* kinds[] = {"module mutants", "panel files", "scenario files"};
    for (int k = 0; k < 3; ++k) {
        out << printed("%-15s", kinds[k]);
        for (int c = 0; c < static_cast<int>(Verdict::count); ++c) {
            out << printed(" %s %llu%s", verdict_name(static_cast<Verdict>(c)), static_cast<unsigned long long>(by[k][c]),
                           c + 1 < static_cast<int>(Verdict::count) ? "," : "\n");
        }
    }
    out << printed("peak memory of a run: %.1f MiB (bound %zu MiB); bad runs: %llu\n", peak / 1048576.0,
                   s.memory_bound >> 20, static_cast<unsigned long long>(bad));
    return bad ? 1 : 0;
}
