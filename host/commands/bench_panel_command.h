// panelhost bench-panel: frames of whole panels measured against writing
// every panel pixel once into memory that is not in the cache, in one run.
// Exit status 0, 1 for a fault (or a gauge that plots nothing), 2 for a bad
// command line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

int bench_panel_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
