// One way to read a command's options, for every command: --name VALUE
// and --name=VALUE alike, a switch without a value, short aliases (-o for
// --out), -h and --help, and the rest as files in order.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

struct KnownOption {
    const char* name;        // "--out"
    bool value;              // takes a value
    const char* alias = "";  // "-o"
};

class CommandLine {
public:
    // args[0] is the command's name. On a bad line, error() says why.
    CommandLine(const std::vector<std::string>& args, std::initializer_list<KnownOption> known);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    bool help() const { return help_; }
    const std::vector<std::string>& files() const { return files_; }

    bool has(const char* name) const;
    // The last value given, or fallback.
    std::string value(const char* name, const std::string& fallback = "") const;
    std::vector<std::string> values(const char* name) const;
    // Every option in the order given, for options whose order matters.
    const std::vector<std::pair<std::string, std::string>>& given() const { return given_; }

private:
    std::string command_;
    std::string error_;
    bool help_ = false;
    std::vector<std::string> files_;
    std::vector<std::pair<std::string, std::string>> given_;
};

// The module folder a command uses: --modules, or the one beside panelhost.
std::string modules_folder(const CommandLine& line);

// A module named on the command line: a path as given when it exists, or
// else a bare name (".gau" added) in the modules folder. Empty when not
// found; `looked` then says where it was looked for.
std::string find_module_file(const std::string& name, const std::string& folder, std::string& looked);

// Whether a file named on the command line is a panel file (PANEL.ini).
bool is_panel_file(const std::string& path);
