/*
 * Brings a rig's gauge into a state, draws it, and reduces the pictures to angles, points and
 * colours a test can compare. settle_and_draw and frame_and_draw both end in draw_after, so a
 * failed run and a failed draw reach the test as one assertion result. A needle is measured in two
 * pictures, one as drawn and one from picture_hiding; needle_direction works on their difference
 * and within_a_degree judges the angle. Clicks use the same rig, and sent_only judges the key
 * events they leave behind.
 */
#include "rig.h"

#include "panel/vocabulary.h"

#include <cmath>

namespace {

// The canvas is sized first: a test reading pixels after a failure reads black.
::testing::AssertionResult draw_after(::testing::AssertionResult ran, Rig& rig, Canvas& canvas)
{
    canvas = Canvas(rig.gauge->size().cx, rig.gauge->size().cy);
    if (!ran) {
        return ran;
    }
    if (!rig.gauge->draw(canvas, 0, 0)) {
        return ::testing::AssertionFailure() << "nothing drawn: " << rig.gauge->error();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult settle_and_draw(Rig& rig, Canvas& canvas, int most)
{
    return draw_after(rig.settle(most, 2), rig, canvas);
}

::testing::AssertionResult frame_and_draw(Rig& rig, Canvas& canvas)
{
    return draw_after(rig.frames(1), rig, canvas);
}

Canvas picture_hiding(Rig& rig, int element)
{
    ElementHeader* e = rig.element(element);
    // The whole flag word is saved and put back, so an element that was hidden to begin with is
    // still hidden afterwards.
    const uint32_t flags = e->image_flags;
    e->image_flags = flags | image_flag_hidden;
    Canvas canvas = rig.picture();
    e->image_flags = flags;
    return canvas;
}

NeedleReading needle_direction(const Canvas& with, const Canvas& without, PixelPoint pivot, double inner, double outer)
{
    const double px = pivot.x + 0.5, py = pivot.y + 0.5;
    double sx = 0, sy = 0;
    NeedleReading r;
    for (int y = 0; y < with.height; ++y) {
        for (int x = 0; x < with.width; ++x) {
            // Whatever both pictures share cancels out here, so they must come from the same gauge
            // state. The loop takes its bounds from `with`; `without` has to be as large.
            if (with.at(x, y) == without.at(x, y)) {
                continue;
            }
            const double dx = x + 0.5 - px, dy = y + 0.5 - py;
            const double d = std::hypot(dx, dy);
            if (d < inner || d > outer) {
                continue;
            }
            // Unit vectors are summed instead of angles averaged: pixels at 179 and -179 degrees
            // give 180, not 0. An `inner` above 0 keeps the pivot pixel, where d is 0, out of the
            // division.
            sx += dx / d;
            sy += dy / d;
            ++r.pixels;
        }
    }
    // Canvas y grows downward, so a needle pointing straight down reads 90. With no pixel counted
    // both sums are 0 and the angle is 0 as well; `pixels` tells that apart from 3 o'clock.
    r.degrees = std::atan2(sy, sx) * 180 / 3.14159265358979323846;
    return r;
}

::testing::AssertionResult within_a_degree(double measured, double wanted)
{
    const double off = angle_between(measured, wanted);
    if (std::abs(off) <= 1.0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "needle at " << measured << " degrees, " << off << " from " << wanted;
}

std::vector<PixelPoint> along_ray(PixelPoint pivot, PixelPoint mark, double first, double step, int count)
{
    const double px = pivot.x + 0.5, py = pivot.y + 0.5;
    const double dx = mark.x + 0.5 - px, dy = mark.y + 0.5 - py;
    std::vector<PixelPoint> points;
    double t = first;
    for (int i = 0; i < count; ++i, t += step) {
        // floor and not the bare cast, which rounds toward zero: -0.3 must land in pixel -1, not
        // 0.
        points.push_back({static_cast<int>(std::floor(px + t * dx)), static_cast<int>(std::floor(py + t * dy))});
    }
    return points;
}

::testing::AssertionResult read_bitmaps(const std::string& module,
                                        std::initializer_list<std::pair<uint32_t, BitmapResource*>> wanted)
{
    const LoadedModule file(module);
    if (!file.loaded()) {
        return ::testing::AssertionFailure() << module_path(module) << " does not load";
    }
    for (auto [id, bitmap] : wanted) {
        *bitmap = bitmap_resource(file.handle(), id);
    }
    return ::testing::AssertionSuccess();
}

bool bright(uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) > 180 && ((pixel >> 8) & 0xFF) > 180 && (pixel & 0xFF) > 180;
}

uint32_t rgb_of(RGBQUAD c)
{
    return (uint32_t(c.rgbRed) << 16) | (uint32_t(c.rgbGreen) << 8) | c.rgbBlue;
}

::testing::AssertionResult click(Rig& rig, int x, int y, int* area)
{
    rig.variables.clear_key_events();
    if (!rig.gauge->click(x, y, area)) {
        return ::testing::AssertionFailure() << "click at " << x << "," << y << ": " << rig.gauge->error();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sent_only(const std::vector<KeyEvent>& sent, uint32_t event)
{
    const size_t wanted = event == 0 ? 0 : 1;
    if (sent.size() == wanted && (event == 0 || (sent[0].id == event && sent[0].value == 0))) {
        return ::testing::AssertionSuccess();
    }
    auto failure = ::testing::AssertionFailure() << "sent";
    for (const KeyEvent& e : sent) {
        failure << " " << describe(e) << ";";
    }
    if (sent.empty()) {
        failure << " nothing";
    }
    if (event != 0) {
        failure << " instead of " << describe({event, 0});
    }
    return failure;
}
