#include "commands/options.h"

#include <windows.h>

#include <cctype>

#include "base/error_line.h"
#include "commands/modules_folder.h"

CommandLine::CommandLine(const std::vector<std::string>& args, std::initializer_list<KnownOption> known)
{
    command_ = args.empty() ? std::string() : args[0];
    for (size_t i = 1; i < args.size() && ok(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            help_ = true;
            continue;
        }
        if (a.size() < 2 || a[0] != '-') {
            files_.push_back(a);
            continue;
        }
        const size_t eq = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
        const std::string name = a.substr(0, eq);
        const KnownOption* option = nullptr;
        for (const KnownOption& s : known) {
            if (name == s.name || (*s.alias && name == s.alias)) option = &s;
        }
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
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::string find_module_file(const std::string& name, const std::string& folder, std::string& looked)
{
    if (is_file(name)) return name;
    const bool bare = name.find_first_of("/\\:") == std::string::npos;
    if (bare) {
        const std::string file = name.find('.') == std::string::npos ? name + ".gau" : name;
        const std::string path = folder + "/" + file;
        if (is_file(path)) return path;
        looked = "not found as a path nor in " + folder;
    } else {
        looked = "not found";
    }
    return "";
}

bool is_panel_file(const std::string& path)
{
    const std::string l = lower(path);
    return l.size() > 4 && l.compare(l.size() - 4, 4, ".ini") == 0;
}
