// Turning a needle and scaling a bitmap: the compositor against a plain
// bilinear reference, a picture drawn in parts against the whole, and the
// bounds it reports against the pixels it changes, at 1:1 and at scales.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "drawing/canvas.h"
#include "drawing/display_surface.h"
#include "drawing/png.h"
#include "drawing/scaled_image.h"

namespace {

constexpr uint32_t ground = 0xFF2C2F33;

// A needle: a bright, shaded bar with a black hole, a dark rim and a black
// margin (transparent when keyed); or, shaped, a round hub, a shaft three
// pixels thick and, past a gap, a tip.
Bitmap needle_bitmap(int w, int h, bool shaped)
{
    Bitmap b;
    b.width = w, b.height = h;
    b.pixels.assign(static_cast<size_t>(w) * h, 0xFF000000u);
    const int mid = h / 2, hub = std::max(1, h / 2 - 1);
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 2; x < w - 1; ++x) {
            if (shaped) {
                const bool in_hub = (x - 2 - hub) * (x - 2 - hub) + (y - mid) * (y - mid) <= hub * hub;
                const bool in_shaft = std::abs(y - mid) <= 1 && (x < w * 3 / 4 || x > w * 3 / 4 + 3);
                if (!in_hub && !in_shaft) continue;
            }
            const bool rim = y == 1 || y == h - 2 || x == 2;
            const uint32_t r = rim ? 0x40 : 0xF0, g = static_cast<uint32_t>(40 + 200 * x / w), bl = rim ? 0x30 : 0x90;
            b.pixels[static_cast<size_t>(y) * w + x] = 0xFF000000u | r << 16 | g << 8 | bl;
        }
    }
    if (w > 10 && h > 4) b.pixels[static_cast<size_t>(mid) * w + w / 2] = 0xFF000000u;
    return b;
}

// The same picture as the compositor means it, in doubles: the canvas pixel
// centre turned back into the bitmap, four texels around it weighted by
// distance, transparent and outside texels without coverage.
Canvas reference(const Canvas& under, const Bitmap& b, bool keyed, double px, double py, double ox, double oy,
                 double degrees, double scale)
{
    Canvas out = under;
    const double rad = degrees * 3.14159265358979323846 / 180.0, c = std::cos(rad), s = std::sin(rad);
    for (int j = 0; j < out.height; ++j) {
        for (int i = 0; i < out.width; ++i) {
            const double dx = (i + 0.5 - px) / scale, dy = (j + 0.5 - py) / scale;
            const double x = ox + c * dx + s * dy - 0.5, y = oy - s * dx + c * dy - 0.5;
            const double x0 = std::floor(x), y0 = std::floor(y), tx = x - x0, ty = y - y0;
            double sum[3] = {0, 0, 0}, alpha = 0;
            for (int k = 0; k < 4; ++k) {
                const int xi = static_cast<int>(x0) + (k & 1), yi = static_cast<int>(y0) + (k >> 1);
                if (xi < 0 || yi < 0 || xi >= b.width || yi >= b.height) continue;
                const uint32_t p = b.at(xi, yi);
                if (keyed && is_black(p)) continue;
                const double w = ((k & 1) ? tx : 1 - tx) * ((k >> 1) ? ty : 1 - ty);
                alpha += w;
                for (int ch = 0; ch < 3; ++ch) sum[ch] += w * double((p >> (8 * ch)) & 0xFF);
            }
            if (alpha <= 0) continue;
            uint32_t result = 0xFF000000u, below = out.at(i, j);
            for (int ch = 0; ch < 3; ++ch) {
                const double v = sum[ch] + (1 - alpha) * double((below >> (8 * ch)) & 0xFF);
                result |= static_cast<uint32_t>(std::lround(v)) << (8 * ch);
            }
            out.at(i, j) = result;
        }
    }
    return out;
}

int channel_difference(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int ch = 0; ch < 3; ++ch) d = std::max(d, std::abs(int((a >> (8 * ch)) & 0xFF) - int((b >> (8 * ch)) & 0xFF)));
    return d;
}

