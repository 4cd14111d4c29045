/*
 * Measures how far two pictures differ over the area they share from the top left corner,
 * optionally painting the result, and copies parts out of a canvas. A size mismatch is recorded
 * without stopping the comparison.
 */
#include "drawing/picture_compare.h"

#include <algorithm>
#include <cstdlib>

namespace {

int channel(uint32_t p, int shift)
{
    return static_cast<int>((p >> shift) & 0xFF);
}

}  // namespace

PictureDifference compare_pictures(const Canvas& picture, const Canvas& reference, int within, Canvas* difference)
{
    PictureDifference d;
    d.same_size = picture.width == reference.width && picture.height == reference.height;
    const int w = std::max(picture.width, reference.width), h = std::max(picture.height, reference.height);
    // Magenta goes everywhere first; the loop overwrites just the shared area.
    if (difference) *difference = Canvas(w, h, 0xFFFF00FFu);
    for (int y = 0; y < std::min(picture.height, reference.height); ++y) {
        for (int x = 0; x < std::min(picture.width, reference.width); ++x) {
            const uint32_t p = picture.at(x, y), r = reference.at(x, y);
            int most = 0;
            // The pixel counts by its worst channel; alpha is not compared.
            for (int shift : {16, 8, 0}) most = std::max(most, std::abs(channel(p, shift) - channel(r, shift)));
            d.largest = std::max(d.largest, most);
            const bool off = most > within;
            d.differing += off;
            if (!difference) continue;
            if (off) {
                // Starting at 96 keeps a difference of 1 visible (red 97); from 159 up it is full
                // red.
                difference->at(x, y) = 0xFF000000u | uint32_t(std::min(255, 96 + most)) << 16;
            } else {
                // White gives 765 / 9 + 32 = 117, black 32.
                const uint32_t grey = (channel(r, 16) + channel(r, 8) + channel(r, 0)) / 9 + 32;
                difference->at(x, y) = 0xFF000000u | grey << 16 | grey << 8 | grey;
            }
        }
    }
    return d;
}

Canvas cut_out(const Canvas& canvas, const Box& box)
{
    const Box b = box.clipped(canvas.width, canvas.height);
    // A box wholly outside gives an empty canvas.
    if (b.empty()) return Canvas();
    Canvas out(b.x1 - b.x0, b.y1 - b.y0);
    for (int y = b.y0; y < b.y1; ++y) {
        std::copy_n(canvas.pixels.begin() + static_cast<long>(y) * canvas.width + b.x0, out.width,
                    out.pixels.begin() + static_cast<long>(y - b.y0) * out.width);
    }
    return out;
}
