// A PNG encoder made for speed, for a run's snapshots: rows unfiltered,
// and deflate with fixed codes whose only matches are the pixel before and
// the pixel above, found without any search. Panels are mostly flat colour
// and rows that repeat, so that is most of what a full encoder would find.
#pragma once

#include <string>

#include "drawing/canvas.h"

bool write_png_fast(const std::string& path, const Canvas& canvas);
