// The panelhost command line:
//   panelhost render MODULE.gau [--gauge NAME] [--set TOKEN=VALUE]... [--fail KEY]...
//                    [--frames N] [--scale S] [--click X,Y]... -o out.png
//   panelhost inspect MODULE.gau
//   panelhost bench MODULE.gau [--gauge NAME] [--set TOKEN=VALUE]... [--frames N]
// Exit status 0 on success, 1 for a fault of the module, 2 for a bad command line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Prints a module's records and checks their shape; each fault on one line
// of err. Returns the exit status.
int inspect_module(const std::string& path, std::ostream& out, std::ostream& err);
