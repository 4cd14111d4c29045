// "fallowby": airspeed in knots, by a needle held on the 0..330 dial and by
// three digits that show the value as it comes, truncated to whole knots.
#include "geometry.h"
#include "lifecycle.h"
#include "record_shapes.h"
#include "text_format.h"

using namespace fallowby;

extern GaugeHeader fallowby_header;
extern ElementHeader* fallowby_root_cell;

// ---------------------------------------------------------------- header

constinit GaugeHeader fallowby_header = {
    .gauge_header_version = gauge_header_version_610,
    .gauge_name = "fallowby",
    .elements_list = &fallowby_root_cell,
    .query_routine = forward_query<named_header<fallowby_header>>,
    .install_routine = forward_install<named_header<fallowby_header>>,
    .initialize_routine = forward_initialize<named_header<fallowby_header>>,
    .update_routine = forward_update<named_header<fallowby_header>>,
    .generate_routine = forward_generate<named_header<fallowby_header>>,
    .draw_routine = forward_draw<named_header<fallowby_header>>,
    .kill_routine = forward_kill<named_header<fallowby_header>>,
    .reserved_10 = 0,
    .size_x_mm = 100,
    .reserved_12 = {},
    .mouse_rect = nullptr,
    .gauge_callback = nullptr,
};

extern "C" {
constinit ModuleLinkage Linkage = {
    .module_id = module_id_gauge,
    .module_init = module_init,
    .module_deinit = module_deinit,
    .module_flags = 0,
    .module_priority = 0,
    .module_version = module_version_610,
    .gauge_list = {&fallowby_header, nullptr},
};
}

// ---------------------------------------------------------------- calibration

constinit NonlinearityPoint fallowby_calibration[] = {
    nonlinearity_point(calibration[0]),  nonlinearity_point(calibration[1]),
    nonlinearity_point(calibration[2]),  nonlinearity_point(calibration[3]),
    nonlinearity_point(calibration[4]),  nonlinearity_point(calibration[5]),
    nonlinearity_point(calibration[6]),  nonlinearity_point(calibration[7]),
    nonlinearity_point(calibration[8]),  nonlinearity_point(calibration[9]),
    nonlinearity_point(calibration[10]), nonlinearity_point(calibration[11]),
};
static_assert(sizeof(fallowby_calibration) / sizeof(fallowby_calibration[0]) == calibration_points);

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

constinit NeedleElement fallowby_needle = {
    .header = {
        .element_type = element_type_needle,
        .resource_id = needle.id,
        .position = {pivot.x, pivot.y},
        .previous_position = {0, 0},
        .ofs = {needle_ofs.x, needle_ofs.y},
        .gauge_header = &fallowby_header,
        .previous_element = nullptr,
        .next_element = nullptr,
        .failure_systems = nullptr,
        .image_flags = 0x4003,
        .aircraft_special_instrumentation = 0,
        .reserved = 0,
    },
    .source_var = {.var_id = 61, .var_ptr = nullptr, .var_type = 0, .var_value = 0.0, .var_old = 0.0},
    .update_cb = airspeed_needle_cb,
    .reserved_92 = {},
    .aux_point = {0, 0},
    .nonlinearity_table = fallowby_calibration,
    .nonlinearity_table_size = calibration_points,
    .max_degrees_per_tick = 6,
    .host = {},
};

constinit ElementHeader* fallowby_readout_children[] = {&fallowby_needle.header, nullptr};

constinit StringElement fallowby_readout = {
    .header = {
        .element_type = element_type_string,
        .resource_id = 0xFFFFFFFF,
        .position = {readout_box.x, readout_box.y},
        .previous_position = {0, 0},
        .ofs = {0, 0},
        .gauge_header = &fallowby_header,
        .previous_element = nullptr,
        .next_element = fallowby_readout_children,
        .failure_systems = nullptr,
        .image_flags = 0x4002,
        .aircraft_special_instrumentation = 0,
        .reserved = 0,
    },
    .source_var = {
        {.var_id = 61, .var_ptr = nullptr, .var_type = 0, .var_value = 0.0, .var_old = 0.0},
        {.var_id = 0, .var_ptr = nullptr, .var_type = 0, .var_value = 0.0, .var_old = 0.0},
        {.var_id = 1, .var_ptr = nullptr, .var_type = 0, .var_value = 0.0, .var_old = 0.0},
    },
    .host_144 = {},
    .update_cb = airspeed_readout_cb,
    .text_buffer = nullptr,
    .reserved_188 = 0,
    .box_size = {readout_box.width, readout_box.height},
    .reserved_200 = {},
    .fore_color = 0xFFFFFF,
    .back_color = 0x000000,
    .highlight_color = 0x5C5C5C,
    .reserved_220 = {},
    .font_name = "Courier New",
    .font_weight = 400,
    .font_charset = 1,
    .draw_text_flags = 0x25,
    .char_count = readout_chars,
    .host_296 = {},
};

constinit ElementHeader* fallowby_arcs_children[] = {&fallowby_readout.header, nullptr};

constinit StaticImageElement fallowby_arcs = {
    .header = {
        .element_type = element_type_static_image,
        .resource_id = range_arcs.id,
        .position = {0, 0},
        .previous_position = {0, 0},
        .ofs = {0, 0},
        .gauge_header = &fallowby_header,
        .previous_element = nullptr,
        .next_element = fallowby_arcs_children,
        .failure_systems = nullptr,
        .image_flags = 0x4001,
        .aircraft_special_instrumentation = 0,
        .reserved = 0,
    },
    .loaded_image = nullptr,
    .host = {},
};

constinit ElementHeader* fallowby_face_children[] = {&fallowby_arcs.header, nullptr};

constinit StaticImageElement fallowby_face = {
    .header = {
        .element_type = element_type_static_image,
        .resource_id = face.id,
        .position = {0, 0},
        .previous_position = {0, 0},
        .ofs = {0, 0},
        .gauge_header = &fallowby_header,
        .previous_element = nullptr,
        .next_element = fallowby_face_children,
        .failure_systems = nullptr,
        .image_flags = 0x4001,
        .aircraft_special_instrumentation = 0,
        .reserved = 0,
    },
    .loaded_image = nullptr,
    .host = {},
};

constinit ElementHeader* fallowby_root_cell = &fallowby_face.header;
