// The whole panel: a scenario run, a still of it and what it holds (the
// frame benchmark is bench_panel_command.h).
// Exit status 0 on success, 1 for a fault or a failed expectation, 2 for a
// bad command line.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

class Panel;

int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// render PANEL.ini and inspect PANEL.ini (render and inspect hand a panel
// file over to these).
int render_panel(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int inspect_panel(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Loads the panel, or writes its error line and returns null (status 2).
// With sizes, one line per gauge on out with its place, size and scale.
std::unique_ptr<Panel> open_panel(const std::string& path, const std::string& modules_dir, bool sizes,
                                  std::ostream& out, std::ostream& err);
