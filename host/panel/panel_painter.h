// Draws a panel: the background colour, then every gauge at its place and
// scale, each clipped to its own rectangle, from what each gauge last
// plotted. With caching on, the painter keeps the last picture and, for a
// gauge that plotted again, redraws only the boxes its changed elements
// (a needle's angle, an icon's image, a string's text, a flag) covered and
// cover now: in panel pixels, over the panel colour, every element drawn
// there at the gauge's scale. Off, it draws everything each time; both
// give the same pixels.
//
// For a display (a window, a file): after each paint, changed() lists the
// panel boxes whose pixels may differ from the picture before; nothing
// outside them changed. Copy only those:
//
//     const Canvas* picture = painter.paint(panel);
//     for (const Box& b : painter.changed()) copy_rows(picture, b, surface);
//
// The boxes do not overlap, lie inside the panel, and after the first
// paint (or invalidate(), or with caching off) are the whole panel.
//
// At a zoom other than 1 the picture is the panel drawn at that scale:
// each gauge at its place and size times the zoom (rounded to whole
// pixels), its elements drawn at its scale times the zoom, not magnified;
// the boxes are then in pixels of that picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drawing/canvas.h"
#include "runtime/gauge.h"

class Panel;
struct PanelGauge;

void merge_overlapping(std::vector<Box>& boxes);

class PanelPainter {
public:
    explicit PanelPainter(bool cached = true) : cached_(cached) {}

    // Brings the picture up to date; nullptr with error() set on a fault.
    const Canvas* paint(Panel& panel);
    // Forget the picture: the next paint draws everything.
    void invalidate() { gauges_.clear(); }
    // Picture pixels per panel pixel; a change redraws everything.
    void set_zoom(double zoom);
    double zoom() const { return zoom_; }
    // A gauge out of the panel after a fault shown greyed (its last
    // picture, dimmed), once, its box then among the changed ones.
    void grey_faulted(bool on) { grey_faulted_ = on; }

    bool cached() const { return cached_; }
    const std::string& error() const { return error_; }
    // Panel boxes the last paint changed.
    const std::vector<Box>& changed() const { return changed_; }
    // Panel pixels redrawn by the last paint.
    int64_t redrawn() const { return redrawn_; }

private:
    struct GaugeCache {
        bool valid = false;
        uint64_t plots = 0;
        std::vector<ElementLook> looks;
        // The extents of those looks where found: a moving needle's extent
        // is then found once, as it comes, not again as it goes.
        std::vector<Box> extents;
        std::vector<bool> known;
        bool greyed = false;
        // Where and how big it was drawn: a gauge moved, or reloaded at
        // another size, leaves its old place to be drawn again.
        Box at;
        double scale = 0;
    };
    int at_zoom(int v) const;
    Box place(const PanelGauge& g) const;  // in picture pixels
    // Redraws one box of gauge `index`, in picture pixels; `filled`: the
    // box is the panel colour already.
    bool redraw(Panel& panel, int index, const Box& box, bool filled);

    bool cached_;
    double zoom_ = 1.0;
    bool grey_faulted_ = false;
    Canvas canvas_;
    std::vector<GaugeCache> gauges_;
    std::vector<Box> changed_;
    int64_t redrawn_ = 0;
    std::string error_;
};
