// A whole panel: the gauges of a panel file, each module loaded once and
// each gauge installed once, one set of variables and failures shared by
// all, a frame that runs every gauge, and clicks routed by panel pixel.
// Drawing lives in PanelPainter (panel_painter.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "drawing/canvas.h"
#include "runtime/failures.h"
#include "runtime/gauge.h"
#include "runtime/loader.h"
#include "panel/panel_file.h"
#include "runtime/variables.h"

struct PanelGauge {
    PanelGaugeLine line;
    Module* module = nullptr;
    std::unique_ptr<Gauge> gauge;
    int x = 0, y = 0, width = 0, height = 0;  // panel pixels
    double scale = 1.0;                        // panel pixels per background pixel
    PixelSize background{};
    std::string width_from;                    // how the width came about, in words
    // The fault that took the gauge out of a panel that keeps going.
    std::string fault;

    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// Where a click went: the gauge (index in Panel::gauges, -1 for none), the
// background pixel it became, and the mouse record that triggered (-1: none).
struct PanelClick {
    int x = 0, y = 0;
    int gauge = -1;
    int background_x = 0, background_y = 0;
    int area = -1;
};

class PanelPainter;

class Panel {
public:
    // Loads every module and installs every gauge. Module files are looked
    // up in modules_dir, or beside the panel file when it is empty. Throws
    // HostError with a line for each fault (up to FileErrors::bound), each
    // naming the file, the line and the fault, after those in `earlier`
    // (the file's own syntax faults, when it was read leniently).
    Panel(const PanelFile& file, const std::string& modules_dir, FileErrors* earlier = nullptr);
    static std::unique_ptr<Panel> load(const std::string& path, const std::string& modules_dir = "");
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // One update of every gauge, in panel order. False with error() set when
    // a gauge faults; the panel cannot go on after that. A panel that keeps
    // going instead leaves the faulted gauge out from then on (its fault
    // line kept in PanelGauge::fault) and updates the others.
    bool frame();
    void keep_going(bool on) { keep_going_ = on; }
    // A left click at a panel pixel, handed to the gauge under it in its
    // background pixels. Outside every gauge it does nothing (gauge -1).
    bool click(int x, int y, PanelClick* result = nullptr);
    int gauge_at(int x, int y) const;
    // Where a click at a panel pixel would go, without clicking: the gauge,
    // its background pixel and the area that would trigger.
    PanelClick locate(int x, int y) const;
    // The whole panel at 1:1 into `canvas` (resized to the panel).
    bool draw(Canvas& canvas);

    // Loads module `index` of modules() again from `path` (a new file of the
    // same module) and installs its gauges anew at their places; variables,
    // failures and the other gauges stay as they are. Throws HostError, with
    // the old module still running, when the file does not load or lacks a
    // gauge of the panel; a fault of a new gauge marks that gauge faulted.
    void reload_module(size_t index, const std::string& path);
    const std::vector<std::unique_ptr<Module>>& modules() const { return modules_; }

    // Puts gauge `index` at x, y with `width` (0: the width it has), the
    // height in proportion, as a designer drags it: anywhere, even over
    // another gauge or past the panel's edge, which a panel file refuses.
    // A painter must then draw the panel afresh.
    void move_gauge(size_t index, int x, int y, int width);

    Variables& variables() { return variables_; }
    Failures& failures() { return failures_; }
    const std::vector<PanelGauge>& gauges() const { return gauges_; }
    const PanelFile& file() const { return file_; }
    int width() const { return file_.width; }
    int height() const { return file_.height; }
    uint32_t background() const { return file_.background; }
    uint64_t frames() const { return frames_; }
    const std::string& error() const { return error_; }
    // A gauge fault that does not stop the panel (a draw routine that plots
    // nothing): one line naming the panel file, line and gauge, once per
    // gauge; without a sink it goes to stderr. reported(): any so far.
    std::function<void(const std::string&)> on_report;
    bool reported() const;

    // "gauge01 (mymodule.gau!My Gauge, line 5)"
    std::string label(int gauge) const;
    // "gauge02 mymodule!My Gauge at 340,16: 171 x 62 pixels, scale 0.391
    // of its 437 x 158 bitmap (no width on its line: the header's 57 mm at 3 pixels per mm; natural for 437)"
    std::string size_line(int gauge) const;
    // "click 500,60: gauge01 (...) at background 160,40, area 3"
    std::string describe(const PanelClick& click) const;

private:
    // Size and place from the gauge's background; throws HostError.
    void place(PanelGauge& gauge);
    // One gauge line's module and gauge; throws its fault.
    void add_gauge(const PanelGaugeLine& line, const std::string& dir, std::vector<std::string>& opened);
    // Installs and places every gauge of a connected module, each fault of a
    // gauge added to `faults`.
    using LineFaults = std::vector<std::pair<int, std::string>>;  // panel file line (0: the file), fault
    void install_and_place(const std::vector<const Module*>& unconnected, LineFaults& faults);
    void note_fault(size_t gauge, const std::string& line);

    PanelFile file_;
    Variables variables_;
    Failures failures_;
    std::vector<std::unique_ptr<Module>> modules_;  // outlive the gauges
    std::vector<PanelGauge> gauges_;
    std::unique_ptr<PanelPainter> painter_;
    uint64_t frames_ = 0;
    bool keep_going_ = false;
    std::string error_;
};
