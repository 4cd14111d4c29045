// The panel file: INI style, one [panel] section.
//
//   [panel]
//   size=1340,656                 ; panel pixels, width and height
//   background_color=40,43,46     ; R,G,B
//   pixels_per_mm=3               ; optional: default gauge width per size_x_mm
//   gauge00=mymodule!My Gauge, 340, 192, 212
//   gauge01=myswitch!myswitch, 574, 214, natural
//
// A gauge line names the module by its file name (".gau" added when it has
// no extension; found in the modules folder, never a path), "!" and the gauge name (left out: the module's
// one gauge, refused when it holds more), then x, y and an optional width in panel
// pixels, or `natural` for the background bitmap's own width. Without a
// width a gauge is its header's size_x_mm at pixels_per_mm. Keys are case-insensitive; ';' and '#' start comments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/module_name.h"

// Panel pixels per millimetre of a gauge's size_x_mm when a line gives no width.
constexpr double default_pixels_per_mm = 3.0;
// The largest panel file read (a gauge line a few dozen bytes).
constexpr size_t max_panel_file = 16u << 20;

struct PanelGaugeLine {
    std::string key;     // "gauge00"
    int line = 0;        // in the panel file
    std::string module;  // file name as written, ".gau" added
    std::string gauge;   // gauge_name in the module; empty: its one gauge
    int x = 0, y = 0;
    int width = 0;       // 0: from size_x_mm, or natural
    bool natural = false;  // the background bitmap's own width
};

struct PanelFile {
    std::string path;
    int width = 0, height = 0;
    uint32_t background = 0xFF000000u;  // 0xAARRGGBB, as canvas pixels
    double pixels_per_mm = default_pixels_per_mm;
    std::vector<PanelGaugeLine> gauges;  // in file order, which is draw order

    // "turboprop.ini:7", the start of every message about a line.
    std::string where(int line) const;
};

class FileErrors;
// Parses the text; throws HostError "<path>:<line>: <fault>".
PanelFile parse_panel(const std::string& text, const std::string& path);
// The same, adding every fault to `errors` and returning the lines that
// parsed, so the layout of the rest can be checked in the same run.
PanelFile parse_panel(const std::string& text, const std::string& path, FileErrors& errors);
// Reads and parses the file; throws HostError.
PanelFile read_panel_file(const std::string& path);
// Reads it, throwing only when it cannot be read; faults go to `errors`.
PanelFile read_panel_file(const std::string& path, FileErrors& errors);

// The directory part of a path ("" for a bare name), either slash.
std::string directory_of(const std::string& path);
