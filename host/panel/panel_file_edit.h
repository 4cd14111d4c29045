// Gauge places written back into a panel file: only the X, Y and WIDTH
// fields of the gauge lines that moved change; every other byte (comments,
// spacing, order, line ends, other keys) stays as it was.
#pragma once

#include <string>
#include <vector>

struct GaugePlace {
    std::string key;  // "gauge03", as in the file (any case)
    int x = 0, y = 0;
    int width = 0;    // 0: leave WIDTH as written
};

// The file's text with the places put in. Throws HostError
// "<path>:<line>: ..." when the text does not parse as a panel file, or
// "<path>: ..." when it has no line for a key.
std::string with_gauge_places(const std::string& text, const std::string& path, const std::vector<GaugePlace>& places);

// Reads the panel file, puts the places in and writes it through a file
// beside it that is then moved over it, so the file is whole at every
// moment. Throws HostError naming the file and the fault; the file is
// then as it was.
void save_gauge_places(const std::string& path, const std::vector<GaugePlace>& places);
