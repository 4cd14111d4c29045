// "greythorn": the flap needle over a RET..40 degree scale. Two enable
// variables choose between the dial image with the first needle and the bare
// face with the second needle.
#include "geometry.h"
#include "hidden_bit.h"
#include "lifecycle.h"
#include "record_shapes.h"

using namespace greythorn;

extern GaugeHeader greythorn_header;
extern ElementHeader* greythorn_root_cell;
extern MouseRect greythorn_mouse[];

void __stdcall greythorn_initialize();
void __stdcall greythorn_update();

// ---------------------------------------------------------------- header

constinit GaugeHeader greythorn_header = {
    .gauge_header_version = gauge_header_version_610,
    .gauge_name = "greythorn",
    .elements_list = &greythorn_root_cell,
    .query_routine = forward_query<named_header<greythorn_header>>,
    .install_routine = install_with_mouse<named_header<greythorn_header>, greythorn_mouse>,
    .initialize_routine = greythorn_initialize,
    .update_routine = greythorn_update,
    .generate_routine = forward_generate<named_header<greythorn_header>>,
    .draw_routine = forward_draw<named_header<greythorn_header>>,
    .kill_routine = kill_with_mouse<named_header<greythorn_header>, greythorn_mouse>,
    .reserved_10 = 0,
    .size_x_mm = 57,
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
    .gauge_list = {&greythorn_header, nullptr},
};
}

// ---------------------------------------------------------------- enable variables

// Kept outside the element tree and refreshed by the gauge itself.
constinit ModuleVar greythorn_enable_first = {
    .var_id = 0x0A, .var_ptr = nullptr, .var_type = 0, .var_value = 0.0, .var_old = 0.0};
constinit ModuleVar greythorn_enable_second = {
    .var_id = 0x301, .var_ptr = nullptr, .var_type = 0, .var_value = 0.0, .var_old = 0.0};

// ---------------------------------------------------------------- failures and calibration

constinit FailureRecord greythorn_needle_failures[] = {failure(1, 1), failure_list_end()};

constinit NonlinearityPoint greythorn_calibration[] = {
    nonlinearity_point(calibration[0]), nonlinearity_point(calibration[1]),
    nonlinearity_point(calibration[2]), nonlinearity_point(calibration[3]),
    nonlinearity_point(calibration[4]),
};
static_assert(sizeof(greythorn_calibration) / sizeof(greythorn_calibration[0]) ==
              sizeof(calibration) / sizeof(calibration[0]));

// ---------------------------------------------------------------- callback

// Clamped on a copy: the variable keeps what the host put there. NaN fails
// the >= test and so lands on RET.
double __stdcall flap_clamp_cb(ModuleVar* var)
{
    const double x = var->var_value;
    if (x > flap_full) {
        return flap_full;
    }
    if (!(x >= 0.0)) {
        return 0.0;
    }
    return x;
}

// ---------------------------------------------------------------- element tree

constinit NeedleElement greythorn_second_needle = {
    .header = {
        .element_type = element_type_needle,
        .resource_id = needle.id,
        .position = {pivot.x, pivot.y},
        .previous_position = {0, 0},
        .ofs = {needle_ofs.x, needle_ofs.y},
        .gauge_header = &greythorn_header,
        .previous_element = nullptr,
        .next_element = nullptr,
        .failure_systems = greythorn_needle_failures,
        .image_flags = 0x4003,
        .aircraft_special_instrumentation = 0,
        .reserved = 0,
    },
    .source_var = {.var_id = 0x148, .var_ptr = nullptr, .var_type = 0, .var_value = 0.0, .var_old = 0.0},
    .update_cb = flap_clamp_cb,
    .reserved_92 = {},
    .aux_point = {aux_point.x, aux_point.y},
    .nonlinearity_table = greythorn_calibration,
    .nonlinearity_table_size = sizeof(greythorn_calibration) / sizeof(greythorn_calibration[0]),
    .max_degrees_per_tick = 4,
    .host = {},
};

