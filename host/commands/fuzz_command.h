#pragma once

#include <ostream>
#include <string>
#include <vector>

// panelhost fuzz [MODULE.gau | DIR]... [--calls N] [--seed S] [--set TOKEN=VALUE]...
// Without a file, every module in the "modules" folder beside panelhost.
// Exit status 0 without faults, 1 with, 2 for a bad command line.
int fuzz_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
