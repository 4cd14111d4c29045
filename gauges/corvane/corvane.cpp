// "Tolvar Zemk Fuel Flow 1": one calibrated needle over a 0..8 scale,
// the value capped at 1810.
#include "geometry.h"
#include "lifecycle.h"
#include "record_shapes.h"

using namespace corvane;

extern GaugeHeader corvane_header;
extern ElementHeader* corvane_root_cell;

// ---------------------------------------------------------------- header

constinit GaugeHeader corvane_header = {
    .gauge_header_version = gauge_header_version_610,
    .gauge_name = "Tolvar Zemk Fuel Flow 1",
    .elements_list = &corvane_root_cell,
    .query_routine = forward_query<named_header<corvane_header>>,
    .install_routine = forward_install<named_header<corvane_header>>,
    .initialize_routine = forward_initialize<named_header<corvane_header>>,
    .update_routine = forward_update<named_header<corvane_header>>,
    .generate_routine = forward_generate<named_header<corvane_header>>,
    .draw_routine = forward_draw<named_header<corvane_header>>,
    .kill_routine = forward_kill<named_header<corvane_header>>,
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
    .gauge_list = {&corvane_header, nullptr},
};
}

// ---------------------------------------------------------------- failures and calibration

constinit FailureRecord corvane_failures[] = {failure(1, 1), failure_list_end()};

constinit NonlinearityPoint corvane_calibration[] = {
    nonlinearity_point(calibration[0]), nonlinearity_point(calibration[1]),
    nonlinearity_point(calibration[2]), nonlinearity_point(calibration[3]),
    nonlinearity_point(calibration[4]),
};
static_assert(sizeof(corvane_calibration) / sizeof(corvane_calibration[0]) ==
              sizeof(calibration) / sizeof(calibration[0]));

// ---------------------------------------------------------------- callback

// One-sided cap, written back into the variable; no lower bound, the fraction kept.
double __stdcall fuel_flow_cb(ModuleVar* var)
{
    if (var->var_value > flow_cap) {
        var->var_value = flow_cap;
    }
    return var->var_value;
}

// ---------------------------------------------------------------- element tree

extern StaticImageElement corvane_root;

constinit IconElement corvane_dial_face = {
    .header = {
        .element_type = element_type_icon,
        .resource_id = dial_face.id,
        .position = {0, 0},
        .previous_position = {0, 0},
        .ofs = {0, 0},
        .gauge_header = &corvane_header,
        .previous_element = nullptr,
        .next_element = nullptr,
        .failure_systems = nullptr,
        .image_flags = 0x5,
        .aircraft_special_instrumentation = 0,
        .reserved = 0,
    },
    .source_var = {.var_id = 0, .var_ptr = nullptr, .var_type = 0, .var_value = 0.0, .var_old = 0.0},
    .update_cb = nullptr,
    .reserved_92 = {},
    .switch_type = 0,
    .switch_count = 1,
    .host = {},
};

constinit NeedleElement corvane_needle = {
    .header = {
        .element_type = element_type_needle,
        .resource_id = needle.id,
        .position = {pivot.x, pivot.y},
        .previous_position = {0, 0},
        .ofs = {needle_ofs.x, needle_ofs.y},
        .gauge_header = &corvane_header,
        .previous_element = nullptr,
        .next_element = nullptr,
        .failure_systems = corvane_failures,
        .image_flags = 0x7,
        .aircraft_special_instrumentation = 0,
        .reserved = 0,
    },
    .source_var = {.var_id = 0x8A, .var_ptr = nullptr, .var_type = 0, .var_value = 0.0, .var_old = 0.0},
    .update_cb = fuel_flow_cb,
    .reserved_92 = {},
    .aux_point = {aux_point.x, aux_point.y},
    .nonlinearity_table = corvane_calibration,
    .nonlinearity_table_size = sizeof(corvane_calibration) / sizeof(corvane_calibration[0]),
    .max_degrees_per_tick = 6,
    .host = {},
};

constinit ElementHeader* corvane_children[] = {&corvane_dial_face.header, &corvane_needle.header, nullptr};

constinit StaticImageElement corvane_root = {
    .header = {
        .element_type = element_type_static_image,
        .resource_id = background.id,
        .position = {0, 0},
        .previous_position = {0, 0},
        .ofs = {0, 0},
        .gauge_header = &corvane_header,
        .previous_element = nullptr,
        .next_element = corvane_children,
        .failure_systems = corvane_failures,
        .image_flags = 0x1,
        .aircraft_special_instrumentation = 0,
        .reserved = 0,
    },
    .loaded_image = nullptr,
    .host = {},
};

constinit ElementHeader* corvane_root_cell = &corvane_root.header;
