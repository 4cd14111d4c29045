// The palette quantiser, the BMP layout, calibrated angles and font resolution.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "corvane/geometry.h"
#include "dial.h"
#include "palette_bmp.h"
#include "text.h"

namespace {

int passed = 0;
int failed = 0;

// Counts the result and carries on after a failure, so one run reports every broken expectation.
// The line is passed in because __LINE__ in here would name this function, not the caller.
void check(bool ok, const char* what, int line)
{
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAILED line %d: %s\n", line, what);
    }
}
#define CHECK(cond) check((cond), #cond, __LINE__)

// The divisions round down, so partial cover loses precision: 200 at alpha 128 is stored as 100,
// which scales back to 199. The covered cases therefore use channels of 0 or 255, or full alpha.
uint32_t argb(unsigned a, unsigned r, unsigned g, unsigned b)
{
    // Cairo stores premultiplied channels.
    return (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
}

bool same(art::Rgb8 c, int r, int g, int b) { return c.r == r && c.g == g && c.b == b; }

uint32_t le32(const std::vector<uint8_t>& v, size_t at)
{
    // The cast keeps the top byte unsigned: a byte promotes to int, where 0x80 shifted by 24 would
    // not fit.
    return v[at] | (v[at + 1] << 8) | (v[at + 2] << 16) | (uint32_t(v[at + 3]) << 24);
}

// All cases form one single-row image, so pixel i belongs to case i. Alphas 127 and 128 lie on
// either side of the half-cover limit; (7,3,5) and (8,0,0) lie on either side of lifting, where
// one channel at 8 is enough to keep a colour.
void transparency_and_lifting()
{
    struct Case {
        uint32_t pixel;
        bool see_through;
        int r, g, b;  // expected palette colour when covered
    } cases[] = {
        {argb(0, 0, 0, 0), true, 0, 0, 0},
        {argb(127, 255, 255, 255), true, 0, 0, 0},       // less than half covered
        {argb(128, 255, 0, 0), false, 255, 0, 0},        // edge keeps the shape's colour
        {argb(200, 255, 0, 255), false, 255, 0, 255},  // 0 and 255 survive premultiplying exactly
        {argb(255, 0, 0, 0), false, 8, 8, 8},            // opaque black must stay visible
        {argb(255, 7, 3, 5), false, 8, 8, 8},
        {argb(255, 8, 0, 0), false, 8, 0, 0},            // not darker than (8,8,8): kept
        {argb(255, 0, 0, 200), false, 0, 0, 200},
    };
    const int n = sizeof cases / sizeof cases[0];
    std::vector<uint32_t> row;
    for (const Case& c : cases) row.push_back(c.pixel);
    art::IndexedImage image = art::quantise(row.data(), n, 1, n * 4);
    CHECK(same(image.palette[0], 0, 0, 0));
    for (int i = 0; i < n; ++i) {
        const Case& c = cases[i];
        uint8_t index = image.pixels[i];
        if (c.see_through) {
            check(index == 0, "see-through pixel maps to index 0", __LINE__);
        } else {
            check(index != 0 && same(image.palette[index], c.r, c.g, c.b), "covered pixel keeps its colour", __LINE__);
        }
    }
}

void many_colours_reduced()
{
    // 64 x 64 x 2 distinct colours, far more than the palette holds.
    const int w = 128, h = 64;
    std::vector<uint32_t> pixels(w * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) pixels[y * w + x] = argb(255, (x % 64) * 4, y * 4, x < 64 ? 0 : 250);
    }
    pixels[0] = argb(0, 0, 0, 0);
    pixels[1] = argb(255, 0, 0, 0);
    art::IndexedImage image = art::quantise(pixels.data(), w, h, w * 4);
    CHECK(image.colours_used == art::palette_size);
    CHECK(image.pixels[0] == 0);
    CHECK(image.pixels[1] != 0);
    bool no_black = true;
    // Unused entries are black too, so this scan only makes sense with all 256 entries in use, as
    // checked above.
    for (int i = 1; i < art::palette_size; ++i) no_black = no_black && !same(image.palette[i], 0, 0, 0);
    CHECK(no_black);
    int worst = 0;
    for (int y = 0; y < h; ++y) {
        // Starting at 2 skips the two replaced pixels and the near-black colours of columns 0 and
        // 1, which lifting changes. From column 2 on, red is at least 8 or blue is 250.
        for (int x = 2; x < w; ++x) {
            uint32_t p = pixels[y * w + x];
            art::Rgb8 c = image.palette[image.pixels[y * w + x]];
            // The error is the sum of the three channel distances, so the limit of 48 below
            // allows, say, 16 in each channel. The pixels are opaque, so their stored channels are
            // the plain colour.
            int e = std::abs(int(c.r) - int((p >> 16) & 0xFF)) + std::abs(int(c.g) - int((p >> 8) & 0xFF)) +
                    std::abs(int(c.b) - int(p & 0xFF));
            worst = std::max(worst, e);
        }
    }
    check(worst <= 48, "nearest palette colour close to the original", __LINE__);
}

