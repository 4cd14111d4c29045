// Arranging a panel's gauges by hand: a gauge dragged by its body moves,
// by its bottom-right corner it grows or shrinks with its aspect kept;
// an arrow nudges it by a pixel. A drag snaps the gauge's edges and
// centre to those of the other gauges and of the panel when they come
// within snap_distance. Overlaps and gauges past the panel's edge are
// allowed while arranging, and reported, so that the layout can be saved
// only when a panel file would load it. Every change can be undone.
// No window here: panel pixels in, places out.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ArrangedGauge {
    std::string key;                   // "gauge03"
    int x = 0, y = 0, width = 0, height = 0;  // panel pixels
    int background_w = 1, background_h = 1;   // its bitmap, for the aspect
};

// A gauge's height at a width, as the panel computes it.
int height_for_width(const ArrangedGauge& g, int width);

class Arrangement {
public:
    static constexpr int snap_distance = 6;  // panel pixels
    static constexpr int grip = 10;          // the corner handle, panel pixels
    static constexpr int min_width = 8;

    Arrangement(int panel_width, int panel_height, std::vector<ArrangedGauge> gauges);

    const std::vector<ArrangedGauge>& gauges() const { return gauges_; }
    // The gauge last taken or nudged, -1 for none.
    int selected() const { return selected_; }

    // A press at a panel pixel takes the top-most gauge there (the last in
    // panel order, as drawn): its corner handle to resize, else its body.
    // False when no gauge is there.
    bool press(int px, int py);
    // The pointer moved to a panel pixel while pressed; true if a gauge moved.
    bool drag(int px, int py);
    void release();
    bool dragging() const { return grip_ != Grip::none; }
    // True when (px, py) is on a gauge's corner handle.
    bool on_corner(int px, int py) const;
    // The selected gauge moved by dx, dy pixels, no snapping.
    bool nudge(int dx, int dy);
    // Back to before the last drag or nudge; false when there is none.
    bool undo();

    // The snap lines of the last drag step, for drawing: x of vertical ones
    // and y of horizontal ones, in panel pixels.
    const std::vector<int>& snapped_x() const { return snapped_x_; }
    const std::vector<int>& snapped_y() const { return snapped_y_; }

    // Pairs of gauges that overlap, and whether a gauge lies past the edge.
    std::vector<std::pair<int, int>> overlaps() const;
    bool off_panel(int gauge) const;
    // Why the layout cannot be saved, one line; "" when it can.
    std::string fault() const;

    // Changed since made or since the last saved().
    bool changed() const;
    void saved();
    // The gauges whose place differs from the saved one.
    std::vector<int> moved() const;
    const std::vector<ArrangedGauge>& saved_places() const { return saved_; }
    // "gauge03 at 340,192, 212 x 150, scale 0.850"
    std::string describe(int gauge) const;

private:
    enum class Grip { none, body, corner };
    int top_most(int px, int py) const;
    // Edges and centres of the panel and of the other gauges.
    void snap_targets(std::vector<double>& xs, std::vector<double>& ys) const;
    void snap_move(ArrangedGauge& g);
    void snap_resize(ArrangedGauge& g);

    int panel_w_, panel_h_;
    std::vector<ArrangedGauge> gauges_;
    std::vector<ArrangedGauge> saved_;
    std::vector<std::vector<ArrangedGauge>> undo_;
    int selected_ = -1;
    Grip grip_ = Grip::none;
    bool drag_moved_ = false;
    int press_x_ = 0, press_y_ = 0;
    ArrangedGauge start_;
    std::vector<int> snapped_x_, snapped_y_;
};
