/*
 * Draws a plotted gauge by handing each visible element, in layout order, to its kind's draw along
 * with its cache from art_. States, looks and caches are matched to elements by index alone, so
 * the caller must pass vectors as long as layout_.elements.
 */
#include "runtime/gauge_art.h"

#include "runtime/element_kinds.h"

bool GaugeArt::draw(const std::vector<ElementState>& states, const std::vector<ElementLook>& looks, Canvas& canvas,
                    int x, int y, double scale, const Box& area, std::string& error)
{
    for (size_t i = 0; i < layout_.elements.size(); ++i) {
        const ElementInfo& info = layout_.elements[i];
        const ElementLook& look = looks[i];
        // Hidden hides the element itself; its children are drawn on their own flags.
        if (look.hidden()) {
            continue;
        }
        const ElementDrawing d{*info.record, states[i], art_[i], look, scale};
        if (!element_kind(info.type)->draw(d, canvas, x, y, area, error)) {
            // The first failure stops the walk; elements already drawn stay on the canvas.
            error = info.label + ": " + error;
            return false;
        }
    }
    return true;
}

Box GaugeArt::extent(const ElementState& state, int index, const ElementLook& look, double scale)
{
    const ElementInfo& info = layout_.elements[index];
    return element_kind(info.type)->extent({*info.record, state, art_[index], look, scale});
}

void GaugeArt::clear()
{
    // Refilled with blank entries, not emptied, because draw() and extent() index it by element.
    art_.assign(layout_.elements.size(), ElementArt{});
}
