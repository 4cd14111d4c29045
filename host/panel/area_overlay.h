// Mouse areas drawn over a picture, so a designer sees where a click lands:
// an outline per area (event areas in one colour, function areas in
// another) with a small label.
#pragma once

#include <string>
#include <vector>

#include "drawing/canvas.h"
#include "panel/panel.h"
#include "panel/panel_uses.h"

struct OverlayBox {
    Box box;            // picture pixels
    bool function = false;
    std::string label;  // the area's name, else the event's, else "function"
    std::string what;   // for the legend: "gauge02 area 4 (hdg_button): event ap_heading (0x10106)"
};

// The areas of one gauge drawn at (x, y) and scale, in picture pixels: a
// picture pixel belongs to an area when a click on it lands in the area.
// `gauge` is the gauge's name in its module, `key` its panel key (or "").
std::vector<OverlayBox> area_boxes(const GaugeUses& uses, const std::string& gauge, const std::string& key, int x,
                                   int y, double scale);
std::vector<OverlayBox> area_boxes(const Panel& panel, const PanelUses& uses);

// Each area outlined on its first and last pixels, nothing else.
bool draw_areas(Canvas& canvas, const std::vector<OverlayBox>& boxes, std::string& error);
// Each area's number in the list (from 1) in a tag just left of it: a name
// would not fit a button, and over it would hide its lettering. False with
// error set if the tags cannot be drawn.
bool draw_area_tags(Canvas& canvas, const std::vector<OverlayBox>& boxes, std::string& error);
// The picture with a legend below it, a line per area: its number, name and
// what a click does, in a font read at 1:1.
bool add_area_legend(Canvas& canvas, const std::vector<OverlayBox>& boxes, std::string& error);
