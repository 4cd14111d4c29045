/*
 * Turns the mouse areas of gauges into boxes in picture pixels and draws them on a canvas as
 * outlines, numbered tags or a legend below the picture. The boxes are built first, for one gauge
 * at a given place and scale or for a whole panel, and the same vector is then handed to the
 * drawing functions. Tags and legend number an area by its index in that vector plus one, so the
 * vector must not be reordered between the two calls.
 */
#include "panel/area_overlay.h"

#include <algorithm>
#include <cmath>

#include "base/printed.h"
#include "drawing/text.h"
#include "panel/vocabulary.h"

namespace {

constexpr uint32_t event_colour = 0xFFFF40FFu;     // magenta
constexpr uint32_t function_colour = 0xFF40FFFFu;  // cyan

// The first picture pixel whose click lands at or after background pixel b:
// a click at p goes to floor((p - origin + 0.5) / scale).
int first_pixel(int origin, int b, double scale)
{
    // Solving the click formula for p gives p >= origin + b * scale - 0.5, hence the ceil. With
    // origin 100, b 3 and scale 0.5 the result is 101: a click there goes to floor(1.5 / 0.5) = 3,
    // while one at 100 goes to 1.
    return static_cast<int>(std::ceil(origin + b * scale - 0.5));
}

void outline(Canvas& c, const Box& b, uint32_t colour)
{
    // Clipping comes first so that the writes below stay inside the canvas. A box cut by the
    // picture's edge gets its line along that edge. x1 and y1 are exclusive, hence the - 1 below.
    const Box k = b.clipped(c.width, c.height);
    if (k.empty()) return;
    for (int x = k.x0; x < k.x1; ++x) {
        c.at(x, k.y0) = colour;
        c.at(x, k.y1 - 1) = colour;
    }
    for (int y = k.y0; y < k.y1; ++y) {
        c.at(k.x0, y) = colour;
        c.at(k.x1 - 1, y) = colour;
    }
}

}  // namespace

std::vector<OverlayBox> area_boxes(const GaugeUses& uses, const std::string& gauge, const std::string& key, int x,
                                   int y, double scale)
{
    std::vector<OverlayBox> boxes;
    for (const AreaUse& a : uses.areas) {
        OverlayBox o;
        // The far edge is the first pixel of the background pixel just past the area, so areas
        // that touch in the bitmap touch here without sharing a pixel. At a small scale a box can
        // come out empty: no click lands in that area.
        o.box = {first_pixel(x, a.box.x, scale), first_pixel(y, a.box.y, scale),
                 first_pixel(x, a.box.x + a.box.width, scale), first_pixel(y, a.box.y + a.box.height, scale)};
        o.function = a.function;
        const EventName* e = a.event ? event_of(a.event) : nullptr;
        const AreaName* named = area_name_of(gauge, a.record);
        // A function area without a name is labelled "function" even if it also carries an event;
        // an event without a known name shows its number in hex.
        o.label = named ? named->name : a.function ? "function" : e ? e->name : hex(a.event);
        std::string does;
        if (!a.function) {
            does = "event " + describe_event(a.event);
        } else {
            // What it sends is known only where the areas were probed.
            for (uint32_t sent : a.sent) does += (does.empty() ? "" : ", ") + describe_event(sent);
            does = "mouse function" + (does.empty() ? std::string() : ", sends " + does);
        }
        o.what = (key.empty() ? std::string() : key + " ") + "area " + std::to_string(a.record) + ": " + does;
        boxes.push_back(o);
    }
    return boxes;
}

std::vector<OverlayBox> area_boxes(const Panel& panel, const PanelUses& uses)
{
    std::vector<OverlayBox> boxes;
    // Both lists are in panel order and matched by index; the shorter one ends the loop.
    for (size_t i = 0; i < panel.gauges().size() && i < uses.gauges.size(); ++i) {
        const PanelGauge& g = panel.gauges()[i];
        std::vector<OverlayBox> more = area_boxes(uses.gauges[i], g.gauge->name(), g.line.key, g.x, g.y, g.scale);
        // Clicks past the gauge's last pixel do not reach it.
        for (OverlayBox& o : more) {
            o.box.x1 = std::min(o.box.x1, g.x + g.width);
            o.box.y1 = std::min(o.box.y1, g.y + g.height);
        }
        boxes.insert(boxes.end(), more.begin(), more.end());
    }
    return boxes;
}

