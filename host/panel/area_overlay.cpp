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
    return static_cast<int>(std::ceil(origin + b * scale - 0.5));
}

void outline(Canvas& c, const Box& b, uint32_t colour)
{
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

std::vector<OverlayBox> area_boxes(const GaugeUses& uses, int x, int y, double scale)
{
    std::vector<OverlayBox> boxes;
    for (const AreaUse& a : uses.areas) {
        OverlayBox o;
        o.box = {first_pixel(x, a.box.x, scale), first_pixel(y, a.box.y, scale),
                 first_pixel(x, a.box.x + a.box.width, scale), first_pixel(y, a.box.y + a.box.height, scale)};
        o.function = a.function;
        const EventName* e = a.event ? event_of(a.event) : nullptr;
        o.label = a.function ? "function" : e ? e->name : hex(a.event);
        boxes.push_back(o);
    }
    return boxes;
}

std::vector<OverlayBox> area_boxes(const Panel& panel, const PanelUses& uses)
{
    std::vector<OverlayBox> boxes;
    for (size_t i = 0; i < panel.gauges().size() && i < uses.gauges.size(); ++i) {
        const PanelGauge& g = panel.gauges()[i];
        std::vector<OverlayBox> more = area_boxes(uses.gauges[i], g.x, g.y, g.scale);
        // Clicks past the gauge's last pixel do not reach it.
        for (OverlayBox& o : more) {
            o.box.x1 = std::min(o.box.x1, g.x + g.width);
            o.box.y1 = std::min(o.box.y1, g.y + g.height);
        }
        boxes.insert(boxes.end(), more.begin(), more.end());
    }
    return boxes;
}

bool draw_areas(Canvas& canvas, const std::vector<OverlayBox>& boxes, std::string& error)
{
    for (const OverlayBox& o : boxes) {
        const uint32_t colour = o.function ? function_colour : event_colour;
        outline(canvas, o.box, colour);
        if (o.box.empty()) continue;
        TextStyle style;
        style.face = "Arial";
        style.fore = (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);  // 0x00BBGGRR
        style.back = 0x202020;
        style.char_count = static_cast<uint32_t>(std::max<size_t>(o.label.size(), 1));
        const int w = std::min(o.box.x1 - o.box.x0 - 2, static_cast<int>(o.label.size()) * 6 + 4);
        const int h = std::min(o.box.y1 - o.box.y0 - 2, 12);
        if (w < 8 || h < 6) continue;
        if (!draw_text(canvas, o.box.x0 + 1, o.box.y0 + 1, w, h, o.label, style, error)) return false;
    }
    return true;
}
