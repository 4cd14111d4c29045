/*
 * Finds fonts through fontconfig, refusing substitutes, and draws text as filled Cairo paths
 * placed by measured ink and capital height. Every lookup goes through resolve, which yields a
 * face or nullptr; the callers turn nullptr into a failure, a false or a try at the next family.
 * The radial and multi-line routines work out positions and leave the drawing to text_centred,
 * while text_along_arc places its glyphs itself. Drawing and measuring restore the context's font
 * and transform afterwards; use_font alone leaves its change in place.
 */
#include "text.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace art {

namespace {

constexpr double pi = 3.14159265358979323846;

bool family_matches(FcPattern* match, const char* family)
{
    FcChar8* name = nullptr;
    // A font can carry several family names, so each is compared, ignoring case, until the index
    // runs out.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (strcasecmp(reinterpret_cast<const char*>(name), family) == 0) return true;
    }
    return false;
}

// nullptr when the family does not resolve as asked.
cairo_font_face_t* resolve(const char* family, bool bold)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // Both substitutions must come before FcFontMatch, which expects a pattern with configuration
    // rules and defaults filled in.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;
    int weight = 0;
    int slant = 0;
    // FcFontMatch returns the nearest font, not necessarily the one requested, so family, weight
    // and slant are all checked again. Regular accepts any weight below demibold; bold needs at
    // least bold.
    bool ok = family_matches(match, family) && FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
              (bold ? weight >= FC_WEIGHT_BOLD : weight < FC_WEIGHT_DEMIBOLD) &&
              FcPatternGetInteger(match, FC_SLANT, 0, &slant) == FcResultMatch && slant == FC_SLANT_ROMAN;
    cairo_font_face_t* face = ok ? cairo_ft_font_face_create_for_pattern(match) : nullptr;
    FcPatternDestroy(match);
    return face;
}

struct Ink {
    double x_bearing;
    double width;
    double advance;
};

Ink ink(cairo_t* cr, const char* text)
{
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    return {e.x_bearing, e.width, e.x_advance};
}

// Measured on H, which has a flat top and stands on the baseline. y_bearing is negative above the
// baseline, hence the minus sign.
double cap_height(cairo_t* cr)
{
    cairo_text_extents_t e;
    cairo_text_extents(cr, "H", &e);
    return -e.y_bearing;
}

}  // namespace

Font font(const char* family, bool bold)
{
    cairo_font_face_t* face = resolve(family, bold);
    if (!face) fail("font \"%s\"%s does not resolve on this machine", family, bold ? " bold" : "");
    return {face, family};
}

bool font_available(const char* family, bool bold)
{
    cairo_font_face_t* face = resolve(family, bold);
    if (face) cairo_font_face_destroy(face);
    return face != nullptr;
}

Font first_font(std::initializer_list<const char*> families, bool bold)
{
    std::string tried;
    for (const char* family : families) {
        if (cairo_font_face_t* face = resolve(family, bold)) return {face, family};
        tried += tried.empty() ? "" : ", ";
        tried += family;
    }
    fail("none of the fonts %s%s resolves on this machine", tried.c_str(), bold ? " (bold)" : "");
}

Font numeral_font()
{
    // The static makes the font search run once; later calls return the same face.
    static Font f = first_font({"DejaVu Sans Condensed", "Liberation Sans Narrow"}, true);
    return f;
}

Font label_font()
{
    static Font f = first_font({"DejaVu Sans", "Liberation Sans"}, true);
    return f;
}

Font readout_font()
{
    static Font f = first_font({"DejaVu Sans Mono", "Liberation Mono"}, false);
    return f;
}

void use_font(cairo_t* cr, Font font, double size)
{
    cairo_set_font_face(cr, font.face);
    cairo_set_font_size(cr, size);
}

double text_width(cairo_t* cr, Font font, double size, const char* text)
{
    cairo_save(cr);
    use_font(cr, font, size);
    double w = ink(cr, text).width;
    cairo_restore(cr);
    return w;
}