namespace {

TextStyle label_style(uint32_t colour, size_t chars, uint32_t flags)
{
    TextStyle style;
    style.face = "Arial";
    style.weight = 700;
    // Swaps the red and blue bytes and drops alpha: 0xFF40FFFF becomes 0x00FFFF40.
    style.fore = (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);  // 0x00BBGGRR
    style.back = 0x202020;
    style.flags = flags;
    style.char_count = static_cast<uint32_t>(std::max<size_t>(chars, 1));
    return style;
}

// Legible at 1:1: about 11 pixels a character's height, 7 its width.
constexpr int tag_height = 13;
// An estimate: no text is measured, and the widths of tags, legend lines and the legend's canvas
// all rest on it.
constexpr int char_width = 7;
constexpr int legend_line = 16;

}  // namespace

bool draw_areas(Canvas& canvas, const std::vector<OverlayBox>& boxes, std::string& error)
{
    (void)error;
    for (const OverlayBox& o : boxes) outline(canvas, o.box, o.function ? function_colour : event_colour);
    return true;
}

bool draw_area_tags(Canvas& canvas, const std::vector<OverlayBox>& boxes, std::string& error)
{
    for (size_t i = 0; i < boxes.size(); ++i) {
        const OverlayBox& o = boxes[i];
        // An empty box is skipped but still uses up its number, so the tags agree with the legend.
        if (o.box.empty()) continue;
        const uint32_t colour = o.function ? function_colour : event_colour;
        const std::string number = std::to_string(i + 1);
        // Number 12 gets a tag 2 * 7 + 3 = 17 pixels wide.
        const int w = static_cast<int>(number.size()) * char_width + 3;
        // The tag stands just left of the area, where no lettering of the
        // area is; inside its corner only at the picture's left edge.
        const int left = o.box.x0 >= w ? o.box.x0 - w : o.box.x0;
        const Box tag = Box{left, o.box.y0, left + w, o.box.y0 + tag_height}.clipped(canvas.width, canvas.height);
        // A tag that the picture's edge would cut is left out whole; the legend still lists its
        // area.
        if (tag.x1 - tag.x0 < w || tag.y1 - tag.y0 < tag_height) continue;
        if (!draw_text(canvas, tag.x0, tag.y0, w, tag_height, number, label_style(colour, number.size(), 0x25), error)) {
            return false;
        }
    }
    return true;
}

bool add_area_legend(Canvas& canvas, const std::vector<OverlayBox>& boxes, std::string& error)
{
    if (boxes.empty()) return true;
    std::vector<std::string> lines;
    size_t longest = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        lines.push_back(std::to_string(i + 1) + "  " + boxes[i].label + "  " + boxes[i].what);
        longest = std::max(longest, lines.back().size());
    }
    // Never narrower than the picture; the 16 leaves 8 pixels on either side of the longest line.
    const int width = std::max(canvas.width, static_cast<int>(longest) * char_width + 16);
    // Three areas add 8 + 3 * 16 = 56 pixels.
    const int height = canvas.height + 8 + static_cast<int>(lines.size()) * legend_line;
    Canvas with(width, height, 0xFF202020u);
    for (int y = 0; y < canvas.height; ++y) {
        // Copied row by row, since the new canvas may be wider than the old one.
        std::copy_n(&canvas.pixels[static_cast<size_t>(y) * canvas.width], canvas.width,
                    &with.pixels[static_cast<size_t>(y) * width]);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const uint32_t colour = boxes[i].function ? function_colour : event_colour;
        const int w = static_cast<int>(lines[i].size()) * char_width;
        if (!draw_text(with, 8, canvas.height + 4 + static_cast<int>(i) * legend_line, w, legend_line - 2, lines[i],
                       label_style(colour, lines[i].size(), 0x24), error)) {
            return false;
        }
    }
    // The caller's canvas is replaced only once every line is drawn, so a failure above leaves the
    // picture as it was.
    canvas = std::move(with);
    return true;
}