constinit ElementHeader* greythorn_first_needle_children[] = {&greythorn_second_needle.header, nullptr};

constinit NeedleElement greythorn_first_needle = {
    .header = {
        .element_type = element_type_needle,
        .resource_id = needle.id,
        .position = {pivot.x, pivot.y},
        .previous_position = {0, 0},
        .ofs = {needle_ofs.x, needle_ofs.y},
        .gauge_header = &greythorn_header,
        .previous_element = nullptr,
        .next_element = greythorn_first_needle_children,
        .failure_systems = greythorn_needle_failures,
        .image_flags = 0x4003,
        .aircraft_special_instrumentation = 0,
        .reserved = 0,
    },
    .source_var = {.var_id = 0x148, .var_ptr = nullptr, .var_type = 0, .var_value = 0.0, .var_old = 0.0},
    .update_cb = flap_clamp_cb,
    .reserved_92 = {},
    .aux_point = {aux_point.x, aux_point.y},
    .nonlinearity_table = greythorn_calibration,
    .nonlinearity_table_size = sizeof(greythorn_calibration) / sizeof(greythorn_calibration[0]),
    .max_degrees_per_tick = 4,
    .host = {},
};

constinit ElementHeader* greythorn_dial_children[] = {&greythorn_first_needle.header, nullptr};

constinit StaticImageElement greythorn_dial = {
    .header = {
        .element_type = element_type_static_image,
        .resource_id = dial.id,
        .position = {dial_position.x, dial_position.y},
        .previous_position = {0, 0},
        .ofs = {0, 0},
        .gauge_header = &greythorn_header,
        .previous_element = nullptr,
        .next_element = greythorn_dial_children,
        .failure_systems = nullptr,
        .image_flags = 0x4003,
        .aircraft_special_instrumentation = 0,
        .reserved = 0,
    },
    .loaded_image = nullptr,
    .host = {},
};

constinit ElementHeader* greythorn_root_children[] = {&greythorn_dial.header, nullptr};

constinit StaticImageElement greythorn_root = {
    .header = {
        .element_type = element_type_static_image,
        .resource_id = face.id,
        .position = {0, 0},
        .previous_position = {0, 0},
        .ofs = {0, 0},
        .gauge_header = &greythorn_header,
        .previous_element = nullptr,
        .next_element = greythorn_root_children,
        .failure_systems = nullptr,
        .image_flags = 0x4001,
        .aircraft_special_instrumentation = 0,
        .reserved = 0,
    },
    .loaded_image = nullptr,
    .host = {},
};

constinit ElementHeader* greythorn_root_cell = &greythorn_root.header;

// ---------------------------------------------------------------- mouse list

// Installed and registered like any other list, but nothing on it is clickable.
constinit MouseRect greythorn_mouse[] = {mouse_parent(), mouse_end_of_parent(), mouse_end_of_list()};

// ---------------------------------------------------------------- lifecycle additions

void __stdcall greythorn_initialize()
{
    forward_initialize<named_header<greythorn_header>>();
    panel_services()->initialize_var(&greythorn_enable_first);
    panel_services()->initialize_var(&greythorn_enable_second);
}

// An enable variable that is 0 or not a number counts as off.
static bool is_off(double value)
{
    return value == 0.0 || value != value;
}

void __stdcall greythorn_update()
{
    panel_services()->lookup_var(&greythorn_enable_first);
    panel_services()->lookup_var(&greythorn_enable_second);

    const bool enabled = !is_off(greythorn_enable_first.var_value) && !is_off(greythorn_enable_second.var_value);
    set_element_hidden(greythorn_dial.header, !enabled);
    set_element_hidden(greythorn_first_needle.header, !enabled);
    set_element_hidden(greythorn_second_needle.header, enabled);

    forward_update<named_header<greythorn_header>>();
}
