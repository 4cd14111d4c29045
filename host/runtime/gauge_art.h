// A plotted gauge drawn at a place, scale and clip, and the caches that
// drawing keeps per element (element_art.h). What differs by kind is the
// kinds' table's (element_kinds.h).
#pragma once

#include <string>
#include <vector>

#include "drawing/canvas.h"
#include "runtime/element_art.h"
#include "runtime/element_state.h"
#include "runtime/loader.h"

class GaugeArt {
public:
    explicit GaugeArt(const GaugeLayout& layout) : layout_(layout), art_(layout.elements.size()) {}

    // Draws `looks` over `states`, parents before children, with the
    // background's corner at (x, y), within `area`. False with `error`
    // ("element 3 (string): ...") if the platform fails.
    bool draw(const std::vector<ElementState>& states, const std::vector<ElementLook>& looks, Canvas& canvas, int x,
              int y, double scale, const Box& area, std::string& error);
    // The pixels, relative to the background's corner, that element
    // `index` drawn with `look` at `scale` can change.
    Box extent(const ElementState& state, int index, const ElementLook& look, double scale);
    // Forgets every cache: the states they were made from are gone.
    void clear();

private:
    const GaugeLayout& layout_;
    std::vector<ElementArt> art_;
};
