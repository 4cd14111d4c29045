#include "commands/fuzz_command.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <sstream>

#include "base/clock.h"
#include "base/error_line.h"
#include "base/file_path.h"
#include "stress/fuzz.h"
#include "commands/inputs.h"
#include "base/json.h"
#include "commands/options.h"
#include "commands/progress.h"
#include "stress/fuzz_values.h"
#include "base/printed.h"
#include "rules/rules_table.h"
#include "runtime/module_name.h"
#include "runtime/variables.h"

namespace {

// Reads a whole unsigned number. strtoull would also take a minus sign and wrap, so that -1 became
// 18446744073709551615, and would read an empty string as 0; both are turned away first.
bool parse_count(const std::string& text, uint64_t& value, int base)
{
    if (text.empty() || text[0] == '-') {
        return false;
    }
    char* end = nullptr;
    // strtoull reports overflow only through errno and leaves it alone on success, so an old value
    // has to be cleared here.
    errno = 0;
    value = std::strtoull(text.c_str(), &end, base);
    return *end == 0 && errno == 0;
}

bool is_directory(const std::string& path)
{
    const DWORD a = GetFileAttributesW(wide_of(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The *.gau files of a folder, sorted by name.
std::vector<std::string> modules_in(const std::string& dir)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(wide_of(dir + "\\*" + module_extension).c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                names.push_back(utf8_of(std::wstring(found.cFileName)));
            }
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    std::sort(names.begin(), names.end());
    for (std::string& n : names) {
        n = dir + "/" + n;
    }
    return names;
}


}  // namespace

int fuzz_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    FuzzOptions options;
    CommandLine line(args);
    if (!line.ok()) {
        err << line.error() << "\n";
        return 2;
    }
    Inputs inputs;
    if (!read_inputs(line, inputs, err)) return 2;
    for (const SetInput& s : inputs.sets) options.sets.push_back({s.token, s.value});
    for (const auto& [a, v] : line.given()) {
        if (a == "--calls") {
            if (!parse_count(v, options.calls, 10) || options.calls < 1 || options.calls > 10000000000ull) {
                err << "panelhost: malformed --calls " << quote_input(v) << " (expected 1 to 10000000000)\n";
                return 2;
            }
        } else if (a == "--seed") {
            if (!parse_count(v, options.seed, 0)) {
                err << "panelhost: malformed --seed " << quote_input(v) << " (expected a 64-bit number, decimal or 0x hex)\n";
                return 2;
            }
        }
    }
    const bool json = line.has("--json");
    std::vector<std::string> paths = line.files();
    const std::string folder = modules_folder(line);
    if (paths.empty()) {
        paths.push_back(folder);
    }
    for (std::string& p : paths) {
        std::string looked;
        const std::string found = is_directory(p) ? p : find_module_file(p, folder, looked);
        if (found.empty() && p.find_first_of("/\\:") == std::string::npos) {
            err << "panelhost: module file " << escape_input(p, 120) << " " << looked << "\n";
            return 2;
        }
        if (!found.empty()) p = found;
    }
    std::vector<std::string> files;
    for (const std::string& p : paths) {
        if (is_directory(p)) {
            std::vector<std::string> in = modules_in(p);
            if (in.empty()) {
                err << "panelhost: no .gau modules in " << p << "\n";
                return 2;
            }
            files.insert(files.end(), in.begin(), in.end());
        } else {
            files.push_back(p);
        }
    }

    options.rules = &gauge_rule_table();
    options.specials = special_values(table_edges(*options.rules));
    std::ostringstream quiet;
    std::ostream& text = json ? quiet : out;
    text << "fuzz: seed " << options.seed << ", " << options.calls << " calls per callback and phase, "
         << options.specials->size() << " special values first\n";
    const double start = seconds_now();
    FuzzTally total;
    Progress progress(err);
    Json j;
    j.object().field("command", "fuzz").field("seed", options.seed).field("calls_per_callback", options.calls);
    j.key("modules").array();
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& f = files[i];
        progress.update([&] { return "fuzz: module " + std::to_string(i + 1) + " of " + std::to_string(files.size()) + ", " + f; });
        const FuzzTally t = fuzz_module(f, options, text, err);
        total.add(t);
        j.object().field("file", f).field("callbacks", t.callbacks).field("calls", t.calls).field("faults", t.faults);
        j.field("seconds", t.seconds).end();
    }
    progress.done();
    j.end();
    const double seconds = seconds_now() - start;
    const double rate = total.seconds > 0 ? total.calls / total.seconds : 0.0;
    text << printed("fuzz: %zu modules, %" PRIu64 " callbacks and phases, %" PRIu64 " calls, %" PRIu64
                    " faults, %.1f s, %.0f calls/s\n",
                    files.size(), total.callbacks, total.calls, total.faults, seconds, rate);
    if (json) {
        j.field("callbacks", total.callbacks).field("calls", total.calls).field("faults", total.faults);
        j.field("seconds", seconds).field("calls_per_second", rate).field("ok", total.faults == 0).end();
        out << j.text() << "\n";
    }
    return total.faults ? 1 : 0;
}
