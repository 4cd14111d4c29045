// Autopilot annunciator panel: the numbers that both the records and the art
// are made of.
#pragma once

#include <stdint.h>

#include "bitmap_list.h"  // the bitmaps, from bitmaps.list
#include "geometry_types.h"

namespace elsmere {

// The dark annunciator window on the left of the face.
constexpr PixelRect window = {7, 6, 101, 147};

// Image 1 of a lamp (lit) is its dark image's id + 3.
constexpr uint32_t lit_image_step = 3;

struct Lamp {
    BitmapEntry dark;
    BitmapEntry lit;
    PixelXY position;
    const char* lines[2];  // the lit label; a second line only for the trim lamps
};

// In the order of the element tree.
constexpr Lamp lamps[] = {
    {ap_dark, ap_lit, {14, 17}, {"AP", nullptr}},
    {att_dark, att_lit, {8, 44}, {"ATT", nullptr}},
    {hdg_dark, hdg_lit, {40, 15}, {"HDG", nullptr}},
    {alt_dark, alt_lit, {8, 72}, {"ALT", nullptr}},
    {yd_dark, yd_lit, {11, 130}, {"YD", nullptr}},
    {nav_dark, nav_lit, {40, 44}, {"NAV", nullptr}},
    {apr_dark, apr_lit, {39, 72}, {"APR", nullptr}},
    {rev_dark, rev_lit, {39, 102}, {"REV", nullptr}},
    {trim_dn_dark, trim_dn_lit, {74, 9}, {"TRIM", "DN"}},
    {trim_up_dark, trim_up_lit, {74, 126}, {"TRIM", "UP"}},
};
constexpr int lamp_count = sizeof(lamps) / sizeof(lamps[0]);
enum : int { lamp_ap, lamp_att, lamp_hdg, lamp_alt, lamp_yd, lamp_nav, lamp_apr, lamp_rev, lamp_trim_dn, lamp_trim_up };

// Button areas in the order of the mouse list. The boxes are not on a strict
// grid (APR at 280 but YD at 281, REV at 332 but ALT at 334): keep them as they are.
struct ButtonArea {
    PixelRect box;
    uint32_t event_id;
};

constexpr ButtonArea button_areas[] = {
    {{125, 25, 36, 36}, 0x10100},  // ON
    {{125, 77, 36, 36}, 0x100FF},  // OFF
    {{230, 77, 36, 36}, 0x100BA},  // ATT
    {{176, 25, 36, 36}, 0x10106},  // HDG
    {{334, 77, 36, 36}, 0x10107},  // ALT
    {{281, 77, 36, 36}, 0x10101},  // YD
    {{383, 25, 36, 36}, 0x10167},  // DN
    {{383, 77, 36, 36}, 0x10166},  // UP
    {{230, 25, 36, 36}, 0x100C1},  // NAV
    {{280, 25, 36, 36}, 0x100BC},  // APR
    {{332, 25, 36, 36}, 0x100C0},  // REV
};
constexpr int button_area_count = sizeof(button_areas) / sizeof(button_areas[0]);

constexpr int no_area = -1;

// The twelve push-button faces, top row then bottom row, left to right.
struct ButtonFace {
    const char* label;
    PixelXY centre;
    int area;  // index into button_areas; TST has none
};

constexpr int button_face_size = 26;
constexpr int button_column_x[] = {143, 195, 247, 299, 351, 403};
constexpr int button_row_y[] = {42, 94};

constexpr ButtonFace button_faces[] = {
    {"ON", {button_column_x[0], button_row_y[0]}, 0},
    {"HDG", {button_column_x[1], button_row_y[0]}, 3},
    {"NAV", {button_column_x[2], button_row_y[0]}, 8},
    {"APR", {button_column_x[3], button_row_y[0]}, 9},
    {"REV", {button_column_x[4], button_row_y[0]}, 10},
    {"DN", {button_column_x[5], button_row_y[0]}, 6},
    {"OFF", {button_column_x[0], button_row_y[1]}, 1},
    {"TST", {button_column_x[1], button_row_y[1]}, no_area},
    {"ATT", {button_column_x[2], button_row_y[1]}, 2},
    {"YD", {button_column_x[3], button_row_y[1]}, 5},
    {"ALT", {button_column_x[4], button_row_y[1]}, 4},
    {"UP", {button_column_x[5], button_row_y[1]}, 7},
};
constexpr int button_face_count = sizeof(button_faces) / sizeof(button_faces[0]);

constexpr PixelRect face_square(const ButtonFace& face)
{
    return {face.centre.x - button_face_size / 2, face.centre.y - button_face_size / 2, button_face_size,
            button_face_size};
}

constexpr bool inside(const PixelRect& inner, const PixelRect& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

constexpr bool overlap(const PixelRect& a, const PixelRect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

constexpr PixelRect lamp_rect(const Lamp& lamp)
{
    return {lamp.position.x, lamp.position.y, lamp.dark.width, lamp.dark.height};
}

// A click on a face must reach its own area and no other: faces inside their
// areas, areas apart, TST's face clear of every area.
constexpr bool faces_fit_their_areas()
{
    for (const ButtonFace& face : button_faces) {
        for (int a = 0; a < button_area_count; ++a) {
            const bool own = a == face.area;
            if (own && !inside(face_square(face), button_areas[a].box)) {
                return false;
            }
            if (!own && overlap(face_square(face), button_areas[a].box)) {
                return false;
            }
        }
    }
    for (int a = 0; a < button_area_count; ++a) {
        for (int b = a + 1; b < button_area_count; ++b) {
            if (overlap(button_areas[a].box, button_areas[b].box)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(faces_fit_their_areas());

constexpr bool lamps_fit_the_window()
{
    for (int a = 0; a < lamp_count; ++a) {
        if (!inside(lamp_rect(lamps[a]), window)) {
            return false;
        }
        for (int b = a + 1; b < lamp_count; ++b) {
            if (overlap(lamp_rect(lamps[a]), lamp_rect(lamps[b]))) {
                return false;
            }
        }
    }
    return true;
}
static_assert(lamps_fit_the_window());

// The host finds a lamp's lit image by the icon rule alone.
constexpr bool lit_images_follow_dark()
{
    for (const Lamp& lamp : lamps) {
        if (lamp.lit.id != lamp.dark.id + lit_image_step || lamp.lit.width != lamp.dark.width ||
            lamp.lit.height != lamp.dark.height) {
            return false;
        }
    }
    return true;
}
static_assert(lit_images_follow_dark());

}  // namespace elsmere
