// One way to read a command's options, for every command: --name VALUE
// and --name=VALUE alike, a switch without a value, short aliases (-o for
// --out), -h and --help, `--` ending the options, and the rest as files in
// order. The same lists make the usage line and the help.
#pragma once

#include <span>
#include <string>
#include <vector>

struct OptionSpec {
    const char* name;              // "--out"
    const char* value = nullptr;   // "OUT.png"; null for a switch
    const char* meaning = "";      // one line
    const char* fallback = nullptr;  // the default, shown in the help
    const char* alias = nullptr;   // "-o"
    bool required = false;
    bool repeats = false;          // may be given more than once, each counts
};

struct ArgumentSpec {
    const char* name;  // "PANEL.ini"
    const char* meaning;
    bool optional = false;
    bool repeats = false;
};

// Accepted by every command, before or after its name.
std::span<const OptionSpec> global_options();

// `panelhost --modules D render x` reads as `panelhost render x --modules D`:
// global options written before the command go after its name.
std::vector<std::string> command_first(const std::vector<std::string>& args);

// --call-limit SECONDS, given before `--`: false with err written when its
// value is malformed; `seconds` is left alone when it is not given.
bool read_call_limit(const std::vector<std::string>& args, double& seconds, std::string& err);

class CommandLine {
public:
    // args[0] is the command's name; its options are those of the command
    // table. On a bad line, error() says why.
    explicit CommandLine(const std::vector<std::string>& args);
    // The same with the options given (tests, and commands outside the table).
    CommandLine(const std::vector<std::string>& args, std::span<const OptionSpec> known);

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
    void read(const std::vector<std::string>& args, std::span<const OptionSpec> known);
    void check_shape(std::span<const ArgumentSpec> arguments, std::span<const OptionSpec> known);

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
