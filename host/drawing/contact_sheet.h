// A contact sheet: snapshots shrunk into a grid, each with its caption
// underneath, and a title line on top.
#pragma once

#include <string>
#include <vector>

#include "drawing/canvas.h"

struct SheetPicture {
    Canvas canvas;
    std::string caption;
};

// Area-averaged reduction to the given width (height keeps the aspect).
Canvas shrink(const Canvas& source, int width);

// False with error set if text cannot be drawn.
bool make_contact_sheet(const std::string& title, const std::vector<SheetPicture>& pictures, Canvas& sheet,
                        std::string& error, int columns = 3, int tile_width = 440);
