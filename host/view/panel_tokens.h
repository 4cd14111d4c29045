// What a panel reads and where it can be touched: the tokens its gauges
// read (element variables and the gauges' own), each with the range its
// dials show, the failure keys its elements list, and its mouse areas in
// panel pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drawing/canvas.h"

class Panel;

struct PanelToken {
    uint32_t token = 0;
    std::string name;  // "token 0x8A" when the vocabulary has none
    std::string unit;
    double low = 0.0, high = 1.0;  // the side pane's bar spans this
    bool needle = false;           // read by a needle
    int decimals = 0;              // a value is shown to these places: a thousandth of the range
};

// In order of first reading, panel order.
std::vector<PanelToken> tokens_read(const Panel& panel);
std::vector<uint32_t> failure_keys(const Panel& panel);

struct PanelArea {
    int gauge = -1;
    int area = -1;   // index in the gauge's mouse records
    Box box;         // panel pixels
    bool clickable = false;
};
// Every child area of every live mouse list.
std::vector<PanelArea> mouse_areas(const Panel& panel);

// What an area does, for the status line: "event 0x10106" or "mouse
// function at mymodule.gau+0x1230"; "" for no area.
std::string area_action(const Panel& panel, int gauge, int area);