void text_centred(cairo_t* cr, Font font, double size, Point at, const char* text, Rgb colour, double rotate)
{
    cairo_save(cr);
    use_font(cr, font, size);
    Ink i = ink(cr, text);
    double cap = cap_height(cr);
    cairo_translate(cr, at.x, at.y);
    cairo_rotate(cr, rotate * pi / 180.0);
    // Clears any path left by the caller, which cairo_fill would otherwise paint as well.
    cairo_new_path(cr);
    // Puts the middle of the ink at the origin: with x_bearing 2 and width 20 the text starts at
    // -12 and its ink spans -10 to 10. The baseline lies half a capital below.
    cairo_move_to(cr, -(i.x_bearing + i.width / 2), cap / 2);
    cairo_text_path(cr, text);
    set_colour(cr, colour);
    cairo_fill(cr);
    cairo_restore(cr);
}

void text_at_radius(cairo_t* cr, Font font, double size, Point centre, double angle, double radius,
                    const char* text, Rgb colour, bool tangential)
{
    double a = angle * pi / 180.0;
    Point at = {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
    // Adding 90 turns the tops outwards: at 270, the top of the dial, the text is rotated by 360
    // and stands upright.
    text_centred(cr, font, size, at, text, colour, tangential ? angle + 90.0 : 0.0);
}

void text_along_arc(cairo_t* cr, Font font, double size, Point centre, double radius, double mid_angle,
                    const char* text, Rgb colour, bool tops_out)
{
    cairo_save(cr);
    use_font(cr, font, size);
    double cap = cap_height(cr);
    // The baseline circle: capitals straddle `radius`.
    double base_r = tops_out ? radius - cap / 2 : radius + cap / 2;
    double total = ink(cr, text).advance;
    double sign = tops_out ? 1.0 : -1.0;
    double pos = -total / 2;  // arc length from the middle, along the reading direction
    size_t n = std::strlen(text);
    // Takes one byte per glyph, so the text must be plain ASCII.
    for (size_t k = 0; k < n; ++k) {
        char glyph[2] = {text[k], 0};
        Ink g = ink(cr, glyph);
        double mid = pos + g.advance / 2;
        // Arc length divided by radius is an angle in radians: 9.5 along a baseline of radius 95
        // turns by 0.1. The sign makes text with tops in run counter-clockwise.
        double a = mid_angle * pi / 180.0 + sign * mid / base_r;
        cairo_save(cr);
        cairo_translate(cr, centre.x + base_r * std::cos(a), centre.y + base_r * std::sin(a));
        cairo_rotate(cr, a + sign * pi / 2);
        cairo_new_path(cr);
        cairo_move_to(cr, -g.advance / 2, 0);
        cairo_text_path(cr, glyph);
        set_colour(cr, colour);
        cairo_fill(cr);
        cairo_restore(cr);
        pos += g.advance;
    }
    cairo_restore(cr);
}

void text_lines_centred(cairo_t* cr, Font font, double size, Point at, const char* text, Rgb colour,
                        double line_gap)
{
    std::vector<std::string> lines;
    std::string line;
    for (const char* p = text;; ++p) {
        // The terminator also closes a line, so empty text gives one empty line, and a trailing
        // newline adds an empty line that counts towards the height.
        if (*p == '\n' || *p == 0) {
            lines.push_back(line);
            line.clear();
            if (*p == 0) break;
        } else {
            line += *p;
        }
    }
    double step = size * line_gap;
    // Three lines at size 20 and gap 1.15 are 23 apart, so they sit at at.y - 23, at.y and at.y +
    // 23.
    double first = at.y - step * double(lines.size() - 1) / 2;
    for (size_t k = 0; k < lines.size(); ++k) {
        text_centred(cr, font, size, {at.x, first + step * double(k)}, lines[k].c_str(), colour);
    }
}

}  // namespace art
