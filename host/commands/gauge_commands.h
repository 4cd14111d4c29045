// One gauge of one module file: a still, its records, its frame cost.
// Exit status 0 on success, 1 for a fault of the module, 2 for a bad command
// line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

int render_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int inspect_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int bench_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Prints a module's records and checks their shape; each fault on one line
// of err. Returns the exit status.
int inspect_module(const std::string& path, std::ostream& out, std::ostream& err);