void bmp_layout()
{
    // 3 x 2: rows padded to 4 bytes, stored bottom row first.
    art::IndexedImage image = {.width = 3, .height = 2, .palette = {}, .colours_used = 3, .pixels = {1, 2, 1, 2, 2, 2}};
    image.palette[1] = {10, 20, 30};
    image.palette[2] = {200, 100, 50};
    std::vector<uint8_t> f = art::bmp_file_bytes(image);
    // 14 + 40 + 1024 puts the pixel data at byte 1078; two rows of 4 bytes make the file 1086
    // bytes long.
    const size_t bits = 14 + 40 + 256 * 4;
    CHECK(f.size() == bits + 2 * 4);
    CHECK(f[0] == 'B' && f[1] == 'M');
    CHECK(le32(f, 2) == f.size());
    CHECK(le32(f, 10) == bits);
    CHECK(le32(f, 14) == 40);
    CHECK(le32(f, 18) == 3 && le32(f, 22) == 2);
    CHECK((f[26] | f[27] << 8) == 1 && (f[28] | f[29] << 8) == 8);
    CHECK(le32(f, 30) == 0);
    CHECK(le32(f, 46) == 256);
    CHECK(le32(f, 54) == 0);                                           // index 0 is black
    // The palette starts at byte 54 with 4 bytes per entry, so entry 1 begins at 58.
    CHECK(f[58] == 30 && f[59] == 20 && f[60] == 10 && f[61] == 0);    // B, G, R, 0
    const uint8_t rows[] = {2, 2, 2, 0, 1, 2, 1, 0};
    CHECK(std::memcmp(f.data() + bits, rows, sizeof rows) == 0);
}

// Screen y grows downwards, so angles increase clockwise from 3 o'clock. Values -5 and 99 lie
// outside the table and must give its end angles; 20 is halfway between 10 and 30, hence 225,
// halfway between 180 and 270.
void calibrated_angles()
{
    const PixelXY pivot = {100, 100};
    const CalibrationPoint table[] = {
        {100, 200, 0.0},   // 90: straight down
        {0, 100, 10.0},    // 180
        {100, 0, 30.0},    // 270
        {200, 110, 40.0},  // just below 3 o'clock: clockwise across 0/360, the short way
    };
    const double a3 = art::direction(pivot, table[3]);
    struct Case {
        double value;
        double angle;
    } cases[] = {
        {-5.0, 90.0}, {0.0, 90.0}, {5.0, 135.0}, {10.0, 180.0}, {20.0, 225.0}, {30.0, 270.0},
        {35.0, 270.0 + (a3 + 360.0 - 270.0) / 2}, {40.0, a3}, {99.0, a3},
    };
    for (const Case& c : cases) {
        double got = art::calibrated_angle(pivot, table, c.value);
        // Compared as a turn around the circle, so that two angles just either side of 0/360 count
        // as close.
        if (std::fabs(art::short_turn(got, c.angle)) > 1e-9) {
            std::printf("value %g: angle %g, expected %g\n", c.value, got, c.angle);
            check(false, "calibrated angle", __LINE__);
        } else {
            check(true, "", __LINE__);
        }
    }
    // The short way can be counter-clockwise too.
    const CalibrationPoint back[] = {{200, 100, 0.0}, {100, 0, 1.0}};
    // From 0 back to 270 is a quarter turn, so the midpoint is 315; going clockwise would give
    // 135.
    CHECK(std::fabs(art::calibrated_angle(pivot, back, 0.5) - 315.0) < 1e-9);
    // Clockwise from 300 to 60 is 120 degrees; half of that reaches 360, which must come back as
    // 0.
    CHECK(std::fabs(art::along_sweep(300.0, 60.0, 0.5) - 0.0) < 1e-9);
    CHECK(std::fabs(art::clock_angle(12) - 270.0) < 1e-9 && std::fabs(art::clock_angle(6) - 90.0) < 1e-9);
}

// The fuel flow face has evenly spaced marks while its calibration is uneven:
// where the needle points for a value, counted in marks from the 0 mark.
void fuel_flow_marks()
{
    const auto& table = corvane::calibration;
    const double first = art::direction(corvane::pivot, table[0]);
    const double sweep = art::clockwise_turn(first, art::direction(corvane::pivot, table[4]));
    struct Case {
        double value;
        double lowest;  // in marks
        double highest;
    } cases[] = {
        {0.0, 0.0, 0.0}, {200.0, 0.0, 1.0}, {300.0, 2.0, 2.5}, {450.0, 4.0, 5.0}, {1800.0, 8.0, 8.0},
    };
    for (const Case& c : cases) {
        double angle = art::calibrated_angle(corvane::pivot, table, c.value);
        // scale_marks marks enclose one gap fewer, so dividing the sweep by scale_marks - 1 gives
        // the degrees per mark.
        double marks = art::clockwise_turn(first, angle) / (sweep / (corvane::scale_marks - 1));
        // A needle rounded to just before the 0 mark shows up as a turn of almost 360. With a
        // sweep of 240, for example, a mark is 30 degrees and such a turn reads nearly 12 marks;
        // taking off 12 leaves a tiny negative number that the tolerance accepts.
        if (marks > 359.0 / (sweep / 8)) marks -= 360.0 / (sweep / 8);  // a hair before the 0 mark
        bool ok = marks >= c.lowest - 1e-6 && marks <= c.highest + 1e-6;
        if (!ok) std::printf("fuel flow %g points at mark %.3f, not within %g..%g\n", c.value, marks, c.lowest, c.highest);
        check(ok, "fuel flow value between its marks", __LINE__);
    }
}

void fonts()
{
    // Either family will do, since machines differ in what is installed; these are the pairs
    // numeral_font and readout_font choose from.
    CHECK(art::font_available("DejaVu Sans Condensed", true) || art::font_available("Liberation Sans Narrow", true));
    CHECK(art::font_available("DejaVu Sans Mono", false) || art::font_available("Liberation Mono", false));
    // Fontconfig would offer a substitute for this name, so the check proves that substitutes are
    // refused.
    CHECK(!art::font_available("No Such Typeface Anywhere", true));
}

}  // namespace

int main()
{
    transparency_and_lifting();
    many_colours_reduced();
    bmp_layout();
    calibrated_angles();
    fuel_flow_marks();
    fonts();
    std::printf("%d passed, %d failed\n", passed, failed);
    // The exit code tells a calling script or build whether any check failed.
    return failed == 0 ? 0 : 1;
}
