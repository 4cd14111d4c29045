// What drawing one element keeps between frames, at the scale last asked
// for: each image resampled once, on first use, a needle's image made
// ready for turning, and the text box as GDI drew it last at that size,
// redrawn only when the text changes.
#pragma once

#include <string>
#include <vector>

#include "drawing/canvas.h"
#include "drawing/scaled_image.h"
#include "runtime/element_state.h"

struct ElementArt {
    NeedleTexture needle;
    double scale = 0.0;
    bool keyed = false;
    std::vector<ScaledImage> images;
    std::vector<bool> made;
    bool box_ready = false;
    std::string box_text;
    Canvas box;
};

// Image `image` of the element at `scale`, black keyed out or not, made on
// first use at that scale and kept.
const ScaledImage& scaled_art(ElementArt& art, const ElementState& state, const ElementHeader& record, int image,
                              bool keyed, double scale);
