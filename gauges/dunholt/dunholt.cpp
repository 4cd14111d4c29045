// "Tolvar Zemk Oil Pressure Gauge.1": oil pressure over the top and oil
// temperature along the bottom of one dial, both needles on one bounding
// callback.
#include "geometry.h"
#include "element_builders.h"
#include "gauge_header.h"
#include "record_shapes.h"

using namespace dunholt;

extern GaugeHeader dunholt_header;
extern ElementHeader* dunholt_root_cell;

// ---------------------------------------------------------------- header

// The seven plain forwarding routines.
constinit GaugeHeader dunholt_header = gauge_header<named_header<dunholt_header>>({
    .gauge_header_version = gauge_header_version_610,
    .gauge_name = "Tolvar Zemk Oil Pressure Gauge.1",
    .elements_list = &dunholt_root_cell,
    .size_x_mm = 57,
});

extern "C" {
constinit ModuleLinkage Linkage = gauge_linkage(&dunholt_header, module_version_610);
}

// ---------------------------------------------------------------- failures and calibration

// Shared by the root and both needles.
constinit FailureRecord dunholt_failures[] = {
    failure(failure_key_instrument, failure_action_needle_frozen), failure_list_end()};

constinit NonlinearityTable dunholt_pressure_table = nonlinearity_table(pressure_table);

constinit NonlinearityTable dunholt_temperature_table = nonlinearity_table(temperature_table);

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

constinit IconElement dunholt_dial_face = icon_element(&dunholt_header,
    {.resource_id = dial_face.id, .image_flags = image_flag_transparent | image_flag_spare_bit2},
    {.source_var = variable(0), .switch_type = icon_select_by_value, .switch_count = 1});

constinit NeedleElement dunholt_pressure_needle = needle_element(&dunholt_header,
    {.resource_id = needle.id, .position = pressure_pivot, .ofs = needle_ofs, .failure_systems = dunholt_failures,
     .image_flags = image_flag_transparent | image_flag_spare_bit1 | image_flag_spare_bit2},
    {.source_var = variable(0x94), .update_cb = oil_cb, .aux_point = pressure_aux_point,
     .nonlinearity_table = dunholt_pressure_table.points,
     .nonlinearity_table_size = count_of(dunholt_pressure_table.points),
     .max_degrees_per_tick = 6});

constinit NeedleElement dunholt_temperature_needle = needle_element(&dunholt_header,
    {.resource_id = needle.id, .position = temperature_pivot, .ofs = needle_ofs, .failure_systems = dunholt_failures,
     .image_flags = image_flag_transparent | image_flag_spare_bit1 | image_flag_spare_bit2},
    {.source_var = variable(0x93), .update_cb = oil_cb, .aux_point = temperature_aux_point,
     .nonlinearity_table = dunholt_temperature_table.points,
     .nonlinearity_table_size = count_of(dunholt_temperature_table.points),
     .max_degrees_per_tick = 6});

constinit ElementHeader* dunholt_children[] = {
    &dunholt_dial_face.header, &dunholt_pressure_needle.header, &dunholt_temperature_needle.header, nullptr};

constinit StaticImageElement dunholt_root = static_image_element(&dunholt_header,
    {.resource_id = background.id, .next_element = dunholt_children, .failure_systems = dunholt_failures,
     .image_flags = image_flag_transparent});

constinit ElementHeader* dunholt_root_cell = &dunholt_root.header;
