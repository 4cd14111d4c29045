// The gauge's drawing: what a plot takes, and the plotted tree drawn at a
// place, scale and clip.
#include <cmath>

#include "runtime/gauge.h"
#include "drawing/text.h"

TextStyle text_style(const StringElement& s)
{
    TextStyle style;
    style.face = s.font_name;
    style.weight = static_cast<int>(s.font_weight);
    style.charset = static_cast<int>(s.font_charset);
    style.fore = s.fore_color;
    style.back = s.back_color;
    style.flags = s.draw_text_flags;
    style.char_count = s.char_count;
    return style;
}

int Gauge::icon_image(int index) const
{
    const ElementState& st = states_[index];
    const int last = static_cast<int>(st.images.size()) - 1;
    if (last <= 0 || std::isnan(st.value) || failures_.acts(st.failures, failure_action_lamp_dark)) {
        return 0;
    }
    return st.value <= 0 ? 0 : st.value >= last ? last : static_cast<int>(std::lround(st.value));
}

void Gauge::plot_now()
{
    ++plots_;
    plotted_.resize(layout_.elements.size());
    for (size_t i = 0; i < layout_.elements.size(); ++i) {
        const ElementHeader* e = layout_.elements[i].record;
        const ElementState& st = states_[i];
        ElementLook& look = plotted_[i];
        look.flags = e->image_flags;
        switch (e->element_type) {
        case element_kind_icon:
            look.image = icon_image(static_cast<int>(i));
            break;
        case element_kind_needle:
            look.angle = st.angle;
            break;
        case element_kind_text:
            look.blank = failures_.acts(st.failures, failure_action_text_blank);
            if (look.blank) {
                look.text.clear();
            } else {
                look.text = st.shown_text;
            }
            break;
        default:
            break;
        }
    }
}

PixelSize Gauge::scaled_size(double scale) const
{
    const PixelSize s = size();
    return {static_cast<int>(std::lround(s.cx * scale)), static_cast<int>(std::lround(s.cy * scale))};
}

const ScaledImage& Gauge::art(int index, int image, bool keyed, double scale)
{
    ElementState& st = states_[index];
    if (st.art_scale != scale || st.art_keyed != keyed || st.art.size() != st.images.size()) {
        st.art_scale = scale, st.art_keyed = keyed;
        st.art.assign(st.images.size(), ScaledImage{});
        st.art_made.assign(st.images.size(), false);
    }
    if (!st.art_made[image]) {
        const ElementHeader* e = layout_.elements[index].record;
        st.art[image] = scale_image(st.images[image], keyed, e->position.x, e->position.y, scale);
        st.art_made[image] = true;
    }
    return st.art[image];
}

Box Gauge::extent(int index, const ElementLook& look, double scale)
{
    const ElementHeader* e = layout_.elements[index].record;
    ElementState& st = states_[index];
    const int x = e->position.x, y = e->position.y;
    switch (e->element_type) {
    case element_kind_text: {
        auto* s = reinterpret_cast<const StringElement*>(e);
        return scaled_box(x, y, s->box_size.cx, s->box_size.cy, scale);
    }
    case element_kind_needle: {
        if (st.images.empty()) return {};
        prepare_needle(st.needle, st.images[0], (look.flags & image_flag_transparent) != 0);
        return rotated_bounds(st.needle, (x + 0.5) * scale, (y + 0.5) * scale, e->ofs.x + 0.5, e->ofs.y + 0.5,
                              look.angle, scale);
    }
    default: {
        // Static image or icon: the largest of its pictures.
        Box box;
        for (const Bitmap& b : st.images) box.add(scaled_box(x, y, b.width, b.height, scale));
        return box;
    }
    }
}

bool Gauge::draw_text_box(int index, const ElementLook& look, double scale, int x, int y, Canvas& canvas,
                          const Box& clip)
{
    const ElementHeader* e = layout_.elements[index].record;
    ElementState& st = states_[index];
    auto* s = reinterpret_cast<const StringElement*>(e);
    const Box box = scaled_box(e->position.x, e->position.y, s->box_size.cx, s->box_size.cy, scale);
    const int w = box.x1 - box.x0, h = box.y1 - box.y0;
    if (w <= 0 || h <= 0) return true;
    if (!st.box_ready || st.box_text != look.text || st.box.width != w || st.box.height != h) {
        const TextStyle style = text_style(*s);
        st.box = Canvas(w, h);
        std::string error;
        if (!draw_text(st.box, 0, 0, w, h, look.text, style, error)) {
            fail(module_.name() + ": " + layout_.elements[index].label + ": " + error);
            return false;
        }
        st.box_text = look.text;
        st.box_ready = true;
    }
    const Box area = box.moved(x, y).meet(clip);
    for (int j = area.y0; j < area.y1; ++j) {
        const uint32_t* row = &st.box.pixels[static_cast<size_t>(j - y - box.y0) * w] - (x + box.x0);
        uint32_t* out = &canvas.pixels[static_cast<size_t>(j) * canvas.width];
        for (int i = area.x0; i < area.x1; ++i) out[i] = row[i] | 0xFF000000u;
    }
    return true;
}

bool Gauge::draw(Canvas& canvas, int x, int y, double scale, const Box* clip)
{
    if (!elements_installed_ || states_.empty() || states_[0].images.empty() || !(scale > 0)) {
        return false;
    }
    const PixelSize whole = scaled_size(scale);
    Box area = Box{x, y, x + whole.cx, y + whole.cy}.clipped(canvas.width, canvas.height);
    if (clip) area = area.meet(*clip);
    if (area.empty() || plotted_.size() != layout_.elements.size()) {
        return true;
    }
    for (size_t i = 0; i < layout_.elements.size(); ++i) {
        const ElementHeader* e = layout_.elements[i].record;
        const ElementLook& look = plotted_[i];
        ElementState& st = states_[i];
        const int index = static_cast<int>(i);
        // Hidden hides the element itself; its children are drawn on their own flags.
        if (look.hidden()) {
            continue;
        }
        const bool keyed = (look.flags & image_flag_transparent) != 0;
        switch (e->element_type) {
        case element_kind_fixed_image:
            draw_image(canvas, art(index, 0, keyed, scale), x, y, area);
            break;
        case element_kind_icon:
            if (!st.images[look.image].pixels.empty()) {
                draw_image(canvas, art(index, look.image, keyed, scale), x, y, area);
            }
            break;
        case element_kind_needle:
            prepare_needle(st.needle, st.images[0], keyed);
            draw_rotated(canvas, st.needle, x + (e->position.x + 0.5) * scale, y + (e->position.y + 0.5) * scale,
                         e->ofs.x + 0.5, e->ofs.y + 0.5, look.angle, scale, &area);
            break;
        case element_kind_text:
            if (!draw_text_box(index, look, scale, x, y, canvas, area)) {
                return false;
            }
            break;
        }
    }
    return true;
}
