// "Tolvar Zemk Fuel Flow 1": one calibrated needle over a 0..8 scale,
// the value capped at 1810.
#include "geometry.h"
#include "element_builders.h"
#include "gauge_header.h"
#include "record_shapes.h"

using namespace corvane;

extern GaugeHeader corvane_header;
// Declared ahead because the references run in a circle: the header stores this cell's address,
// while the elements the cell leads to are built with the header's address.
extern ElementHeader* corvane_root_cell;

// ---------------------------------------------------------------- header

// The seven plain forwarding routines.
constinit GaugeHeader corvane_header = gauge_header<named_header<corvane_header>>({
    .gauge_header_version = gauge_header_version_610,
    .gauge_name = "Tolvar Zemk Fuel Flow 1",
    .elements_list = &corvane_root_cell,
    .size_x_mm = 57,
});

extern "C" {
constinit ModuleLinkage Linkage = gauge_linkage(&corvane_header, module_version_610);
}

// ---------------------------------------------------------------- failures and calibration

constinit FailureRecord corvane_failures[] = {
    failure(failure_key_instrument, failure_action_needle_frozen), failure_list_end()};

// Spacing is uneven: about the pivot, 0 to 450 takes roughly 141 of the 247 degrees of sweep, and
// 450 to 1800 the rest. The face's marks use only the first and last entries, so moving either
// shifts the painted scale too.
constinit NonlinearityTable corvane_calibration = nonlinearity_table(calibration);

// ---------------------------------------------------------------- callback

// One-sided cap, written back into the variable; no lower bound, the fraction kept.
double __stdcall fuel_flow_cb(ModuleVar* var)
{
    // 2500 becomes 1810, while 1810 itself and negative values pass unchanged. A NaN fails the
    // comparison and also passes through.
    if (var->var_value > flow_cap) {
        var->var_value = flow_cap;
    }
    // Read after the cap, so the returned value and the stored one agree.
    return var->var_value;
}

// ---------------------------------------------------------------- element tree

extern StaticImageElement corvane_root;

constinit IconElement corvane_dial_face = icon_element(&corvane_header,
    {.resource_id = dial_face.id, .image_flags = image_flag_transparent | image_flag_spare_bit2},
    {.source_var = variable(0), .switch_type = icon_select_by_value, .switch_count = 1});

// The pivot and offset also place the painted hub and blade, so change them in the geometry
// header, not here.
constinit NeedleElement corvane_needle = needle_element(&corvane_header,
    {.resource_id = needle.id, .position = pivot, .ofs = needle_ofs, .failure_systems = corvane_failures,
     .image_flags = image_flag_transparent | image_flag_spare_bit1 | image_flag_spare_bit2},
    {.source_var = variable(0x8A), .update_cb = fuel_flow_cb, .aux_point = aux_point,
     .nonlinearity_table = corvane_calibration.points,
     .nonlinearity_table_size = count_of(corvane_calibration.points),
     .max_degrees_per_tick = 6});

// The null entry ends the list, as no count goes with it; keep it last when adding elements.
constinit ElementHeader* corvane_children[] = {&corvane_dial_face.header, &corvane_needle.header, nullptr};

constinit StaticImageElement corvane_root = static_image_element(&corvane_header,
    {.resource_id = background.id, .next_element = corvane_children, .failure_systems = corvane_failures,
     .image_flags = image_flag_transparent});

constinit ElementHeader* corvane_root_cell = &corvane_root.header;
