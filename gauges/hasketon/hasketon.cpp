// "hasketon": a two-position NAV/GPS switch. The picture follows token 848;
// a click makes the host send the toggle event, no module code runs.
#include "geometry.h"
#include "lifecycle.h"
#include "record_shapes.h"

using namespace hasketon;

extern GaugeHeader hasketon_header;
extern ElementHeader* hasketon_root_cell;
extern MouseRect hasketon_mouse[];

// ---------------------------------------------------------------- header

constinit GaugeHeader hasketon_header = {
    .gauge_header_version = gauge_header_version_610,
    .gauge_name = "hasketon",
    .elements_list = &hasketon_root_cell,
    .query_routine = forward_query<named_header<hasketon_header>>,
    .install_routine = install_with_mouse<named_header<hasketon_header>, hasketon_mouse>,
    .initialize_routine = forward_initialize<named_header<hasketon_header>>,
    .update_routine = forward_update<named_header<hasketon_header>>,
    .generate_routine = forward_generate<named_header<hasketon_header>>,
    .draw_routine = forward_draw<named_header<hasketon_header>>,
    .kill_routine = kill_with_mouse<named_header<hasketon_header>, hasketon_mouse>,
    .reserved_10 = 0,
    .size_x_mm = 83,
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
    .gauge_list = {&hasketon_header, nullptr},
};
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

constinit IconElement hasketon_switch = {
    .header = {
        .element_type = element_type_icon,
        .resource_id = switch_down.id,
        .position = {switch_position.x, switch_position.y},
        .previous_position = {0, 0},
        .ofs = {0, 0},
        .gauge_header = &hasketon_header,
        .previous_element = nullptr,
        .next_element = nullptr,
        .failure_systems = nullptr,
        .image_flags = 0x3,
        .aircraft_special_instrumentation = 0,
        .reserved = 0,
    },
    .source_var = {.var_id = 0x350, .var_ptr = nullptr, .var_type = 0, .var_value = 0.0, .var_old = 0.0},
    .update_cb = nav_gps_switch_cb,
    .reserved_92 = {},
    .switch_type = 0,
    .switch_count = 2,
    .host = {},
};
static_assert(switch_up.id == switch_down.id + 3);

constinit ElementHeader* hasketon_root_children[] = {&hasketon_switch.header, nullptr};

constinit StaticImageElement hasketon_root = {
    .header = {
        .element_type = element_type_static_image,
        .resource_id = plate.id,
        .position = {0, 0},
        .previous_position = {0, 0},
        .ofs = {0, 0},
        .gauge_header = &hasketon_header,
        .previous_element = nullptr,
        .next_element = hasketon_root_children,
        .failure_systems = nullptr,
        .image_flags = 0x1,
        .aircraft_special_instrumentation = 0,
        .reserved = 0,
    },
    .loaded_image = nullptr,
    .host = {},
};

constinit ElementHeader* hasketon_root_cell = &hasketon_root.header;

// ---------------------------------------------------------------- mouse list

constinit MouseRect hasketon_mouse[] = {
    mouse_parent(),
    mouse_child_event(pixel_box(click_area), 0x10347),
    mouse_end_of_parent(),
    mouse_end_of_list(),
};
