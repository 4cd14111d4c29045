// NAV/GPS source selector: the numbers that both the records and the art are made of.
#pragma once

#include "bitmap_list.h"  // the bitmaps, from bitmaps.list
#include "geometry_types.h"

namespace hasketon {

constexpr PixelXY switch_position = {0, 6};

// The clickable area: the switch and the left edge of both labels, full height.
constexpr PixelRect click_area = {0, 0, 37, 74};

// Where the labels are lettered on the plate.
constexpr PixelRect nav_label = {27, 2, 26, 11};
constexpr PixelRect gps_label = {27, 61, 27, 11};

}  // namespace hasketon
