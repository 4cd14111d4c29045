// The panelhost command line: one table of commands drives the dispatch,
// the usage text and the unknown-command error.
// Exit status 0 on success, 1 for a fault or a failed expectation, 2 for a
// bad command line.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <vector>

struct Command {
    const char* name;
    const char* arguments;  // after the name; further lines start with a newline
    const char* summary;
    // Gets the whole command line, the command's name first.
    int (*run)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

std::span<const Command> commands();

// The usage of every command, one block each.
std::string usage_text();
// panelhost --help: the usages, a line per command, the conventions.
std::string help_text();

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
