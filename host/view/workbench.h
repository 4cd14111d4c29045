// The window as a designer's workbench: arranging the gauges (and saving
// their places into the panel file, or undoing), and recording what is
// done as a scenario. The window hands it panel pixels and keys; it moves
// the live panel's gauges and says what to draw over the panel.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "drawing/canvas.h"
#include "view/arrange.h"
#include "view/live_panel.h"
#include "view/recorder.h"

// A frame drawn over the panel, in panel pixels.
struct PanelMark {
    enum Look { gauge, selected, fault, snap } look = gauge;
    Box box;  // a snap line is a box one pixel across
    bool operator==(const PanelMark&) const = default;
};

class Workbench {
public:
    explicit Workbench(LivePanel& live) : live_(live) {}

    // Arranging: the gauges move under the mouse instead of taking clicks.
    bool arranging() const { return static_cast<bool>(arrangement_); }
    void toggle_arrange();
    // True when the panel changed and must be shown again.
    bool press(int px, int py);
    bool drag(int px, int py);
    void release();
    bool nudge(int dx, int dy);
    bool undo();
    // Writes the moved gauges' places into the panel file; the outcome
    // goes to the log and the status line.
    void save();
    // The panel restarted from its file: what was arranged is gone.
    void restarted();
    bool on_corner(int px, int py) const { return arrangement_ && arrangement_->on_corner(px, py); }
    std::vector<PanelMark> marks() const;

    // Recording: starts with the panel afresh (the caller restarts it),
    // stops by writing the scenario into a new file in `folder`.
    bool recording() const { return static_cast<bool>(recorder_); }
    void start_recording();
    // An input of the live panel (its on_input), recorded while recording.
    void input(const LivePanel::Input& in);
    // The file written, "" when it could not be (said in the log).
    std::string stop_recording(const std::string& folder);
    // Expectations of what the gauge under panel pixel (px, py) shows.
    void expect_shown(int px, int py);
    // The picture shown saved into a new file `snapshot-N.png` in
    // `folder`, and, while recording, a snapshot step.
    void snapshot(const Canvas& shown, const std::string& folder);
    // Whether an input waits for an update before what is shown is its.
    bool input_pending() const { return recorder_ && recorder_->pending(live_.updates()); }

    // For the status line: "arranging: gauge03 at ...; gauge03 overlaps gauge04".
    std::string state() const;

private:
    void apply(const std::vector<ArrangedGauge>& before);

    LivePanel& live_;
    std::unique_ptr<Arrangement> arrangement_;
    std::unique_ptr<Recorder> recorder_;
};

// Writes `text` into `folder`/`stem`-N`extension`, N the first number whose
// file does not exist, never over a file. The path written, or "" with
// `fault` set.
std::string write_new_file(const std::string& folder, const std::string& stem, const std::string& extension,
                           const std::string& text, std::string& fault);
// The same for a picture, as PNG.
std::string write_new_picture(const std::string& folder, const std::string& stem, const Canvas& picture,
                              std::string& fault);
