/*
 * Replaces each pixel of the clipped box, in place, with an opaque grey.
 */
#include "drawing/grey_out.h"

void grey_out(Canvas& canvas, const Box& box)
{
    const Box b = box.clipped(canvas.width, canvas.height);
    for (int y = b.y0; y < b.y1; ++y) {
        uint32_t* row = &canvas.at(0, y);
        for (int x = b.x0; x < b.x1; ++x) {
            const uint32_t p = row[x];
            const uint32_t l = (((p >> 16) & 0xFF) * 77 + ((p >> 8) & 0xFF) * 150 + (p & 0xFF) * 29) >> 8;
            // Black becomes 64 and white 64 + 255 / 3 = 149.
            const uint32_t g = 64 + l / 3;
            row[x] = 0xFF000000u | (g << 16) | (g << 8) | g;
        }
    }
}
