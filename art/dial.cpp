/*
 * Turns calibration data and clock positions into angles, and paints round instrument parts with
 * Cairo at those angles. The angle functions bring their results into range through normalised(),
 * and polar() turns an angle and radius into a canvas point, from which ticks, slots and pointers
 * are built. Shaded parts stack flat shapes and gradients back to front, while texture is computed
 * per pixel into a temporary image and painted through a clip. Line width, line cap and source
 * colour stay changed on the context after a shape, except where a function saves and restores it.
 */
#include "dial.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace art {

namespace {

constexpr double pi = 3.14159265358979323846;
double rad(double degrees) { return degrees * pi / 180.0; }

void gradient_stop(cairo_pattern_t* p, double offset, Rgb c, double alpha = 1.0)
{
    cairo_pattern_add_color_stop_rgba(p, offset, c.r, c.g, c.b, alpha);
}

// Diagonal light from the upper left across a square around centre.
cairo_pattern_t* diagonal_light(Point centre, double radius, Rgb lit, Rgb dark)
{
    // The cosine of 45 degrees, so the gradient runs between the circle's upper left and lower
    // right points. The caller owns the returned pattern; fill_with frees it.
    double d = radius * 0.7071;
    cairo_pattern_t* p = cairo_pattern_create_linear(centre.x - d, centre.y - d, centre.x + d, centre.y + d);
    gradient_stop(p, 0.0, lit);
    gradient_stop(p, 1.0, dark);
    return p;
}

void fill_with(cairo_t* cr, cairo_pattern_t* p)
{
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// The two circles run in opposite directions, so under Cairo's default winding rule they cancel
// inside the inner one and leave a hole. The new sub-path prevents a line joining them.
void ring_path(cairo_t* cr, Point c, double inner, double outer)
{
    cairo_new_path(cr);
    cairo_arc(cr, c.x, c.y, outer, 0, 2 * pi);
    cairo_new_sub_path(cr);
    cairo_arc_negative(cr, c.x, c.y, inner, 2 * pi, 0);
    cairo_close_path(cr);
}

// Smooth deterministic value noise in [-1, 1], two octaves.
struct Noise {
    uint32_t seed;

    // Hashes the seed and lattice point, so the same inputs give the same value without a stored
    // table. The low 16 bits map 0 to -1 and 65535 to 1; negative coordinates wrap to unsigned,
    // which is well defined.
    double lattice(int x, int y) const
    {
        uint32_t h = seed ^ (uint32_t(x) * 0x8DA6B343u) ^ (uint32_t(y) * 0xD8163841u);
        h ^= h >> 13;
        h *= 0x85EBCA6Bu;
        h ^= h >> 16;
        return (h & 0xFFFF) / 32767.5 - 1.0;
    }

    double smooth(double x, double y) const
    {
        int ix = int(std::floor(x));
        int iy = int(std::floor(y));
        double fx = x - ix;
        double fy = y - iy;
        // Easing gives the weights zero slope at the lattice lines, which hides the grid: 0.25
        // becomes 0.15625, while 0 and 1 stay put.
        fx = fx * fx * (3 - 2 * fx);
        fy = fy * fy * (3 - 2 * fy);
        double a = lattice(ix, iy) + (lattice(ix + 1, iy) - lattice(ix, iy)) * fx;
        double b = lattice(ix, iy + 1) + (lattice(ix + 1, iy + 1) - lattice(ix, iy + 1)) * fx;
        return a + (b - a) * fy;
    }

    // The weights 0.3, 0.4 and 0.3 add up to 1, so the result stays within [-1, 1].
    double at(double x, double y) const
    {
        // Mostly fine grain with a faint cloud, like a crinkle finish.
        return 0.3 * smooth(x / 11.0, y / 11.0) + 0.4 * smooth(x / 2.5, y / 2.5) + 0.3 * lattice(int(x), int(y));
    }
};

// Paint the texture through the current clip.
void paint_texture(cairo_t* cr, double x, double y, double w, double h, Rgb base, double amount, uint32_t seed)
{
    // Rounds outwards to whole pixels so that partly covered edges get texture too: x = 10.4 and w
    // = 5 give columns 10 to 15, iw = 6.
    int x0 = int(std::floor(x));
    int y0 = int(std::floor(y));
    int iw = int(std::ceil(x + w)) - x0;
    int ih = int(std::ceil(y + h)) - y0;
    if (iw <= 0 || ih <= 0) return;
    cairo_surface_t* tex = cairo_image_surface_create(CAIRO_FORMAT_RGB24, iw, ih);
    cairo_surface_flush(tex);
    unsigned char* data = cairo_image_surface_get_data(tex);
    int stride = cairo_image_surface_get_stride(tex);
    Noise noise = {seed};
    for (int j = 0; j < ih; ++j) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(j) * stride);
        for (int i = 0; i < iw; ++i) {
            // Relative to the base, so dark dials are not sprinkled with light specks.
            double k = 1.0 + 2.0 * amount * noise.at(x0 + i, y0 + j);
            // At amount 0.08 k runs from 0.84 to 1.16. The 0.01 term lets a channel of 0 vary as
            // well, which scaling alone could not do.
            Rgb c = {base.r * k + 0.01 * (k - 1), base.g * k + 0.01 * (k - 1), base.b * k + 0.01 * (k - 1)};
            auto byte = [](double v) { return uint32_t(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
            row[i] = (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
        }
    }
    cairo_surface_mark_dirty(tex);
    // Noise was sampled at canvas coordinates and the image is placed at the same origin, so
    // neighbouring areas with one seed join without a seam in the grain.
    cairo_set_source_surface(cr, tex, x0, y0);
    cairo_paint(cr);
    // Drops this function's reference; the context keeps the image alive as its source until the
    // caller's cairo_restore.
    cairo_surface_destroy(tex);
}

}  // namespace

// ---------------------------------------------------------------- angles

double direction(PixelXY pivot, PixelXY target)
{
    // With y down, atan2 turns clockwise: a target 100 pixels straight above the pivot gives -90,
    // normalised to 270.
    return normalised(std::atan2(double(target.y - pivot.y), double(target.x - pivot.x)) * 180.0 / pi);
}

double direction(PixelXY pivot, CalibrationPoint target) { return direction(pivot, PixelXY{target.x, target.y}); }

double normalised(double angle)
{
    double a = std::fmod(angle, 360.0);
    if (a < 0) a += 360.0;
    // Adding 360 to a tiny negative remainder can round to exactly 360, which would fall outside
    // the range.
    return a >= 360.0 ? 0.0 : a;
}

// From 350 to 10 gives 20, from 10 to 350 gives -20; an exact half turn comes out as +180.
double short_turn(double from, double to)
{
    double d = normalised(to - from);
    return d > 180.0 ? d - 360.0 : d;
}

// Equal angles, or angles 360 apart, give 0, so a full circle cannot be expressed as a sweep here
// or in arc_line, band and along_sweep.
double clockwise_turn(double from, double to) { return normalised(to - from); }

double clock_angle(double hours) { return normalised((hours - 3.0) * 30.0); }

double calibrated_angle(PixelXY pivot, std::span<const CalibrationPoint> table, double value)
{
    if (table.empty()) fail("calibrated_angle: empty calibration table");
    if (value <= table.front().value) return direction(pivot, table.front());
    for (size_t i = 1; i < table.size(); ++i) {
        const CalibrationPoint& lo = table[i - 1];
        const CalibrationPoint& hi = table[i];
        if (value <= hi.value) {
            // value is above lo.value here, because the earlier tests failed, so t lies in (0, 1].
            // With 350 degrees at 0 and 10 degrees at 100, value 25 turns 5 of the 20 degrees and
            // gives 355. Neighbouring entries must be less than half a turn apart, or the short
            // way is not the needle's way.
            double t = hi.value > lo.value ? (value - lo.value) / (hi.value - lo.value) : 1.0;
            double a = direction(pivot, lo);
            return normalised(a + t * short_turn(a, direction(pivot, hi)));
        }
    }
    return direction(pivot, table.back());
}

double along_sweep(double from, double to, double t) { return normalised(from + t * clockwise_turn(from, to)); }

// A negative radius lands on the opposite side of the centre, which needle relies on for its tail.
Point polar(Point centre, double angle, double radius)
{
    return {centre.x + radius * std::cos(rad(angle)), centre.y + radius * std::sin(rad(angle))};
}

// ---------------------------------------------------------------- flat shapes

void disc(cairo_t* cr, Point c, double radius, Rgb colour)
{
    cairo_new_path(cr);
    cairo_arc(cr, c.x, c.y, radius, 0, 2 * pi);
    set_colour(cr, colour);
    cairo_fill(cr);
}

void ring(cairo_t* cr, Point c, double inner, double outer, Rgb colour)
{
    ring_path(cr, c, inner, outer);
    set_colour(cr, colour);
    cairo_fill(cr);
}

void tick(cairo_t* cr, Point c, double angle, double inner, double outer, double width, Rgb colour)
{
    Point a = polar(c, angle, inner);
    Point b = polar(c, angle, outer);
    cairo_new_path(cr);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    set_colour(cr, colour);
    cairo_stroke(cr);
}

void arc_line(cairo_t* cr, Point c, double radius, double from, double to, double width, Rgb colour)
{
    cairo_new_path(cr);
    // Adding the turn keeps the end at or beyond the start: 300 to 60 is drawn from 300 to 420.
    cairo_arc(cr, c.x, c.y, radius, rad(from), rad(from + clockwise_turn(from, to)));
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    set_colour(cr, colour);
    cairo_stroke(cr);
}

void band(cairo_t* cr, Point c, double inner, double outer, double from, double to, Rgb colour)
{
    double a0 = rad(from);
    double a1 = rad(from + clockwise_turn(from, to));
    cairo_new_path(cr);
    cairo_arc(cr, c.x, c.y, outer, a0, a1);
    cairo_arc_negative(cr, c.x, c.y, inner, a1, a0);
    cairo_close_path(cr);
    set_colour(cr, colour);
    cairo_fill(cr);
}

// Leaves the path on the context for the caller to fill or clip. The radius is limited to half of
// each side so that corners cannot overlap: corner 10 in a box 12 wide and 30 high becomes 6.
void rounded_box_path(cairo_t* cr, double x, double y, double w, double h, double corner)
{
    cairo_new_path(cr);
    double r = std::min({corner, w / 2, h / 2});
    if (r <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
    cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

void rounded_box(cairo_t* cr, double x, double y, double w, double h, double corner, Rgb colour)
{
    rounded_box_path(cr, x, y, w, h, corner);
    set_colour(cr, colour);
    cairo_fill(cr);
}

// ---------------------------------------------------------------- shaded parts

void bezel(cairo_t* cr, Point c, double inner, double outer, Rgb base)
{
    double width = outer - inner;
    // Soft shadow on the dial inside; below half alpha, so over nothing it stays see-through.
    double fall = std::max(3.0, width * 0.5);
    cairo_pattern_t* shadow = cairo_pattern_create_radial(c.x, c.y, inner - fall, c.x, c.y, inner);
    gradient_stop(shadow, 0.0, black, 0.0);
    // 0.45 of 255 is about 115, under the 128 at which quantise starts to count a pixel as drawn.
    gradient_stop(shadow, 1.0, black, 0.45);
    ring_path(cr, c, inner - fall, inner);
    fill_with(cr, shadow);
    // Body: lit upper left.
    ring_path(cr, c, inner, outer);
    fill_with(cr, diagonal_light(c, outer, shade(base, 0.45), shade(base, -0.55)));
    // A soft crown along the middle of the ring catches the light.
    cairo_pattern_t* crown = cairo_pattern_create_radial(c.x, c.y, inner, c.x, c.y, outer);
    gradient_stop(crown, 0.0, black, 0.35);
    gradient_stop(crown, 0.45, white, 0.10);
    gradient_stop(crown, 0.8, black, 0.0);
    gradient_stop(crown, 1.0, black, 0.45);
    ring_path(cr, c, inner, outer);
    fill_with(cr, crown);
    // Inner lip, lit the other way round: the dial sits below the ring.
    double lip = std::max(1.5, width * 0.18);
    ring_path(cr, c, inner, inner + lip);
    fill_with(cr, diagonal_light(c, inner, shade(base, -0.6), shade(base, 0.35)));
    // Crisp outer edge.
    cairo_new_path(cr);
    cairo_arc(cr, c.x, c.y, outer - 0.5, 0, 2 * pi);
    cairo_set_line_width(cr, 1.0);
    set_colour(cr, shade(base, -0.7));
    cairo_stroke(cr);
}

void screw_head(cairo_t* cr, Point c, double radius, double slot_angle, Rgb base)
{
    // Countersink shadow, then the domed head.
    disc(cr, c, radius, shade(base, -0.65));
    cairo_pattern_t* dome =
        cairo_pattern_create_radial(c.x - radius * 0.35, c.y - radius * 0.35, radius * 0.1, c.x, c.y, radius * 0.9);
    gradient_stop(dome, 0.0, shade(base, 0.6));
    gradient_stop(dome, 0.6, base);
    gradient_stop(dome, 1.0, shade(base, -0.45));
    cairo_new_path(cr);
    cairo_arc(cr, c.x, c.y, radius * 0.86, 0, 2 * pi);
    fill_with(cr, dome);
    // Slot: dark groove with a lit lower edge.
    double half = radius * 0.78;
    double w = std::max(1.2, radius * 0.22);
    Point a = polar(c, slot_angle, half);
    Point b = polar(c, slot_angle + 180, half);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_new_path(cr);
    // The light line goes down first, shifted 0.6 right and down; the dark groove then covers it
    // and leaves a sliver showing.
    cairo_move_to(cr, a.x + 0.6, a.y + 0.6);
    cairo_line_to(cr, b.x + 0.6, b.y + 0.6);
    cairo_set_line_width(cr, w);
    set_colour(cr, shade(base, 0.5), 0.8);
    cairo_stroke(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_set_line_width(cr, w);
    set_colour(cr, shade(base, -0.75));
    cairo_stroke(cr);
}

void hub(cairo_t* cr, Point c, double radius, Rgb base)
{
    // A turned collar lit from the upper left around a low dome.
    disc(cr, c, radius, shade(base, -0.6));
    cairo_new_path(cr);
    // The insets leave the darker disc below visible as an edge: at radius 40 it is 2 units wide
    // here and 1.6 round the dome.
    cairo_arc(cr, c.x, c.y, radius - std::max(1.0, radius * 0.05), 0, 2 * pi);
    fill_with(cr, diagonal_light(c, radius, shade(base, 0.4), shade(base, -0.45)));
    double cap = radius * 0.8;
    disc(cr, c, cap, shade(base, -0.35));
    cairo_pattern_t* dome = cairo_pattern_create_radial(c.x - cap * 0.3, c.y - cap * 0.35, cap * 0.05, c.x, c.y, cap);
    gradient_stop(dome, 0.0, shade(base, 0.35));
    gradient_stop(dome, 0.7, base);
    gradient_stop(dome, 1.0, shade(base, -0.25));
    cairo_new_path(cr);
    cairo_arc(cr, c.x, c.y, cap - std::max(0.8, radius * 0.04), 0, 2 * pi);
    fill_with(cr, dome);
}

void textured_disc(cairo_t* cr, Point c, double radius, Rgb base, double amount, uint32_t seed)
{
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_arc(cr, c.x, c.y, radius, 0, 2 * pi);
    cairo_clip(cr);
    paint_texture(cr, c.x - radius, c.y - radius, 2 * radius, 2 * radius, base, amount, seed);
    cairo_restore(cr);
}

void textured_box(cairo_t* cr, double x, double y, double w, double h, Rgb base, double amount, uint32_t seed)
{
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    paint_texture(cr, x, y, w, h, base, amount, seed);
    cairo_restore(cr);
}

// ---------------------------------------------------------------- needles

void pointer(cairo_t* cr, Point pivot, double angle, double from, double to, double from_half, double to_half,
             Rgb colour)
{
    Point a = polar(pivot, angle, from);
    Point b = polar(pivot, angle, to);
    // Unit vector at right angles to the pointer: at angle 0 it is (0, 1), down the screen.
    double nx = -std::sin(rad(angle));
    double ny = std::cos(rad(angle));
    cairo_new_path(cr);
    cairo_move_to(cr, a.x + nx * from_half, a.y + ny * from_half);
    cairo_line_to(cr, b.x + nx * to_half, b.y + ny * to_half);
    // With to_half 0 both tip corners coincide, so the outline is a triangle.
    if (to_half > 0) cairo_line_to(cr, b.x - nx * to_half, b.y - ny * to_half);
    cairo_line_to(cr, a.x - nx * from_half, a.y - ny * from_half);
    cairo_close_path(cr);
    set_colour(cr, colour);
    cairo_fill(cr);
}

void needle(cairo_t* cr, Point pivot, double angle, const NeedleShape& s)
{
    // The tail widens from tail_half at its far end to base_half at the pivot. The hub comes last
    // so that it covers the joint.
    if (s.tail > 0) pointer(cr, pivot, angle, -s.tail, 0, s.tail_half, s.base_half, s.tail_colour);
    pointer(cr, pivot, angle, s.start, s.tip, s.base_half, s.tip_half, s.colour);
    if (s.hub_radius > 0) hub(cr, pivot, s.hub_radius, s.tail_colour);
}

void clear_pixels(cairo_t* cr, int x0, int y0, int x1, int y1)
{
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    // CLEAR zeroes colour and alpha whatever the source is; the restore is what puts the former
    // operator back.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    cairo_restore(cr);
}

void clear_disc(cairo_t* cr, Point c, double radius)
{
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_arc(cr, c.x, c.y, radius, 0, 2 * pi);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace art