struct Turn {
    int w, h;         // needle bitmap
    bool shaped;
    bool keyed;
    double px, py;    // pivot on the canvas
    double ox, oy;    // pivot in the bitmap
    double degrees;
    double scale = 1.0;  // canvas pixels per bitmap pixel
};

std::string describe(const Turn& t)
{
    std::ostringstream s;
    s << t.w << "x" << t.h << (t.shaped ? " shaped" : " bar") << (t.keyed ? " keyed" : " opaque") << " about (" << t.ox << "," << t.oy << ") at ("
      << t.px << "," << t.py << "), " << t.degrees << " degrees, scale " << t.scale;
    return s.str();
}

const Turn turns[] = {
    {60, 9, false, true, 50.5, 50.5, 10.5, 4.5, 0},
    {60, 9, false, true, 50.5, 50.5, 10.5, 4.5, 90},
    {60, 9, false, true, 50.5, 50.5, 10.5, 4.5, -90},
    {60, 9, false, true, 50.5, 50.5, 10.5, 4.5, 180},
    {60, 9, false, true, 50.5, 50.5, 10.5, 4.5, 33.3},
    {60, 9, false, true, 50.5, 50.5, 10.5, 4.5, -127.9},
    {60, 9, false, true, 50.5, 50.5, 10.5, 4.5, 1000.25},  // unwrapped past a turn
    {60, 9, false, false, 50.5, 50.5, 10.5, 4.5, 61},      // black shows
    {60, 9, false, true, 47.25, 52.75, 3.2, 4.9, 12},      // pivots off the pixel centres
    {25, 25, false, true, 50.5, 50.5, 12.5, 12.5, 45},     // a knob
    {60, 9, false, true, 5.5, 95.5, 10.5, 4.5, 200},       // cut by the canvas edges
    {60, 9, false, true, -200.5, 50.5, 10.5, 4.5, 10},     // wholly off the canvas
    {40000, 5, false, true, 50.5, 50.5, 39900.5, 2.5, 20},  // too wide for 32-bit sample points
    {3, 2, false, true, 50.5, 50.5, 1.5, 1.5, 70},          // all margin: nothing opaque
    {70, 17, true, true, 50.5, 50.5, 10.5, 8.5, 0},         // hub, shaft and tip: bands of their own
    {70, 17, true, true, 50.5, 50.5, 10.5, 8.5, 90},
    {70, 17, true, true, 50.5, 50.5, 10.5, 8.5, 143.7},
    {70, 17, true, true, 48.25, 51.5, 10.5, 8.5, -21.2},
    {70, 17, true, false, 50.5, 50.5, 10.5, 8.5, 75},
    // Turned and scaled in one sampling.
    {30, 9, false, true, 50.5, 50.5, 10.5, 4.5, 33.3, 1.5},
    {30, 9, false, true, 50.75, 49.5, 10.5, 4.5, -127.9, 2.0},
    {20, 7, false, true, 50.5, 50.5, 5.5, 3.5, 90, 3.0},
    {60, 9, false, true, 50.5, 50.5, 10.5, 4.5, 12, 303.0 / 302.0},  // one pixel wider
    {24, 13, true, true, 48.25, 51.5, 6.5, 6.5, 143.7, 2.5},
    {24, 13, true, false, 50.5, 50.5, 6.5, 6.5, 75, 1.5},
    {60, 9, false, true, 50.5, 50.5, 10.5, 4.5, 20, 0.5},  // smaller
};

