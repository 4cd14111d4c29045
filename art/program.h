// The main of every art_<gauge> program: art_<gauge> OUTDIR [--png]
// draws each bitmap on a fresh transparent canvas of its size and writes
// OUTDIR/<gauge>_<id in lowercase hex>.bmp (with --png also a .png preview).
// The table of drawings and main() are generated from the gauge's
// bitmaps.list; its art.cpp defines the routines the list names.
#pragma once

#include <span>

#include "canvas.h"
#include "geometry_types.h"

namespace art {

// Draws `bitmap` onto a canvas of its size.
typedef void (*DrawRoutine)(cairo_t* cr, const BitmapEntry& bitmap);

struct Drawing {
    BitmapEntry bitmap;
    DrawRoutine draw;
};

// Returns the exit code; any failure has already printed its one line.
int run(int argc, char** argv, const char* gauge, std::span<const Drawing> drawings);

}  // namespace art
