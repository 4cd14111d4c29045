// A picture against a reference picture, channel by channel.
#pragma once

#include "drawing/canvas.h"

struct PictureDifference {
    bool same_size = true;
    long differing = 0;  // pixels with a channel off by more than the tolerance
    int largest = 0;     // the largest difference of a channel, 0 to 255
    bool met() const { return same_size && differing == 0; }
};

// Compares the colour channels of `picture` with `reference`; a pixel
// differs when one of its channels is off by more than `within` levels.
// With `difference`, a picture of both sizes' larger extent: each differing
// pixel red, as bright as its difference, the others the reference dimmed
// to grey, and what only one of the two covers magenta.
PictureDifference compare_pictures(const Canvas& picture, const Canvas& reference, int within,
                                   Canvas* difference = nullptr);

// The pixels of `box` (clipped to the canvas) as a canvas of their own.
Canvas cut_out(const Canvas& canvas, const Box& box);
