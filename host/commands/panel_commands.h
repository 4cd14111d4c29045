// The whole panel: a scenario run, and the panel's frame benchmark.
// Exit status 0 on success, 1 for a fault or a failed expectation, 2 for a
// bad command line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int bench_panel_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
