// The Linux processes a window costs under Wine, found and timed through
// /proc on Wine's Z: drive: this program's supervising parent, the prefix's
// wineserver and the X server of the display. Nothing is found elsewhere
// (on Windows, or where /proc cannot be read): the benchmark then says so.
#pragma once

#include <string>
#include <vector>

struct UnixProcess {
    std::string role;  // "supervising parent", "wineserver", "X server"
    int pid = 0;       // 0: not found
    std::string why;   // when not found
};

// The processes of the benchmark `command` (its first argument after the
// program, as "bench-view") run in this Wine prefix on this display.
std::vector<UnixProcess> processes_around(const std::string& command);

// User and system CPU seconds of a process so far; negative if it is gone.
double unix_cpu_seconds(int pid);
