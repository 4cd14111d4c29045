#pragma once

#include <ostream>
#include <string>
#include <vector>

// panelhost tokens [PANEL.ini] [--modules DIR]: the names of the
// quantities, events and failure keys, and on a panel the gauges that
// read, send or list each.
int tokens_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
