// Window pixels to panel pixels at every zoom and scroll: the pixel whose
// zoomed square holds the window pixel's centre, the panel's last column
// and row in and one past them out.
#include <gtest/gtest.h>

#include "view/panel_pane.h"

namespace {

struct WindowPixel {
    double zoom;
    int scroll_x, scroll_y;
    int cx, cy;
    bool on;
    int px, py;  // when on
};

class WindowToPanel : public ::testing::TestWithParam<WindowPixel> {};

TEST_P(WindowToPanel, LandsOnThePixelUnderTheCentre)
{
    const WindowPixel& c = GetParam();
    int px = -7, py = -7;
    // The panel of the example: 900 x 520.
    const bool on = panel_pixel_at(c.cx, c.cy, c.scroll_x, c.scroll_y, c.zoom, 900, 520, px, py);
    ASSERT_EQ(on, c.on) << "window " << c.cx << "," << c.cy << " at zoom " << c.zoom << " gave " << px << "," << py;
    if (c.on) {
        EXPECT_EQ(px, c.px) << "zoom " << c.zoom;
        EXPECT_EQ(py, c.py) << "zoom " << c.zoom;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Zooms, WindowToPanel,
    ::testing::Values(
        // zoom 1: one to one; the last pixel in, one past out, either side.
        WindowPixel{1, 0, 0, 0, 0, true, 0, 0}, WindowPixel{1, 0, 0, 899, 519, true, 899, 519},
        WindowPixel{1, 0, 0, 900, 10, false}, WindowPixel{1, 0, 0, 10, 520, false},
        WindowPixel{1, 0, 0, -1, 10, false}, WindowPixel{1, 40, 30, 0, 0, true, 40, 30},
        WindowPixel{1, 40, 30, 860, 490, false},
        // zoom 0.5: a window pixel covers two panel pixels; its centre is on the second.
        WindowPixel{0.5, 0, 0, 0, 0, true, 1, 1}, WindowPixel{0.5, 0, 0, 449, 259, true, 899, 519},
        WindowPixel{0.5, 0, 0, 450, 0, false}, WindowPixel{0.5, 0, 0, 0, 260, false},
        // zoom 1.5: squares of 1.5 window pixels; window 2 is still panel 1.
        WindowPixel{1.5, 0, 0, 1, 2, true, 1, 1}, WindowPixel{1.5, 0, 0, 3, 3, true, 2, 2},
        WindowPixel{1.5, 0, 0, -1, 0, false}, WindowPixel{1.5, 100, 50, 0, 0, true, 67, 33},
        WindowPixel{1.5, 1000, 500, 349, 279, true, 899, 519}, WindowPixel{1.5, 1000, 500, 350, 279, false},
        WindowPixel{1.5, 1000, 500, 349, 280, false},
        // zoom 2.35, scrolled.
        WindowPixel{2.35, 37, 0, 0, 0, true, 15, 0}, WindowPixel{2.35, 37, 0, 2077, 1221, true, 899, 519},
        WindowPixel{2.35, 37, 0, 2078, 0, false}, WindowPixel{2.35, 0, 0, 0, 1222, false},
        WindowPixel{2.35, 1200, 900, 100, 50, true, 553, 404},
        // zoom 4, scrolled to the far corner.
        WindowPixel{4, 3000, 2000, 0, 0, true, 750, 500}, WindowPixel{4, 3000, 2000, 599, 79, true, 899, 519},
        WindowPixel{4, 3000, 2000, 600, 79, false}, WindowPixel{4, 3000, 2000, 599, 80, false},
        WindowPixel{4, 0, 0, 7, 8, true, 1, 2}));

}  // namespace
