// String elements through GDI: the record's face, weight and charset, sized
// so that char_count characters fit the box, drawn with the record's flags
// into a DIB section and copied onto the canvas.
#pragma once

#include <cstdint>
#include <string>

#include "drawing/canvas.h"

struct TextStyle {
    std::string face;
    int weight = 400;
    int charset = 1;
    uint32_t fore = 0xFFFFFF;  // COLORREF 0x00BBGGRR
    uint32_t back = 0;
    uint32_t flags = 0x25;     // DrawText flags
    uint32_t char_count = 1;
};

// Draws the box (x, y, w, h) on the canvas: back colour, then the text.
// False with error set if GDI refuses.
bool draw_text(Canvas& canvas, int x, int y, int w, int h, const std::string& text, const TextStyle& style,
               std::string& error);

// The face GDI actually used for the last font made for this style, and its
// height in pixels (for tests and inspect).
std::string chosen_face(const TextStyle& style, int w, int h, int* height = nullptr, bool* fixed_pitch = nullptr);

// Forgets the drawn boxes kept for texts that come back (at most 1024 of
// them, whatever their size), so that memory can be measured without them.
void clear_text_cache();

// Boxes GDI has drawn so far (texts not taken from the cache).
long text_boxes_drawn();
