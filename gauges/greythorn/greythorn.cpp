// "greythorn": the flap needle over a RET..40 degree scale. Two enable
// variables choose between the dial image with the first needle and the bare
// face with the second needle.
#include "geometry.h"
#include "hidden_bit.h"
#include "element_builders.h"
#include "gauge_header.h"
#include "record_shapes.h"

using namespace greythorn;

extern GaugeHeader greythorn_header;
extern ElementHeader* greythorn_root_cell;
extern MouseRect greythorn_mouse[];

void __stdcall greythorn_initialize();
void __stdcall greythorn_update();

// ---------------------------------------------------------------- header

// Plain forwarding routines but for these four.
constinit GaugeHeader greythorn_header = gauge_header<named_header<greythorn_header>>({
    .gauge_header_version = gauge_header_version_610,
    .gauge_name = "greythorn",
    .elements_list = &greythorn_root_cell,
    .install_routine = install_with_mouse<named_header<greythorn_header>, greythorn_mouse>,
    .initialize_routine = greythorn_initialize,
    .update_routine = greythorn_update,
    .kill_routine = kill_with_mouse<named_header<greythorn_header>, greythorn_mouse>,
    .size_x_mm = 57,
});

extern "C" {
constinit ModuleLinkage Linkage = gauge_linkage(&greythorn_header, module_version_610);
}

// ---------------------------------------------------------------- enable variables

// Kept outside the element tree and refreshed by the gauge itself.
constinit ModuleVar greythorn_enable_first = variable(0x0A);
constinit ModuleVar greythorn_enable_second = variable(0x301);

// ---------------------------------------------------------------- failures and calibration

constinit FailureRecord greythorn_needle_failures[] = {
    failure(failure_key_instrument, failure_action_needle_frozen), failure_list_end()};

constinit NonlinearityTable greythorn_calibration = nonlinearity_table(calibration);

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

constexpr uint32_t flap_flags = image_flag_transparent | image_flag_spare_bit1 | image_flag_spare_bit14;

// Both needles alike; only the first has a child, the second needle.
constexpr NeedleElement flap_needle(ElementHeader** next_element)
{
    return needle_element(&greythorn_header,
        {.resource_id = needle.id, .position = pivot, .ofs = needle_ofs, .next_element = next_element,
         .failure_systems = greythorn_needle_failures, .image_flags = flap_flags},
        {.source_var = variable(0x148), .update_cb = flap_clamp_cb, .aux_point = aux_point,
         .nonlinearity_table = greythorn_calibration.points,
         .nonlinearity_table_size = count_of(greythorn_calibration.points),
         .max_degrees_per_tick = 4});
}

constinit NeedleElement greythorn_second_needle = flap_needle(nullptr);

constinit ElementHeader* greythorn_first_needle_children[] = {&greythorn_second_needle.header, nullptr};

constinit NeedleElement greythorn_first_needle = flap_needle(greythorn_first_needle_children);

constinit ElementHeader* greythorn_dial_children[] = {&greythorn_first_needle.header, nullptr};

constinit StaticImageElement greythorn_dial = static_image_element(&greythorn_header,
    {.resource_id = dial.id, .position = dial_position, .next_element = greythorn_dial_children,
     .image_flags = flap_flags});

constinit ElementHeader* greythorn_root_children[] = {&greythorn_dial.header, nullptr};

constinit StaticImageElement greythorn_root = static_image_element(&greythorn_header,
    {.resource_id = face.id, .next_element = greythorn_root_children,
     .image_flags = image_flag_transparent | image_flag_spare_bit14});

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