TEST(TurnedNeedle, MatchesTheBilinearReferenceWithinRounding)
{
    for (const Turn& t : turns) {
        SCOPED_TRACE(describe(t));
        const Bitmap b = needle_bitmap(t.w, t.h, t.shaped);
        NeedleTexture texture;
        prepare_needle(texture, b, t.keyed);
        Canvas drawn(100, 100, ground);
        draw_rotated(drawn, texture, t.px, t.py, t.ox, t.oy, t.degrees, t.scale);
        const Canvas expected =
            reference(Canvas(100, 100, ground), b, t.keyed, t.px, t.py, t.ox, t.oy, t.degrees, t.scale);
        int worst = 0, shown = 0;
        for (int j = 0; j < 100; ++j) {
            for (int i = 0; i < 100; ++i) {
                const int d = channel_difference(drawn.at(i, j), expected.at(i, j));
                EXPECT_LE(d, 2) << "pixel " << i << "," << j;
                worst = std::max(worst, d);
                shown += channel_difference(expected.at(i, j), ground) > 64;
            }
        }
        EXPECT_LE(worst, 2);
        if (t.px > 0 && t.w > 3) EXPECT_GT(shown, 20);  // the needle is there to compare
    }
}

TEST(TurnedNeedle, TransparencyChangeRemakesTheTexture)
{
    const Bitmap b = needle_bitmap(30, 7, false);
    NeedleTexture texture;
    prepare_needle(texture, b, true);
    EXPECT_EQ(texture.opaque.x0, 2);
    EXPECT_EQ(texture.opaque.y0, 1);
    prepare_needle(texture, b, false);
    EXPECT_EQ(texture.opaque.x0, 0);
    EXPECT_EQ(texture.opaque.y1, 7);
    Canvas drawn(40, 40, ground);
    draw_rotated(drawn, texture, 20.5, 20.5, 0.5, 0.5, 0);
    EXPECT_EQ(drawn.at(20, 20), 0xFF000000u);  // the black corner, now opaque
}

// The painter redraws a box of a gauge on a canvas of its own, the gauge
// shifted by the box's corner: every pixel must come out as in the whole.
TEST(TurnedNeedle, APartDrawnAloneMatchesTheWhole)
{
    struct Part {
        int x0, y0, x1, y1;
    };
    const Part parts[] = {{0, 0, 100, 100}, {37, 41, 61, 59}, {50, 0, 51, 100}, {3, 48, 97, 53}, {70, 10, 100, 90}};
    for (const Turn& t : turns) {
        SCOPED_TRACE(describe(t));
        const Bitmap b = needle_bitmap(t.w, t.h, t.shaped);
        NeedleTexture texture;
        prepare_needle(texture, b, t.keyed);
        Canvas whole(100, 100, ground);
        draw_rotated(whole, texture, t.px, t.py, t.ox, t.oy, t.degrees, t.scale);
        for (const Part& p : parts) {
            Canvas part(p.x1 - p.x0, p.y1 - p.y0, ground);
            draw_rotated(part, texture, t.px - p.x0, t.py - p.y0, t.ox, t.oy, t.degrees, t.scale);
            // The same part clipped on the whole canvas, as the painter draws.
            Canvas clipped(100, 100, ground);
            const Box clip{p.x0, p.y0, p.x1, p.y1};
            draw_rotated(clipped, texture, t.px, t.py, t.ox, t.oy, t.degrees, t.scale, &clip);
            int differ = 0, outside = 0;
            for (int j = 0; j < 100; ++j) {
                for (int i = 0; i < 100; ++i) {
                    const bool in = i >= p.x0 && i < p.x1 && j >= p.y0 && j < p.y1;
                    if (in) {
                        differ += part.at(i - p.x0, j - p.y0) != whole.at(i, j);
                        differ += clipped.at(i, j) != whole.at(i, j);
                    } else {
                        outside += clipped.at(i, j) != ground;
                    }
                }
            }
            EXPECT_EQ(differ, 0) << "part " << p.x0 << "," << p.y0 << " to " << p.x1 << "," << p.y1;
            EXPECT_EQ(outside, 0) << "clip " << p.x0 << "," << p.y0 << " to " << p.x1 << "," << p.y1;
        }
    }
}

