// NAV/GPS source selector: the numbers that both the records and the art are made of.
#pragma once

#include "geometry_types.h"

namespace hasketon {

constexpr BitmapSpec plate = {0x1000, 55, 74};
// Image k of the switch icon is resource switch_down.id + 3k.
constexpr BitmapSpec switch_down = {0x1500, 25, 60};  // image 0, GPS
constexpr BitmapSpec switch_up = {0x1503, 25, 60};    // image 1, NAV

constexpr PixelXY switch_position = {0, 6};

// The clickable area: the switch and the left edge of both labels, full height.
constexpr PixelRect click_area = {0, 0, 37, 74};

// Where the labels are lettered on the plate.
constexpr PixelRect nav_label = {27, 2, 26, 11};
constexpr PixelRect gps_label = {27, 61, 27, 11};

}  // namespace hasketon
