// "fallowby": airspeed in knots, by a needle held on the 0..330 dial and by
// three digits that show the value as it comes, truncated to whole knots.
#include "geometry.h"
#include "element_builders.h"
#include "gauge_header.h"
#include "record_shapes.h"
#include "text_format.h"

using namespace fallowby;

extern GaugeHeader fallowby_header;
extern ElementHeader* fallowby_root_cell;

// ---------------------------------------------------------------- header

// The seven plain forwarding routines.
constinit GaugeHeader fallowby_header = gauge_header<named_header<fallowby_header>>({
    .gauge_header_version = gauge_header_version_610,
    .gauge_name = "fallowby",
    .elements_list = &fallowby_root_cell,
    .size_x_mm = 100,
});

extern "C" {
constinit ModuleLinkage Linkage = gauge_linkage(&fallowby_header, module_version_610);
}

// ---------------------------------------------------------------- calibration

constinit NonlinearityTable fallowby_calibration = nonlinearity_table(calibration);

// ---------------------------------------------------------------- callbacks

extern StringElement fallowby_readout;

// Held on the dial: NaN is not >= 0 and lands on zero. The variable is
// left as the host wrote it.
double __stdcall airspeed_needle_cb(ModuleVar* var)
{
    const double v = var->var_value;
    if (v > needle_max) {
        return needle_max;
    }
    if (!(v >= needle_min)) {
        return needle_min;
    }
    return v;
}

// Whole knots as a 64-bit truncation of which the low 32 bits are printed.
// Out of the 64-bit range (NaN included) the conversion is undefined, so such
// values are taken as 0 before converting.
static int32_t whole_knots(double value)
{
    constexpr double two_pow_63 = 9223372036854775808.0;
    if (!(value >= -two_pow_63 && value < two_pow_63)) {
        return 0;
    }
    const int64_t whole = static_cast<int64_t>(value);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
}

// Four or more characters (1000 knots and up, -100 and below) are cut to
// what the box holds: the host's buffer ends after char_count + NUL.
double __stdcall airspeed_readout_cb(double value)
{
    char text[16];  // "%03d" of any 32-bit value: at most 11 characters
    wsprintfA(text, "%03d", whole_knots(value));
    copy_text(fallowby_readout.text_buffer, text, fallowby_readout.char_count);
    return value;
}

// ---------------------------------------------------------------- element tree
// Each element is the only child of the one before: face, range arcs,
// readout, needle on top.

constinit NeedleElement fallowby_needle = needle_element(&fallowby_header,
    {.resource_id = needle.id, .position = pivot, .ofs = needle_ofs,
     .image_flags = image_flag_transparent | image_flag_spare_bit1 | image_flag_spare_bit14},
    {.source_var = variable(61), .update_cb = airspeed_needle_cb, .nonlinearity_table = fallowby_calibration.points,
     .nonlinearity_table_size = count_of(fallowby_calibration.points), .max_degrees_per_tick = 6});

constinit ElementHeader* fallowby_readout_children[] = {&fallowby_needle.header, nullptr};

constinit StringElement fallowby_readout = string_element(&fallowby_header,
    {.resource_id = no_resource, .position = {readout_box.x, readout_box.y},
     .next_element = fallowby_readout_children, .image_flags = image_flag_spare_bit1 | image_flag_spare_bit14},
    {.source_var = {variable(61), variable(0), variable(1)},
     .update_cb = airspeed_readout_cb,
     .box_size = {readout_box.width, readout_box.height},
     .fore_color = 0xFFFFFF,
     .back_color = 0x000000,
     .highlight_color = 0x5C5C5C,
     .font_name = "Courier New",
     .font_weight = font_weight_normal,
     .font_charset = font_charset_default,
     .draw_text_flags = text_centred_across | text_centred_down | text_one_line,
     .char_count = readout_chars});

constinit ElementHeader* fallowby_arcs_children[] = {&fallowby_readout.header, nullptr};

constinit StaticImageElement fallowby_arcs = static_image_element(&fallowby_header,
    {.resource_id = range_arcs.id, .next_element = fallowby_arcs_children,
     .image_flags = image_flag_transparent | image_flag_spare_bit14});

constinit ElementHeader* fallowby_face_children[] = {&fallowby_arcs.header, nullptr};

constinit StaticImageElement fallowby_face = static_image_element(&fallowby_header,
    {.resource_id = face.id, .next_element = fallowby_face_children,
     .image_flags = image_flag_transparent | image_flag_spare_bit14});

constinit ElementHeader* fallowby_root_cell = &fallowby_face.header;
