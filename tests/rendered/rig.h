// The gauges' own module files opened by the real host, as every rendered
// test does: settling and drawing, where a drawn needle points, what a
// click sent.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "../host/gauge_rig.h"
#include "module_harness.h"

// One installed gauge per test, killed at the end unless the test did.
class RenderedGauge : public ::testing::Test {
protected:
    explicit RenderedGauge(const char* module) : module_(module) {}
    void SetUp() override { ASSERT_TRUE(rig.start(module_path(module_))); }
    void TearDown() override
    {
        if (rig.gauge && rig.gauge->stage() == GaugeStage::installed) {
            EXPECT_TRUE(rig.gauge->kill()) << rig.gauge->error();
        }
    }

    Rig rig;

private:
    const char* module_;
};

// Frames until every needle has slewed to its value (two at least, `most`
// at the most), then one picture at scale 1.
::testing::AssertionResult settle_and_draw(Rig& rig, Canvas& canvas, int most);
// One frame, then the picture.
::testing::AssertionResult frame_and_draw(Rig& rig, Canvas& canvas);
// The picture with one element hidden through its bit 30.
Canvas picture_hiding(Rig& rig, int element);

// Where a needle points: the mean direction, seen from the centre of the
// pivot pixel, of the pixels that differ between a picture with the needle
// and one without, counted only from `inner` to `outer` from the pivot, clear
// of the hub and the tail.
struct NeedleReading {
    double degrees = 0;  // screen angle, clockwise from 3 o'clock, in (-180, 180]
    int pixels = 0;
};
NeedleReading needle_direction(const Canvas& with, const Canvas& without, PixelPoint pivot, double inner, double outer);

// The measured direction lies within a degree of the wanted one, the short way round.
::testing::AssertionResult within_a_degree(double measured, double wanted);

// Pixels on the line from the pivot's centre toward the centre of `mark`,
// at `count` fractions of the way: first, first + step, ...
std::vector<PixelPoint> along_ray(PixelPoint pivot, PixelPoint mark, double first, double step, int count);

// Bitmap resources by id as the module's file carries them, the module
// unloaded again after.
::testing::AssertionResult read_bitmaps(const std::string& module,
                                        std::initializer_list<std::pair<uint32_t, BitmapResource*>> wanted);

// All three channels above 180: the white of a needle or a digit.
bool bright(uint32_t pixel);
// A palette colour as canvas pixels hold it, without alpha.
uint32_t rgb_of(RGBQUAD c);

// A click at a gauge pixel, the key events before it forgotten, so that
// rig.variables.key_events() holds what this click sent.
::testing::AssertionResult click(Rig& rig, int x, int y, int* area = nullptr);
// Nothing was sent when `event` is 0; otherwise exactly that event, value 0.
::testing::AssertionResult sent_only(const std::vector<KeyEvent>& sent, uint32_t event);
