// The oil gauge's three bitmaps, drawn from the numbers of its records.
#include <cstdio>

#include "canvas.h"
#include "dial.h"
#include "geometry.h"
#include "program.h"
#include "text.h"

using namespace art;
using namespace dunholt;

namespace {

// Paints an oil gauge with two scales, pressure and temperature, each turning about its own pivot
// on one dial. Pressure marks are placed through the calibration table, while temperature marks
// are spread evenly between the ends of theirs. The background holds the bezel and an oval boss
// over both pivots. The face covers the dial again and then cuts out the same oval, so the boss
// stays visible, and the needle is kept see-through near its root for the same reason.
const Point dial_centre = {background.width / 2.0, background.height / 2.0};
const Point p_centre = pixel_centre(pressure_pivot);
const Point t_centre = pixel_centre(temperature_pivot);
constexpr Rgb metal = rgb255(146, 148, 152);
constexpr Rgb dial_black = rgb255(24, 24, 26);
constexpr Rgb marking = rgb255(244, 244, 240);
constexpr Rgb band_green = rgb255(36, 172, 62);
constexpr Rgb band_yellow = rgb255(238, 200, 34);
constexpr Rgb line_red = rgb255(222, 34, 30);

constexpr double dial_radius = 114.0;
constexpr double bezel_outer = 126.5;

// Pressure: marks 84..96 from its pivot, band inside them, numerals further in.
constexpr double p_mark_outer = 96.0;
constexpr double p_major_inner = 84.0;
constexpr double p_minor_inner = 89.0;
constexpr double p_band_inner = 74.0;
// Equal to p_major_inner, so the long marks begin exactly where the coloured band ends; move the
// two together.
constexpr double p_band_outer = 84.0;
constexpr double p_numeral_radius = 63.0;
// Temperature: marks 74..86 from its own pivot.
constexpr double t_mark_outer = 86.0;
constexpr double t_major_inner = 74.0;
constexpr double t_minor_inner = 78.0;
constexpr double t_band_inner = 64.0;
constexpr double t_band_outer = 74.0;
constexpr double t_numeral_radius = 54.0;

double pressure_angle(double value)
{
    return calibrated_angle(pressure_pivot, pressure_table, value);
}

// Used for the red line, which is given as a value; the numbered marks take their angles from
// temperature_mark_angle instead.
double temperature_angle(double value)
{
    return calibrated_angle(temperature_pivot, temperature_table, value);
}

// Evenly spaced, counter-clockwise from the 2 mark to the 12 mark.
double temperature_mark_angle(double mark)
{
    const double low = direction(temperature_pivot, temperature_table[0]);
    const double high = direction(temperature_pivot, temperature_table[temperature_points - 1]);
    // Runs from 0 at the first mark to 1 at the last: with marks 2 to 12, mark 7 gives 5 / 10 =
    // 0.5.
    const double t = (mark - temperature_first_mark) / (temperature_last_mark - temperature_first_mark);
    // The sweep goes clockwise, so it starts at the high end and the fraction is reversed: mark 12
    // gives 0 and lands on high, mark 2 gives 1 and lands on low.
    return along_sweep(high, low, 1.0 - t);
}

// Leaves the oval as the current path for the caller to fill, with both half-axes enlarged by
// `grow` pixels. A unit circle is scaled into shape, and the matrix is restored before returning,
// so a later gradient is not stretched with it.
void oval_path(cairo_t* cr, double grow)
{
    // Top and bottom are both rows inside the oval, hence the + 1 for its full height.
    const double half_height = (oval_bottom + 1 - oval_top) / 2.0 + grow;
    cairo_save(cr);
    cairo_translate(cr, oval_centre_x + 0.5, (oval_top + oval_bottom + 1) / 2.0);
    cairo_scale(cr, oval_half_width + grow, half_height);
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * 3.14159265358979);
    cairo_restore(cr);
}

