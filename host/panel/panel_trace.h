// What the panel shows, update by update, for checks made from outside
// (a live flight compared with the simulator's own values): one line per
// update, tab-separated:
//
//   WALL RUN gauge00.2="101" gauge00.3=101@212.6 gauge01.3=8190@36.1h gauge02.3=1 ...
//
// WALL is the system clock in Unix seconds, RUN the run's time; then each
// string element's text, each needle's shown value and angle (degrees,
// clockwise from the bitmap's own direction) and each icon's image, gauge
// by gauge in panel order, element by index; a trailing h marks a hidden
// element. The first
// line, starting with #, names every column's gauge and element.
#pragma once

#include <ostream>
#include <string>

#include "base/partial_file.h"
#include "panel/panel.h"

class PanelTrace {
public:
    // Throws HostError when the file cannot be made. It is written under a
    // temporary name until commit().
    PanelTrace(const std::string& path, const Panel& panel);
    // Moves the trace into place; false with a line.
    bool commit(std::string& fault);
    // `extra`, when given, ends the line as one more column ("clock=12.5").
    void write(double run_time, const std::string& extra = "");

private:
    const Panel& panel_;
    PartialFile file_;
    std::ostream& out_;
};
