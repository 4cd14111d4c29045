// The host's side of one element: what it shows (its bitmaps, value,
// needle angle, text buffer), and what a plot takes of that to be drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "drawing/bitmaps.h"
#include "framework/gauge_records.h"
#include "runtime/needle.h"

// What loaded_image points at. Modules read the bitmap's size at byte 4.
struct LoadedImageRecord {
    uint32_t tag;  // 'PHBM'
    PixelSize size;
    uint32_t resource_id;
};
static_assert(offsetof(LoadedImageRecord, size) == 4);

// Bytes after a string's char_count + 1 that must stay untouched.
enum : size_t { text_guard_size = 64 };
enum : char { text_guard_byte = '\xA5' };

// What decides an element's pixels apart from its static records, taken
// when the gauge plots.
struct ElementLook {
    uint32_t flags = 0;   // image_flags, the hidden bit among them
    int image = 0;        // icon
    double angle = 0.0;   // needle
    bool blank = false;   // string under a text-blank failure
    std::string text;     // string
    bool hidden() const { return (flags & image_flag_hidden) != 0; }
    bool operator==(const ElementLook&) const = default;
};

struct ElementState {
    std::vector<Bitmap> images;  // static image and needle: one; icon: switch_count
    LoadedImageRecord loaded{};
    std::vector<FailureRecord*> failures;
    double value = 0.0;          // the value shown
    Calibration calibration;
    double angle = 0.0;          // needle: current, unwrapped degrees
    double target = 0.0;
    std::vector<char> text;      // string: char_count + 1 bytes, then the guard
    unsigned guard_turns = 0;    // string callback calls, for the guard's value during each
    std::string shown_text;
};
