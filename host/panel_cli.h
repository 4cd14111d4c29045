// panelhost's panel commands:
//   panelhost run PANEL.ini SCENARIO --out DIR [--modules DIR] [--no-cache]
//   panelhost bench-panel PANEL.ini [--modules DIR] [--frames N]
// Exit status 0 on success, 1 for a fault or a failed expectation, 2 for a
// bad command line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

bool is_panel_command(const std::string& command);
int run_panel_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
