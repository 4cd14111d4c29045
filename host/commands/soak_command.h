#pragma once

#include <ostream>
#include <string>
#include <vector>

// panelhost soak PANEL [--frames N] [--seed S] [--draw-every K] [--modules DIR]
// Exit status 0 when every check held and memory stayed, 1 otherwise, 2 for
// a bad command line.
int soak_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