// What the painter redraws when a needle moves: it must hold every pixel the
// needle changes, and be that needle's bounds, not the bitmap's.
TEST(TurnedNeedle, BoundsHoldEveryChangedPixelAndNoMore)
{
    for (const Turn& t : turns) {
        SCOPED_TRACE(describe(t));
        const Bitmap b = needle_bitmap(t.w, t.h, t.shaped);
        NeedleTexture texture;
        prepare_needle(texture, b, t.keyed);
        // The pivot's fraction as given, in the middle of a canvas that
        // reaches past the needle on every side.
        if (t.w > 1000) continue;  // the canvas would be huge; the reference covers it
        const int size = static_cast<int>(std::max(1.0, t.scale) * 2 * (t.w + t.h)) + 20;
        const double px = size / 2 + (t.px - std::floor(t.px)), py = size / 2 + (t.py - std::floor(t.py));
        const Box bounds = rotated_bounds(texture, px, py, t.ox, t.oy, t.degrees, t.scale);
        if (texture.opaque.empty()) {
            EXPECT_TRUE(bounds.empty());
            continue;
        }
        Canvas drawn(size, size, ground);
        draw_rotated(drawn, texture, px, py, t.ox, t.oy, t.degrees, t.scale);
        Box changed;
        for (int j = 0; j < size; ++j) {
            for (int i = 0; i < size; ++i) {
                if (drawn.at(i, j) != ground) changed.add({i, j, i + 1, j + 1});
            }
        }
        ASSERT_FALSE(changed.empty());
        EXPECT_LE(bounds.x0, changed.x0);
        EXPECT_LE(bounds.y0, changed.y0);
        EXPECT_GE(bounds.x1, changed.x1);
        EXPECT_GE(bounds.y1, changed.y1);
        // Tight: a bar fills its bands, so the samples at the edges just
        // reach an opaque texel. A shaped needle's bounds lie within the
        // bounds of the box of its opaque pixels, and those within the
        // bounds of the whole bitmap, margin and all.
        if (!t.shaped) {
            EXPECT_GE(bounds.x0, changed.x0 - 1);
            EXPECT_GE(bounds.y0, changed.y0 - 1);
            EXPECT_LE(bounds.x1, changed.x1 + 1);
            EXPECT_LE(bounds.y1, changed.y1 + 1);
        }
        auto inside = [](const Box& inner, const Box& outer) {
            return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
        };
        const Box box = rotated_bounds(texture.opaque, px, py, t.ox, t.oy, t.degrees, t.scale);
        const Box all = rotated_bounds(Box{0, 0, t.w, t.h}, px, py, t.ox, t.oy, t.degrees, t.scale);
        EXPECT_TRUE(inside(bounds, box));
        EXPECT_TRUE(inside(box, all));
    }
}

// ---------------------------------------------------------------- scaled bitmaps

// A dial-like bitmap: a shaded disc with a black (keyed) outside and a black
// hole, hard edges everywhere a resampler can go wrong.
Bitmap disc_bitmap(int w, int h)
{
    Bitmap b;
    b.width = w, b.height = h;
    b.pixels.assign(static_cast<size_t>(w) * h, 0xFF000000u);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5) / w - 0.5, dy = (y + 0.5) / h - 0.5, r = std::hypot(dx, dy);
            if (r > 0.5 || (r < 0.08)) continue;
            const uint32_t red = static_cast<uint32_t>(255 * x / w), green = static_cast<uint32_t>(255 * y / h);
            const uint32_t blue = (x / 3 + y / 2) % 2 ? 0xF0 : 0x20;
            b.pixels[static_cast<size_t>(y) * w + x] = 0xFF000000u | red << 16 | green << 8 | blue;
        }
    }
    return b;
}

