// What a command line sets before drawing: --set, --fail and --click, read
// with names or numbers, and the warnings for what no gauge uses.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "commands/options.h"
#include "panel/panel_uses.h"

struct SetInput {
    std::string written;  // the token as given
    uint32_t token = 0;
    double value = 0.0;
};

struct FailInput {
    std::string written;
    uint32_t key = 0;
};

struct ClickInput {
    int x = 0, y = 0;
};

struct Inputs {
    std::vector<SetInput> sets;
    std::vector<FailInput> fails;
    std::vector<ClickInput> clicks;
};

// False with one line on err for a malformed value.
bool read_inputs(const CommandLine& line, Inputs& inputs, std::ostream& err);

// One line on err for each --set token no gauge reads and each --fail key
// no gauge lists.
void warn_unused(const Inputs& inputs, const PanelUses& uses, std::ostream& err);

// A whole number in [low, high]; false otherwise.
bool read_count(const std::string& text, long low, long high, long& value);
