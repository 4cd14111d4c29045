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
    std::string label;  // the event's name, or "function"
};

// The areas of one gauge drawn at (x, y) and scale, in picture pixels: a
// picture pixel belongs to an area when a click on it lands in the area.
std::vector<OverlayBox> area_boxes(const GaugeUses& uses, int x, int y, double scale);
std::vector<OverlayBox> area_boxes(const Panel& panel, const PanelUses& uses);

// False with error set if the labels cannot be drawn.
bool draw_areas(Canvas& canvas, const std::vector<OverlayBox>& boxes, std::string& error);