// Each canvas pixel centre turned back into the bitmap, held at its edges,
// its four texels mixed by distance in doubles, then laid over the canvas.
Canvas scaled_reference(const Canvas& under, const Bitmap& b, bool keyed, int x, int y, double scale)
{
    Canvas out = under;
    const Box box = scaled_box(x, y, b.width, b.height, scale);
    for (int j = std::max(0, box.y0); j < std::min(out.height, box.y1); ++j) {
        for (int i = std::max(0, box.x0); i < std::min(out.width, box.x1); ++i) {
            const double u = std::clamp((i + 0.5) / scale - 0.5 - x, 0.0, b.width - 1.0);
            const double v = std::clamp((j + 0.5) / scale - 0.5 - y, 0.0, b.height - 1.0);
            const int u0 = static_cast<int>(u), v0 = static_cast<int>(v);
            const double tu = u - u0, tv = v - v0;
            double sum[3] = {0, 0, 0}, alpha = 0;
            for (int k = 0; k < 4; ++k) {
                const int xi = std::min(u0 + (k & 1), b.width - 1), yi = std::min(v0 + (k >> 1), b.height - 1);
                const uint32_t p = b.at(xi, yi);
                if (keyed && is_black(p)) continue;
                const double w = ((k & 1) ? tu : 1 - tu) * ((k >> 1) ? tv : 1 - tv);
                alpha += w;
                for (int ch = 0; ch < 3; ++ch) sum[ch] += w * double((p >> (8 * ch)) & 0xFF);
            }
            uint32_t result = 0xFF000000u, below = out.at(i, j);
            for (int ch = 0; ch < 3; ++ch) {
                const double value = sum[ch] + (1 - alpha) * double((below >> (8 * ch)) & 0xFF);
                result |= static_cast<uint32_t>(std::lround(value)) << (8 * ch);
            }
            out.at(i, j) = result;
        }
    }
    return out;
}

struct Scaling {
    int w, h;
    bool keyed;
    int x, y;  // bitmap pixels
    double scale;
};

const Scaling scalings[] = {
    {40, 30, true, 3, 4, 1.0},       {40, 30, false, 3, 4, 1.0},         {40, 30, true, 3, 4, 1.5},
    {40, 30, false, 2, 1, 2.0},      {40, 30, true, 0, 0, 3.0},          {40, 30, true, 5, 7, 303.0 / 302.0},
    {37, 23, true, 1, 2, 56.0 / 55}, {40, 30, true, 10, 10, 0.6},        {40, 30, true, 20, 20, 2.0},  // cut by the edge
    {1, 1, false, 4, 4, 2.5},        {25, 60, true, 0, 6, 110.0 / 55.0},
};

std::string describe(const Scaling& s)
{
    std::ostringstream out;
    out << s.w << "x" << s.h << (s.keyed ? " keyed" : " opaque") << " at " << s.x << "," << s.y << ", scale "
        << s.scale;
    return out.str();
}

TEST(ScaledImage, MatchesTheBilinearReferenceWithinRounding)
{
    for (const Scaling& s : scalings) {
        SCOPED_TRACE(describe(s));
        const Bitmap b = disc_bitmap(s.w, s.h);
        const ScaledImage image = scale_image(b, s.keyed, s.x, s.y, s.scale);
        Canvas drawn(100, 100, ground);
        draw_image(drawn, image, 0, 0, Box{0, 0, 100, 100});
        const Canvas expected = scaled_reference(Canvas(100, 100, ground), b, s.keyed, s.x, s.y, s.scale);
        int worst = 0, shown = 0;
        for (int j = 0; j < 100; ++j) {
            for (int i = 0; i < 100; ++i) {
                const int d = channel_difference(drawn.at(i, j), expected.at(i, j));
                EXPECT_LE(d, 2) << "pixel " << i << "," << j;
                worst = std::max(worst, d);
                shown += expected.at(i, j) != ground;
            }
        }
        EXPECT_LE(worst, 2);
        EXPECT_GT(shown, 0);
        if (s.scale == 1.0) {
            // At 1:1 it is the bitmap itself, black keyed or not.
            Canvas blitted(100, 100, ground);
            blit(blitted, b, s.x, s.y, s.keyed);
            EXPECT_TRUE(blitted.pixels == drawn.pixels);
        }
    }
}

