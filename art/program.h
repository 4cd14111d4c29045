// The main of every art_<gauge> program: art_<gauge> OUTDIR [--png]
// draws each bitmap on a fresh transparent canvas of its size and writes
// OUTDIR/<gauge>_<id in lowercase hex>.bmp (with --png also a .png preview).
#pragma once

#include <span>

#include "canvas.h"
#include "geometry_types.h"

namespace art {

struct Bitmap {
    BitmapSpec format;
    void (*draw)(cairo_t* cr);
};

// Returns the exit code; any failure has already printed its one line.
int run(int argc, char** argv, const char* gauge, std::span<const Bitmap> bitmaps);

}  // namespace art
