// The panelhost command line: one table of commands, each with its
// arguments and options, drives the dispatch, the option reading, the
// usage lines, the help and the unknown-command error.
// Exit status 0 on success, 1 for a fault or a failed expectation, 2 for a
// bad command line (docs/mistakes.md).
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "commands/options.h"

struct Command {
    const char* name;
    std::span<const ArgumentSpec> arguments;
    std::span<const OptionSpec> options;
    const char* summary;  // one line
    const char* notes;    // further lines of its help, each ended by a newline; may be empty
    // Gets the whole command line, the command's name first.
    int (*run)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

std::span<const Command> commands();

// "panelhost NAME ARGUMENTS [OPTION]...", one line per command.
std::string usage_text();
// panelhost --help: the usages, a line per command, the global options.
std::string help_text();
// panelhost help NAME: its usage, every argument and option on a line.
std::string command_help(const Command& c);

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