void draw_side_bracket(cairo_t* cr, double x)
{
    const double top = 98, height = 58, width = 16;
    rounded_box(cr, x, top, width, height, 3, shade(metal, -0.15));
    rounded_box(cr, x + 1, top + 1, width - 2, height - 2, 2.5, shade(metal, 0.05));
    screw_head(cr, {x + width / 2, top + 9}, 4.5, 45, metal);
    screw_head(cr, {x + width / 2, top + height - 9}, 4.5, 135, metal);
}

void draw_pressure_scale(cairo_t* cr)
{
    // Bands go down first so that the marks and red lines lie on top of them.
    band(cr, p_centre, p_band_inner, p_band_outer, pressure_angle(pressure_yellow_band[0]),
         pressure_angle(pressure_yellow_band[1]), band_yellow);
    band(cr, p_centre, p_band_inner, p_band_outer, pressure_angle(pressure_green_band[0]),
         pressure_angle(pressure_green_band[1]), band_green);

    Font digits = numeral_font();
    // Index of the last numbered mark, which is also the number of intervals between marks.
    constexpr int steps = sizeof(pressure_numbered) / sizeof(pressure_numbered[0]) - 1;
    for (int i = 0; i <= steps; ++i) {
        const double a = pressure_angle(pressure_numbered[i]);
        tick(cr, p_centre, a, p_major_inner, p_mark_outer, 2.8, marking);
        char text[4];
        std::snprintf(text, sizeof text, "%d", i * 5);
        text_at_radius(cr, digits, 15, p_centre, a, p_numeral_radius, text, marking);
        // The last mark has no interval after it; going on would read past the end of
        // pressure_numbered.
        if (i == steps) {
            break;
        }
        const double next = pressure_angle(pressure_numbered[i + 1]);
        for (int k = 1; k <= pressure_minor_per_step; ++k) {
            // The short marks split the angle between two numbered marks evenly, not the pressure.
            // The 1.0 keeps the division in floating point; in integers every k would give 0.
            tick(cr, p_centre, along_sweep(a, next, k / (pressure_minor_per_step + 1.0)), p_minor_inner,
                 p_mark_outer, 1.5, marking);
        }
    }
    for (double value : pressure_red_lines) {
        tick(cr, p_centre, pressure_angle(value), p_band_inner - 2, p_mark_outer + 1, 3.2, line_red);
    }
}

void draw_temperature_scale(cairo_t* cr)
{
    // The scale runs counter-clockwise, bands are drawn clockwise: high end first.
    const double green_end = temperature_mark_angle(temperature_green_to_mark);
    // Both bands use green_end, so they meet without a gap.
    band(cr, t_centre, t_band_inner, t_band_outer, green_end, temperature_mark_angle(temperature_first_mark),
         band_green);
    band(cr, t_centre, t_band_inner, t_band_outer, temperature_angle(temperature_red_line), green_end, band_yellow);

    Font digits = numeral_font();
    for (int mark = temperature_first_mark; mark <= temperature_last_mark; ++mark) {
        const double a = temperature_mark_angle(mark);
        // Even marks are long and numbered, odd ones short and bare.
        if (mark % 2 == 0) {
            tick(cr, t_centre, a, t_major_inner, t_mark_outer, 2.8, marking);
            char text[4];
            std::snprintf(text, sizeof text, "%d", mark);
            text_at_radius(cr, digits, 14, t_centre, a, t_numeral_radius, text, marking);
        } else {
            tick(cr, t_centre, a, t_minor_inner, t_mark_outer, 1.5, marking);
        }
    }
    tick(cr, t_centre, temperature_angle(temperature_red_line), t_band_inner - 2, t_mark_outer + 1, 3.2, line_red);
}

}  // namespace

