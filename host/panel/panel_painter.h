// Draws a panel: the background colour, then every gauge at its place and
// scale, each clipped to its own rectangle. With caching on, the painter
// keeps the last picture and redraws only the parts of a gauge whose
// elements look different (a needle's angle, an icon's image, a string's
// text, a hidden bit), over the panel colour, inside the union of the old
// and new extents of those elements. Off, it draws everything each time;
// both give the same pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"
#include "geometry_types.h"

class Panel;
class Gauge;
class Failures;

// What decides an element's pixels, apart from its static records.
struct ElementLook {
    uint32_t flags = 0;   // image_flags, the hidden bit among them
    int image = 0;        // icon
    double angle = 0.0;   // needle
    bool blank = false;   // string under a text-blank failure
    std::string text;     // string
    bool hidden() const;
    bool operator==(const ElementLook&) const = default;
};

std::vector<ElementLook> looks_of(const Gauge& gauge, const Failures& failures);
// The background pixels an element can touch when it looks as given.
Box extent_of(const Gauge& gauge, int element, const ElementLook& look);
void merge_overlapping(std::vector<Box>& boxes);

class PanelPainter {
public:
    explicit PanelPainter(bool cached = true) : cached_(cached) {}

    // Brings the picture up to date; nullptr with error() set on a fault.
    const Canvas* paint(Panel& panel);
    // Forget the picture: the next paint draws everything.
    void invalidate() { gauges_.clear(); }

    bool cached() const { return cached_; }
    const std::string& error() const { return error_; }
    // Panel pixels redrawn by the last paint.
    long redrawn() const { return redrawn_; }

private:
    struct GaugeCache {
        bool valid = false;
        std::vector<ElementLook> looks;
        // The extents of those looks where found: a moving needle's extent
        // is then found once, as it comes, not again as it goes.
        std::vector<Box> extents;
        std::vector<bool> known;
        Canvas composite;  // background pixels, kept for scaled gauges
    };
    // Redraws one box of a gauge's background pixels: into the panel at
    // 1:1, into the gauge's composite when it is scaled.
    bool redraw(Panel& panel, int index, Box box);

    bool cached_;
    Canvas canvas_;
    Canvas part_;  // the box being redrawn
    std::vector<GaugeCache> gauges_;
    long redrawn_ = 0;
    std::string error_;
};
