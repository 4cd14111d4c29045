#include "commands/options.h"

#include <windows.h>

#include <cctype>
#include <cstdlib>

#include "base/file_path.h"
#include "base/error_line.h"
#include "base/file_path.h"
#include "commands/commands.h"
#include "commands/modules_folder.h"
#include "runtime/module_name.h"

namespace {

constexpr OptionSpec globals[] = {
    {.name = "--modules", .value = "DIR", .meaning = "where module files named without a path are looked up",
     .fallback = "the modules folder beside panelhost"},
    {.name = "--call-limit", .value = "SECONDS",
     .meaning = "a module call making no progress this long is a hang (0.1 to 3600)", .fallback = "10"},
    {.name = "--help", .meaning = "this help, and nothing done", .alias = "-h"},
};

const OptionSpec* find_option(std::span<const OptionSpec> known, const std::string& name)
{
    for (const OptionSpec& s : known) {
        if (name == s.name || (s.alias && name == s.alias)) return &s;
    }
    return nullptr;
}

}  // namespace

std::span<const OptionSpec> global_options()
{
    return globals;
}

std::vector<std::string> command_first(const std::vector<std::string>& args)
{
    std::vector<std::string> moved;
    size_t i = 0;
    while (i < args.size()) {
        const std::string& a = args[i];
        const size_t eq = a.find('=');
        const OptionSpec* o = a.rfind("--", 0) == 0 ? find_option(globals, a.substr(0, eq)) : nullptr;
        if (!o || !o->value) break;
        moved.push_back(a);
        if (eq == std::string::npos && i + 1 < args.size()) moved.push_back(args[++i]);
        ++i;
    }
    if (moved.empty() || i == args.size()) return args;
    std::vector<std::string> line{args[i]};
    line.insert(line.end(), moved.begin(), moved.end());
    line.insert(line.end(), args.begin() + static_cast<long>(i) + 1, args.end());
    return line;
}

bool read_call_limit(const std::vector<std::string>& args, double& seconds, std::string& err)
{
    for (size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
        std::string v;
        if (args[i] == "--call-limit" && i + 1 < args.size()) {
            v = args[++i];
        } else if (args[i].rfind("--call-limit=", 0) == 0) {
            v = args[i].substr(13);
        } else {
            continue;
        }
        char* end = nullptr;
        const double s = std::strtod(v.c_str(), &end);
        if (v.empty() || *end || !(s >= 0.1 && s <= 3600)) {
            err = "panelhost: malformed --call-limit " + quote_input(v) + " (expected 0.1 to 3600 seconds)";
            return false;
        }
        seconds = s;
    }
    return true;
}

CommandLine::CommandLine(const std::vector<std::string>& args)
{
    for (const Command& c : commands()) {
        if (!args.empty() && args[0] == c.name) {
            read(args, c.options);
            if (ok() && !help_) check_shape(c.arguments, c.options);
            return;
        }
    }
    read(args, {});
}

// The same words for a missing or extra argument, or a required option left
// out, in every command.
void CommandLine::check_shape(std::span<const ArgumentSpec> arguments, std::span<const OptionSpec> known)
{
    size_t least = 0;
    bool any_number = false;
    for (const ArgumentSpec& a : arguments) {
        least += a.optional ? 0 : 1;
        any_number |= a.repeats;
    }
    const std::string see = " (see panelhost " + command_ + " --help)";
    if (files_.size() < least) {
        std::string missing;
        size_t given = files_.size();
        for (const ArgumentSpec& a : arguments) {
            if (a.optional) continue;
            if (given) {
                --given;
                continue;
            }
            if (!missing.empty()) missing += " and ";
            missing += a.name;
        }
        error_ = "panelhost: " + command_ + " needs " + missing + see;
        return;
    }
    if (!any_number && files_.size() > arguments.size()) {
        error_ = "panelhost: unexpected argument " + quote_input(files_[arguments.size()]) + " for " + command_ + see;
        return;
    }
    for (const OptionSpec& o : known) {
        if (o.required && !has(o.name)) {
            error_ = "panelhost: " + command_ + " needs " + o.name + " " + o.value + see;
            return;
        }
    }
}

CommandLine::CommandLine(const std::vector<std::string>& args, std::span<const OptionSpec> known)
{
    read(args, known);
}

void CommandLine::read(const std::vector<std::string>& args, std::span<const OptionSpec> known)
{
    command_ = args.empty() ? std::string() : args[0];
    bool options_end = false;
    for (size_t i = 1; i < args.size() && ok(); ++i) {
        const std::string& a = args[i];
        if (options_end || a.size() < 2 || a[0] != '-') {
            files_.push_back(a);
            continue;
        }
        if (a == "--") {
            options_end = true;
            continue;
        }
        if (a == "-h" || a == "--help") {
            help_ = true;
            continue;
        }
        const size_t eq = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
        const std::string name = a.substr(0, eq);
        const OptionSpec* option = find_option(known, name);
        if (!option) option = find_option(globals, name);
        if (!option) {
            error_ = "panelhost: unknown option " + escape_input(name) + " for " + escape_input(command_) + " (see panelhost " +
                     escape_input(command_) + " --help)";
            break;
        }
        std::string v;
        if (!option->value) {
            if (eq != std::string::npos) error_ = "panelhost: option " + escape_input(name) + " takes no value";
        } else if (eq != std::string::npos) {
            v = a.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            v = args[++i];
        } else {
            error_ = "panelhost: option " + escape_input(name) + " needs a value";
        }
        given_.push_back({option->name, v});
    }
}

bool CommandLine::has(const char* name) const
{
    for (const auto& [n, v] : given_) {
        if (n == name) return true;
    }
    return false;
}

std::string CommandLine::value(const char* name, const std::string& fallback) const
{
    std::string found = fallback;
    for (const auto& [n, v] : given_) {
        // No break here, so a later value replaces an earlier one. An empty value, as in
        // --modules=, also replaces the fallback.
        if (n == name) found = v;
    }
    return found;
}

std::vector<std::string> CommandLine::values(const char* name) const
{
    std::vector<std::string> found;
    for (const auto& [n, v] : given_) {
        if (n == name) found.push_back(v);
    }
    return found;
}

std::string modules_folder(const CommandLine& line)
{
    return line.value("--modules", default_modules_folder());
}

namespace {

bool is_file(const std::string& path)
{
    const DWORD a = GetFileAttributesW(wide_of(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string lower(std::string s)
{
    // The cast matters: tolower is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::string find_module_file(const std::string& name, const std::string& folder, std::string& looked)
{
    if (is_file(name)) return name;
    const bool bare = name.find_first_of("/\\:") == std::string::npos;
    if (bare) {
        const std::string file = module_file_name(name);
        const std::string path = folder + "/" + file;
        if (is_file(path)) return path;
        looked = "not found as a path nor in " + shown_path(folder);
    } else {
        looked = "not found";
    }
    return "";
}

bool is_panel_file(const std::string& path)
{
    const std::string l = lower(path);
    // The length must exceed four, so a name that is just .ini does not count.
    return l.size() > 4 && l.compare(l.size() - 4, 4, ".ini") == 0;
}
