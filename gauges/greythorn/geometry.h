// Flaps position indicator: the numbers that both the records and the art are made of.
#pragma once

#include "bitmap_list.h"  // the bitmaps, from bitmaps.list
#include "geometry_types.h"

namespace greythorn {

// The dial image sits on the face so that both centres fall on the pivot.
constexpr PixelXY dial_position = {21, 21};
constexpr PixelXY pivot = {151, 151};
constexpr PixelXY needle_ofs = {14, 14};
constexpr PixelXY aux_point = {133, 30};

constexpr double flap_full = 16383.0;

// Each point is the face pixel where the mark for its value is drawn.
constexpr CalibrationPoint calibration[] = {
    {222, 56, 0.0},
    {268, 135, 4095.0},
    {248, 222, 8190.0},
    {177, 268, 12285.0},
    {89, 255, flap_full},
};

// Radius of the face circle inside the bezel; outside it the dial image is black.
constexpr int face_radius = 130;

}  // namespace greythorn
