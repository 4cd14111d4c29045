// The live panel in a Win32 window: the panel drawn by the painter at a
// zoom from 0.5 to 4, updated at the panel's rate on a thread of its own, only
// the boxes the painter changed put on the screen; clicks, hover and
// cursors as in a simulator; a side pane of the tokens read (a bar and
// a value each) and failure keys; a log of events and answers; the
// scenario's expectations; hot reload of rebuilt modules. The window's
// parts are in files of their own (panel_pane, side_pane, log_pane,
// status_line, view_bench); this one lays them out, runs the clock and
// dispatches keys from one table.
//
// Keys: Space pause/run, S one update, R restart, A mouse areas on/off,
// Z or +/- zoom, Q quit.
#pragma once

#include <ostream>

#include "view/live_panel.h"

struct ViewOptions {
    // Screen places of the panel and fields on stdout, again after each
    // zoom and scroll, and the panel pixel of each click: for drivers.
    bool print_places = false;
    // Benchmark: every token swept over its range for `bench_seconds`, a
    // click now and then; CPU time and click-to-screen times printed.
    bool bench = false;
    double bench_seconds = 60.0;
};

// Runs until the window is closed (or the benchmark ends). Exit status.
int run_view(LivePanel& live, const ViewOptions& options, std::ostream& out, std::ostream& err);
