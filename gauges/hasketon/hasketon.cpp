// "hasketon": a two-position NAV/GPS switch. The picture follows token 848;
// a click makes the host send the toggle event, no module code runs.
#include "geometry.h"
#include "element_builders.h"
#include "gauge_header.h"
#include "record_shapes.h"

using namespace hasketon;

extern GaugeHeader hasketon_header;
extern ElementHeader* hasketon_root_cell;
extern MouseRect hasketon_mouse[];

// ---------------------------------------------------------------- header

// Plain forwarding routines; install and kill also install and remove the mouse list.
constinit GaugeHeader hasketon_header = gauge_header<named_header<hasketon_header>>({
    .gauge_header_version = gauge_header_version_610,
    .gauge_name = "hasketon",
    .elements_list = &hasketon_root_cell,
    .install_routine = install_with_mouse<named_header<hasketon_header>, hasketon_mouse>,
    .kill_routine = kill_with_mouse<named_header<hasketon_header>, hasketon_mouse>,
    .size_x_mm = 83,
});

extern "C" {
constinit ModuleLinkage Linkage = gauge_linkage(&hasketon_header, module_version_610);
}

// ---------------------------------------------------------------- callback

// Token 848 is 0 while the NAV radio drives navigation: image 1, lever up.
// Anything else, negative included, is GPS; NaN counts as 0.
double __stdcall nav_gps_switch_cb(ModuleVar* var)
{
    const double source = var->var_value;
    return source == 0.0 || source != source ? 1.0 : 0.0;
}

// ---------------------------------------------------------------- element tree

constinit IconElement hasketon_switch = icon_element(&hasketon_header,
    {.resource_id = switch_down.id, .position = switch_position,
     .image_flags = image_flag_transparent | image_flag_spare_bit1},
    {.source_var = variable(0x350), .update_cb = nav_gps_switch_cb,
     .switch_type = icon_select_by_value, .switch_count = 2});
static_assert(switch_up.id == switch_down.id + 3);

constinit ElementHeader* hasketon_root_children[] = {&hasketon_switch.header, nullptr};

constinit StaticImageElement hasketon_root = static_image_element(&hasketon_header,
    {.resource_id = plate.id, .next_element = hasketon_root_children, .image_flags = image_flag_transparent});

constinit ElementHeader* hasketon_root_cell = &hasketon_root.header;

// ---------------------------------------------------------------- mouse list

enum : uint32_t { nav_gps_toggle_event = 0x10347 };

constinit MouseRect hasketon_mouse[] = {
    mouse_parent(),
    mouse_child_event(pixel_box(click_area), nav_gps_toggle_event),
    mouse_end_of_parent(),
    mouse_end_of_list(),
};
