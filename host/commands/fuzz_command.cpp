#include "fuzz_command.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdlib>

#include "fuzz.h"
#include "fuzz_values.h"
#include "printed.h"
#include "rules_table.h"
#include "variables.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool parse_count(const std::string& text, uint64_t& value, int base)
{
    if (text.empty() || text[0] == '-') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text.c_str(), &end, base);
    return *end == 0 && errno == 0;
}

bool is_directory(const std::string& path)
{
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The *.gau files of a folder, sorted by name.
std::vector<std::string> modules_in(const std::string& dir)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*.gau").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                names.push_back(found.cFileName);
            }
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    std::sort(names.begin(), names.end());
    for (std::string& n : names) {
        n = dir + "/" + n;
    }
    return names;
}

std::string default_module_dir()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string exe(path, n < sizeof path ? n : 0);
    const size_t slash = exe.find_last_of("\\/");
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/modules";
}

}  // namespace

int fuzz_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    FuzzOptions options;
    std::vector<std::string> paths;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 1 && a[0] == '-') {
            if (a != "--calls" && a != "--seed" && a != "--set") {
                err << "panelhost: unknown option " << a << " for fuzz\n";
                return 2;
            }
            if (i + 1 >= args.size()) {
                err << "panelhost: option " << a << " needs a value\n";
                return 2;
            }
            const std::string& v = args[++i];
            if (a == "--calls") {
                if (!parse_count(v, options.calls, 10) || options.calls < 1 || options.calls > 10000000000ull) {
                    err << "panelhost: malformed --calls \"" << v << "\" (expected 1 to 10000000000)\n";
                    return 2;
                }
            } else if (a == "--seed") {
                if (!parse_count(v, options.seed, 0)) {
                    err << "panelhost: malformed --seed \"" << v << "\" (expected a 64-bit number, decimal or 0x hex)\n";
                    return 2;
                }
            } else {
                uint32_t token;
                double value;
                if (!parse_assignment(v, token, value)) {
                    err << "panelhost: malformed --set \"" << v
                        << "\" (expected TOKEN=VALUE, token decimal or 0x hex, value a decimal number, nan or inf)\n";
                    return 2;
                }
                options.sets.push_back({token, value});
            }
        } else {
            paths.push_back(a);
        }
    }
    if (paths.empty()) {
        paths.push_back(default_module_dir());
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
    out << "fuzz: seed " << options.seed << ", " << options.calls << " calls per callback and phase, "
        << options.specials->size() << " special values first\n";
    const auto start = std::chrono::steady_clock::now();
    FuzzTally total;
    for (const std::string& f : files) {
        total.add(fuzz_module(f, options, out, err));
    }
    const double rate = total.seconds > 0 ? total.calls / total.seconds : 0.0;
    out << printed("fuzz: %zu modules, %" PRIu64 " callbacks and phases, %" PRIu64 " calls, %" PRIu64
                   " faults, %.1f s, %.0f calls/s\n",
                   files.size(), total.callbacks, total.calls, total.faults, seconds_since(start), rate);
    return total.faults ? 1 : 0;
}
