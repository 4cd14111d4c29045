// DME indicator: the numbers that both the records and the art are made of.
#pragma once

#include "bitmap_list.h"  // the bitmaps, from bitmaps.list
#include "geometry_types.h"

namespace bellhurst {

// Top-left corners of the knob pictures; the painted knobs sit under them.
constexpr PixelXY mode_knob_position = {147, 154};
constexpr PixelXY hold_knob_position = {35, 153};
// Pivot of a knob inside its 31 x 31 picture, and on the face.
constexpr PixelXY knob_pivot = {15, 15};
constexpr PixelXY mode_knob_centre = {mode_knob_position.x + knob_pivot.x, mode_knob_position.y + knob_pivot.y};
constexpr PixelXY hold_knob_centre = {hold_knob_position.x + knob_pivot.x, hold_knob_position.y + knob_pivot.y};
constexpr double knob_radius = 13.0;

// Readout text boxes, and the black windows they sit in.
constexpr PixelRect distance_box = {71, 46, 80, 30};
constexpr PixelRect speed_time_box = {71, 108, 80, 30};
constexpr PixelRect upper_window = {57, 43, 99, 35};
constexpr PixelRect lower_window = {63, 105, 88, 35};
constexpr int distance_chars = 4;
constexpr int speed_time_chars = 3;
constexpr uint32_t readout_colour = 0x000080FF;  // COLORREF 0x00BBGGRR: orange

// Clickable areas. Row 175 between the mode and OFF areas belongs to neither.
constexpr PixelRect mode_area = {120, 150, 56, 25};
constexpr PixelRect off_area = {120, 176, 56, 12};
constexpr PixelRect hold_area = {36, 154, 30, 30};

// Label centres on the face. Each knob's pointer aims at the label of its
// position, so pictures and lettering agree.
constexpr PixelXY kts_label = {133, 156};
constexpr PixelXY min_label = {132, 169};
constexpr PixelXY off_label = {133, 182};
constexpr PixelXY hold_label = {67, 150};
constexpr PixelXY norm_label = {84, 168};
constexpr PixelXY dme_miles_label = {106, 91};

// The TEST lamp, upper right: painted only, no element or area.
constexpr PixelXY test_lamp = {184, 42};
constexpr double test_lamp_radius = 7.0;
constexpr PixelXY test_label = {184, 60};

// Screws in the bezel corners.
constexpr PixelXY screws[] = {{14, 14}, {197, 14}, {14, 192}, {197, 192}};

}  // namespace bellhurst
