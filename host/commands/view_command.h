// `view` and `bench-view`: the panel live in a window.
#pragma once

#include <ostream>
#include <string>
#include <vector>

int view_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int bench_view_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
