// "Tolvar Zemk Oil Pressure Gauge.1": oil pressure over the top and oil
// temperature along the bottom of one dial, both needles on one bounding
// callback.
#include "geometry.h"
#include "lifecycle.h"
#include "record_shapes.h"

using namespace dunholt;

extern GaugeHeader dunholt_header;
extern ElementHeader* dunholt_root_cell;

// ---------------------------------------------------------------- header

constinit GaugeHeader dunholt_header = {
    .gauge_header_version = gauge_header_version_610,
    .gauge_name = "Tolvar Zemk Oil Pressure Gauge.1",
    .elements_list = &dunholt_root_cell,
    .query_routine = forward_query<named_header<dunholt_header>>,
    .install_routine = forward_install<named_header<dunholt_header>>,
    .initialize_routine = forward_initialize<named_header<dunholt_header>>,
    .update_routine = forward_update<named_header<dunholt_header>>,
    .generate_routine = forward_generate<named_header<dunholt_header>>,
    .draw_routine = forward_draw<named_header<dunholt_header>>,
    .kill_routine = forward_kill<named_header<dunholt_header>>,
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
    .gauge_list = {&dunholt_header, nullptr},
};
}

// ---------------------------------------------------------------- failures and calibration

// Shared by the root and both needles.
constinit FailureRecord dunholt_failures[] = {failure(1, 1), failure_list_end()};

constinit NonlinearityPoint dunholt_pressure_table[] = {
    nonlinearity_point(pressure_table[0]), nonlinearity_point(pressure_table[1]),
    nonlinearity_point(pressure_table[2]), nonlinearity_point(pressure_table[3]),
    nonlinearity_point(pressure_table[4]),
};
static_assert(sizeof(dunholt_pressure_table) / sizeof(dunholt_pressure_table[0]) == pressure_points);

constinit NonlinearityPoint dunholt_temperature_table[] = {
    nonlinearity_point(temperature_table[0]), nonlinearity_point(temperature_table[1]),
    nonlinearity_point(temperature_table[2]), nonlinearity_point(temperature_table[3]),
    nonlinearity_point(temperature_table[4]), nonlinearity_point(temperature_table[5]),
    nonlinearity_point(temperature_table[6]), nonlinearity_point(temperature_table[7]),
    nonlinearity_point(temperature_table[8]), nonlinearity_point(temperature_table[9]),
    nonlinearity_point(temperature_table[10]),
};
static_assert(sizeof(dunholt_temperature_table) / sizeof(dunholt_temperature_table[0]) == temperature_points);

// ---------------------------------------------------------------- callback

// Both needles: the bound is written back with its fraction, the whole part
// is shown. NaN fails the lower test and becomes 0.
double __stdcall oil_cb(ModuleVar* var)
{
    if (var->var_value > value_max) {
        var->var_value = value_max;
    }
    if (!(var->var_value >= value_min)) {
        var->var_value = value_min;
    }
    return static_cast<double>(static_cast<int32_t>(var->var_value));
}

// ---------------------------------------------------------------- element tree

constinit IconElement dunholt_dial_face = {
    .header = {
        .element_type = element_type_icon,
        .resource_id = dial_face.id,
        .position = {0, 0},
        .previous_position = {0, 0},
        .ofs = {0, 0},
        .gauge_header = &dunholt_header,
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

constinit NeedleElement dunholt_pressure_needle = {
    .header = {
        .element_type = element_type_needle,
        .resource_id = needle.id,
        .position = {pressure_pivot.x, pressure_pivot.y},
        .previous_position = {0, 0},
        .ofs = {needle_ofs.x, needle_ofs.y},
        .gauge_header = &dunholt_header,
        .previous_element = nullptr,
        .next_element = nullptr,
        .failure_systems = dunholt_failures,
        .image_flags = 0x7,
        .aircraft_special_instrumentation = 0,
        .reserved = 0,
    },
    .source_var = {.var_id = 0x94, .var_ptr = nullptr, .var_type = 0, .var_value = 0.0, .var_old = 0.0},
    .update_cb = oil_cb,
    .reserved_92 = {},
    .aux_point = {pressure_aux_point.x, pressure_aux_point.y},
    .nonlinearity_table = dunholt_pressure_table,
    .nonlinearity_table_size = pressure_points,
    .max_degrees_per_tick = 6,
    .host = {},
};

constinit NeedleElement dunholt_temperature_needle = {
    .header = {
        .element_type = element_type_needle,
        .resource_id = needle.id,
        .position = {temperature_pivot.x, temperature_pivot.y},
        .previous_position = {0, 0},
        .ofs = {needle_ofs.x, needle_ofs.y},
        .gauge_header = &dunholt_header,
        .previous_element = nullptr,
        .next_element = nullptr,
        .failure_systems = dunholt_failures,
        .image_flags = 0x7,
        .aircraft_special_instrumentation = 0,
        .reserved = 0,
    },
    .source_var = {.var_id = 0x93, .var_ptr = nullptr, .var_type = 0, .var_value = 0.0, .var_old = 0.0},
    .update_cb = oil_cb,
    .reserved_92 = {},
    .aux_point = {temperature_aux_point.x, temperature_aux_point.y},
    .nonlinearity_table = dunholt_temperature_table,
    .nonlinearity_table_size = temperature_points,
    .max_degrees_per_tick = 6,
    .host = {},
};

constinit ElementHeader* dunholt_children[] = {
    &dunholt_dial_face.header, &dunholt_pressure_needle.header, &dunholt_temperature_needle.header, nullptr};

constinit StaticImageElement dunholt_root = {
    .header = {
        .element_type = element_type_static_image,
        .resource_id = background.id,
        .position = {0, 0},
        .previous_position = {0, 0},
        .ofs = {0, 0},
        .gauge_header = &dunholt_header,
        .previous_element = nullptr,
        .next_element = dunholt_children,
        .failure_systems = dunholt_failures,
        .image_flags = 0x1,
        .aircraft_special_instrumentation = 0,
        .reserved = 0,
    },
    .loaded_image = nullptr,
    .host = {},
};

constinit ElementHeader* dunholt_root_cell = &dunholt_root.header;
