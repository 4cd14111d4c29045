#pragma once

#include <ostream>
#include <string>
#include <vector>

// panelhost file-fuzz [PANEL.ini SCENARIO...] [--module-mutants N] [--text-mutants N]
//                     [--seed S] [--jobs J] [--call-limit S] [--run-limit S]
//                     [--memory-limit MB] [--keep DIR] [--modules DIR]
// Mutants of the real modules' files (and of the panel and scenario files
// given), each run by a supervised panelhost child under time limits; every
// outcome classified. Exit status 1 if any run was bad.
int file_fuzz_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