void draw_background(cairo_t* cr, const BitmapEntry&)
{
    disc(cr, dial_centre, bezel_outer + 1.0, shade(metal, -0.7));
    textured_disc(cr, dial_centre, dial_radius, dial_black, 0.15, 23);
    bezel(cr, dial_centre, dial_radius, bezel_outer, metal);

    // The oval boss that carries both pivots, lit from the upper left.
    oval_path(cr, 1.0);
    // One pixel larger than the lit oval painted over it, so a dark rim remains around the boss.
    set_colour(cr, shade(metal, -0.55));
    cairo_fill(cr);
    cairo_pattern_t* light = cairo_pattern_create_linear(oval_centre_x - oval_half_width, oval_top,
                                                         oval_centre_x + oval_half_width, oval_bottom);
    const Rgb lit = shade(metal, 0.3);
    const Rgb dark = shade(metal, -0.35);
    cairo_pattern_add_color_stop_rgb(light, 0.0, lit.r, lit.g, lit.b);
    cairo_pattern_add_color_stop_rgb(light, 1.0, dark.r, dark.g, dark.b);
    oval_path(cr, 0.0);
    cairo_set_source(cr, light);
    cairo_fill(cr);
    cairo_pattern_destroy(light);
    hub(cr, p_centre, 6, shade(metal, -0.2));
    hub(cr, t_centre, 6, shade(metal, -0.2));

    screw_head(cr, {17, 17}, 10, 40, metal);
    screw_head(cr, {background.width - 17.0, background.height - 17.0}, 10, 120, metal);
}

void draw_face(cairo_t* cr, const BitmapEntry&)
{
    textured_disc(cr, dial_centre, dial_radius + 0.5, dial_black, 0.15, 29);
    draw_side_bracket(cr, 12);
    // The 16 repeats the width inside draw_side_bracket; change both together to keep the brackets
    // mirrored.
    draw_side_bracket(cr, dial_face.width - 12 - 16);
    draw_pressure_scale(cr);
    draw_temperature_scale(cr);

    Font legend = label_font();
    text_centred(cr, legend, 14, {64, 127}, "OIL", marking);
    text_centred(cr, legend, 11, {189, 110}, "PSI", marking);
    text_centred(cr, legend, 11, {189, 126}, "x10", marking);
    // The literal is split because a hex escape takes in every hex digit that follows, and C is
    // one. The two bytes are the degree sign in UTF-8.
    text_centred(cr, legend, 11, {189, 146}, "\xC2\xB0" "C", marking);

    // The oval boss shows through from the background.
    cairo_save(cr);
    // Cut last, since anything painted inside the oval afterwards would hide the boss. It must
    // match the lit oval in the background, hence the same `grow` of 0.
    oval_path(cr, 0.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    cairo_restore(cr);
}

void draw_needle(cairo_t* cr, const BitmapEntry&)
{
    // Pointing right from the pivot pixel: a white blade over the full height
    // at its root with a notch in the middle rows, tapering to the last column.
    const double mid = needle_ofs.y + 0.5;
    // The black columns are counted inclusively, so the blade starts at the left edge of the next
    // one.
    const double root = needle_black_outer + 1;
    const double notch = needle_black_middle + 1;
    const double first_middle = needle_middle_rows[0];
    // The second entry is the last middle row itself; + 1 gives its lower edge.
    const double past_middle = needle_middle_rows[1] + 1;
    const double tip = dunholt::needle.width;
    cairo_new_path(cr);
    cairo_move_to(cr, root, 0);
    cairo_line_to(cr, tip, mid - 0.7);
    cairo_line_to(cr, tip, mid + 0.7);
    cairo_line_to(cr, root, dunholt::needle.height);
    cairo_line_to(cr, root, past_middle);
    cairo_line_to(cr, notch, past_middle);
    cairo_line_to(cr, notch, first_middle);
    cairo_line_to(cr, root, first_middle);
    cairo_close_path(cr);
    set_colour(cr, marking);
    cairo_fill(cr);

    // Over the oval the needle must stay see-through, whatever the shape above.
    clear_pixels(cr, 0, 0, needle_black_outer + 1, dunholt::needle.height);
    // The end column and row are exclusive here, matching the edges used for the outline, so this
    // also removes any soft edge pixels the fill left in the notch.
    clear_pixels(cr, 0, needle_middle_rows[0], needle_black_middle + 1, needle_middle_rows[1] + 1);
}