TEST(ScaledImage, APartDrawnAloneMatchesTheWholeAndNothingOutside)
{
    const Box parts[] = {{0, 0, 100, 100}, {37, 41, 61, 59}, {50, 0, 51, 100}, {3, 48, 97, 53}, {70, 10, 100, 90}};
    for (const Scaling& s : scalings) {
        SCOPED_TRACE(describe(s));
        const ScaledImage image = scale_image(disc_bitmap(s.w, s.h), s.keyed, s.x, s.y, s.scale);
        Canvas whole(100, 100, ground);
        draw_image(whole, image, 0, 0, Box{0, 0, 100, 100});
        for (const Box& p : parts) {
            Canvas part(100, 100, ground);
            draw_image(part, image, 0, 0, p);
            int differ = 0;
            for (int j = 0; j < 100; ++j) {
                for (int i = 0; i < 100; ++i) {
                    const bool in = i >= p.x0 && i < p.x1 && j >= p.y0 && j < p.y1;
                    differ += part.at(i, j) != (in ? whole.at(i, j) : ground);
                }
            }
            EXPECT_EQ(differ, 0) << "part " << p.x0 << "," << p.y0 << " to " << p.x1 << "," << p.y1;
        }
        // Moved by whole pixels, the same picture moves.
        Canvas moved(100, 100, ground);
        draw_image(moved, image, 7, -3, Box{0, 0, 100, 100});
        int differ = 0;
        for (int j = 0; j < 97; ++j) {
            for (int i = 7; i < 100; ++i) differ += moved.at(i, j) != whole.at(i - 7, j + 3);
        }
        EXPECT_EQ(differ, 0);
    }
}

// The surface a window shows takes every row and column of each changed
// box, and nothing outside the boxes.
TEST(DisplaySurface, PresentsEveryRowAndColumnOfTheChangedBoxes)
{
    const int w = 37, h = 23;
    DisplaySurface surface(w, h);
    ASSERT_TRUE(surface.ok());
    surface.present(Canvas(w, h, 0xFF101010u), {{0, 0, w, h}});
    Canvas picture(w, h, 0xFF101010u);
    for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 7919);
    // Boxes partly off the surface give only their part on it.
    const std::vector<Box> boxes = {{3, 2, 9, 7}, {30, 20, w, h}, {0, 12, 1, 13}, {-4, -4, 2, 1}, {30, 10, w + 5, 12}};
    surface.present(picture, boxes);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool inside = false;
            for (const Box& b : boxes) inside = inside || (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1);
            ASSERT_EQ(surface.at(x, y), inside ? picture.at(x, y) : 0xFF101010u) << x << "," << y;
        }
    }
}

// The fast encoder of snapshots: every picture read back is the one
// written, pixel for pixel, whatever its matches (flat runs longer than a
// match, rows that repeat, noise that matches nothing, a one-pixel width).
TEST(FastPng, ReadBackPixelForPixel)
{
    struct Case {
        const char* name;
        int width, height;
    } cases[] = {{"wide", 700, 40}, {"narrow", 1, 300}, {"tall", 37, 200}};
    uint32_t seed = 12345;
    for (const Case& c : cases) {
        Canvas canvas(c.width, c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const uint32_t noise = seed >> 8;
                const bool flat = (y / 7) % 3 == 0, repeated = (y / 7) % 3 == 1 && y > 0;
                canvas.at(x, y) = 0xFF000000u | (flat ? 0x202428u : repeated ? canvas.at(x, y - 1) & 0xFFFFFFu : noise);
            }
        }
        const std::string path = std::string(TEST_OUTPUT_DIR) + "/fast_" + c.name + ".png";
        ASSERT_TRUE(write_png(path, canvas, PngEncoding::fast)) << path;
        Canvas back;
        std::string fault;
        ASSERT_TRUE(read_png(path, back, fault)) << c.name << ": " << fault;
        ASSERT_EQ(back.width, c.width);
        ASSERT_EQ(back.height, c.height);
        EXPECT_TRUE(back.pixels == canvas.pixels) << c.name;
    }
}

}  // namespace
