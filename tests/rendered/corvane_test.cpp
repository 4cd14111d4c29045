// The fuel flow gauge driven by the real host: its needle on each
// calibration entry and slew-limited, its hidden root, its keyed face.
#include <cmath>

#include "rig.h"

namespace {

// Indexes into the gauge's element list, in which 0 is the root that carries the background.
constexpr int corvane_needle = 2, corvane_face = 1;
constexpr uint32_t fuel_flow_token = 0x8A;

class CorvaneRendered : public RenderedGauge {
protected:
    CorvaneRendered() : RenderedGauge("corvane") {}
};

TEST_F(CorvaneRendered, TipPointsAtEachCalibrationEntry)
{
    // The cast holds only while this index names a needle element, so the index and the type must
    // change together.
    auto* needle = reinterpret_cast<NeedleElement*>(rig.element(corvane_needle));
    ASSERT_EQ(needle->nonlinearity_table_size, 5u);
    for (uint32_t i = 0; i < needle->nonlinearity_table_size; ++i) {
        const NonlinearityPoint& p = needle->nonlinearity_table[i];
        rig.variables.set(fuel_flow_token, p.value);
        // The needle is slew-limited, so a tip measured before it settles would still be on its
        // way to the entry.
        ASSERT_TRUE(rig.settle());
        double tip = needle_tip_direction(rig, corvane_needle);
        // The expected direction comes from the gauge's own table, so this checks the drawing
        // against those points and not against fixed angles.
        double expected = direction_to(needle->header.position, p.x, p.y);
        EXPECT_NEAR(angle_between(tip, expected), 0.0, 1.0) << "value " << p.value;
    }
}

TEST_F(CorvaneRendered, SlewLimitsTheTurnPerUpdate)
{
    ASSERT_TRUE(rig.settle());  // at rest on 0
    double before = needle_tip_direction(rig, corvane_needle);
    double angle_before = rig.gauge->state(corvane_needle).angle;
    rig.variables.set(fuel_flow_token, 1800);
    int moving = 0;
    for (int update = 0; update < 60; ++update) {
        ASSERT_TRUE(rig.frames(1));
        double now = needle_tip_direction(rig, corvane_needle);
        double step = angle_between(now, before);
        double angle = rig.gauge->state(corvane_needle).angle;
        EXPECT_LE(std::fabs(angle - angle_before), 6.0) << "update " << update;
        // The extra degree allows for reading the tip from drawn pixels; the host's own angle
        // above gets the bare limit.
        EXPECT_LE(std::fabs(step), 6.0 + 1.0) << "update " << update;
        // Counts near-full steps only: at 6 degrees an update, 247 degrees makes 41 full steps and
        // a remainder of about 1 degree, which is not counted.
        moving += std::fabs(step) > 5.0;
        before = now;
        angle_before = angle;
    }
    // The sweep from 0 to 1800 is 247 degrees: about 41 full steps.
    EXPECT_GE(moving, 38);
    EXPECT_TRUE(rig.gauge->settled());
}

TEST_F(CorvaneRendered, HiddenRootIsNotDrawnButItsChildrenAre)
{
    rig.variables.set(fuel_flow_token, 450);
    ASSERT_TRUE(rig.settle());
    const Bitmap& background = rig.gauge->state(0).images[0];
    const Bitmap& face = rig.gauge->state(corvane_face).images[0];
    // Opaque magenta as the canvas fill: a pixel that still has this colour was drawn by no
    // element.
    constexpr uint32_t marker = 0xFFFF00FF;
    ElementHeader* root = rig.element(0);
    ElementHeader* needle = rig.element(corvane_needle);
    root->image_flags |= image_flag_hidden;
    // The needle is hidden for this picture too, or its pixels would cover the face and the
    // marker.
    needle->image_flags |= image_flag_hidden;
    Canvas c = rig.picture(marker);
    needle->image_flags &= ~image_flag_hidden;
    int background_gone = 0, face_pixels = 0;
    for (int y = 0; y < face.height; ++y) {
        for (int x = 0; x < face.width; ++x) {
            if (!is_black(face.at(x, y))) {
                ++face_pixels;
                // The OR forces full alpha, so the comparison depends on colour alone.
                EXPECT_EQ(c.at(x, y), face.at(x, y) | 0xFF000000u) << x << "," << y;
            } else if (!is_black(background.at(x, y))) {
                background_gone += c.at(x, y) == marker;
                EXPECT_EQ(c.at(x, y), marker) << x << "," << y;
            }
        }
    }
    EXPECT_GT(background_gone, 1000);  // the background's pixels are not drawn
    EXPECT_GT(face_pixels, 1000);      // the face, a child, is
    // and so is the needle, the other child, still on the hidden root
    EXPECT_NEAR(angle_between(needle_tip_direction(rig, corvane_needle), direction_to({127, 127}, 159, 26)), 0, 1);
    // The checks since the flag was set are all EXPECTs, which carry on after a failure, so this
    // restore is still reached.
    root->image_flags &= ~image_flag_hidden;
}

TEST_F(CorvaneRendered, BlackIsTransparentOnlyWithBit0)
{
    ASSERT_TRUE(rig.settle());
    const Bitmap& background = rig.gauge->state(0).images[0];
    const Bitmap& face = rig.gauge->state(corvane_face).images[0];
    // Where the face is black over a coloured background, away from the needle.
    int px = -1, py = -1;
    // Both loops test px, so the search ends at the first match; if there is none, px stays -1 and
    // the assertion below stops the test before it is used as a coordinate.
    for (int y = 0; y < 60 && px < 0; ++y) {
        for (int x = 0; x < 60 && px < 0; ++x) {
            if (is_black(face.at(x, y)) && !is_black(background.at(x, y))) {
                px = x, py = y;
            }
        }
    }
    ASSERT_GE(px, 0);
    ElementHeader* e = rig.element(corvane_face);
    ASSERT_EQ(e->image_flags & image_flag_transparent, 1u);
    EXPECT_EQ(rig.picture().at(px, py), background.at(px, py) | 0xFF000000u);
    e->image_flags &= ~image_flag_transparent;
    // With the bit cleared, the face's black covers the coloured background at the same pixel; the
    // mask leaves alpha out.
    EXPECT_EQ(rig.picture().at(px, py) & 0xFFFFFF, 0u);
    e->image_flags |= image_flag_transparent;
}

}  // namespace
