// "kestle": ten autopilot mode lamps that follow the simulator's variables,
// eleven push buttons whose areas carry the autopilot commands. The gauge
// keeps no mode logic; the host sends each area's event by itself.
#include "geometry.h"
#include "element_builders.h"
#include "gauge_header.h"
#include "record_shapes.h"

using namespace elsmere;

extern GaugeHeader elsmere_header;
extern ElementHeader* elsmere_root_cell;
extern MouseRect elsmere_mouse_areas[];

void __stdcall elsmere_install(uint32_t resource_handle);
void __stdcall elsmere_update();

// ---------------------------------------------------------------- header

// Plain forwarding routines but for these three.
constinit GaugeHeader elsmere_header = gauge_header<named_header<elsmere_header>>({
    .gauge_header_version = gauge_header_version_610,
    .gauge_name = "kestle",
    .elements_list = &elsmere_root_cell,
    .install_routine = elsmere_install,
    .update_routine = elsmere_update,
    .kill_routine = kill_with_mouse<named_header<elsmere_header>, elsmere_mouse_areas>,
    .size_x_mm = 57,
});

extern "C" {
constinit ModuleLinkage Linkage = gauge_linkage(&elsmere_header, module_version_610);
}

// ---------------------------------------------------------------- own variable

// Pitch trim: only its sign is shown. Outside the element tree, so the gauge
// binds and refreshes it itself.
constinit ModuleVar autopilot_trim = variable(0x78);

// ---------------------------------------------------------------- lamp callbacks

// Both read the trim as the last look-up left it, not their own argument.
// A NaN trim fails the >= test and so lights DN, never UP; -0.0 lights neither.
double __stdcall autopilot_trim_down_cb(ModuleVar*)
{
    return autopilot_trim.var_value >= 0.0 ? 0.0 : 1.0;
}

double __stdcall autopilot_trim_up_cb(ModuleVar*)
{
    return autopilot_trim.var_value > 0.0 ? 1.0 : 0.0;
}

// ---------------------------------------------------------------- element tree

constinit FailureRecord elsmere_lamp_failures[] = {
    failure(failure_key_instrument, failure_action_lamp_dark), failure_list_end()};

// Every lamp is a two-image icon (dark, lit) chosen by a 0/1 value.
constexpr IconElement lamp_icon(const Lamp& lamp, uint32_t var_id, VarCallback callback,
                                uint32_t special_instrumentation)
{
    return icon_element(&elsmere_header,
        {.resource_id = lamp.dark.id, .position = lamp.position, .failure_systems = elsmere_lamp_failures,
         .image_flags = image_flag_transparent | image_flag_spare_bit1 | image_flag_spare_bit2,
         .aircraft_special_instrumentation = special_instrumentation},
        {.source_var = variable(var_id), .update_cb = callback, .switch_type = icon_select_by_value,
         .switch_count = 2});
}

// Stored on the HDG lamp alone, for a host that knows it; this one does not.
enum : uint32_t { heading_lamp_instrumentation = 0x7A };

constinit IconElement elsmere_ap = lamp_icon(lamps[lamp_ap], 0x67, nullptr, 0);
constinit IconElement elsmere_att = lamp_icon(lamps[lamp_att], 0x6E, nullptr, 0);
constinit IconElement elsmere_hdg = lamp_icon(lamps[lamp_hdg], 0x6A, nullptr, heading_lamp_instrumentation);
constinit IconElement elsmere_alt = lamp_icon(lamps[lamp_alt], 0x6C, nullptr, 0);
constinit IconElement elsmere_yd = lamp_icon(lamps[lamp_yd], 0x72, nullptr, 0);
constinit IconElement elsmere_nav = lamp_icon(lamps[lamp_nav], 0x69, nullptr, 0);
constinit IconElement elsmere_apr = lamp_icon(lamps[lamp_apr], 0x70, nullptr, 0);
constinit IconElement elsmere_rev = lamp_icon(lamps[lamp_rev], 0x71, nullptr, 0);
constinit IconElement elsmere_trim_dn = lamp_icon(lamps[lamp_trim_dn], 0, autopilot_trim_down_cb, 0);
constinit IconElement elsmere_trim_up = lamp_icon(lamps[lamp_trim_up], 0, autopilot_trim_up_cb, 0);

constinit ElementHeader* elsmere_lamps[] = {
    &elsmere_ap.header,  &elsmere_att.header, &elsmere_hdg.header, &elsmere_alt.header,
    &elsmere_yd.header,  &elsmere_nav.header, &elsmere_apr.header, &elsmere_rev.header,
    &elsmere_trim_dn.header, &elsmere_trim_up.header, nullptr,
};
static_assert(sizeof(elsmere_lamps) / sizeof(elsmere_lamps[0]) == lamp_count + 1);

constinit StaticImageElement elsmere_root = static_image_element(&elsmere_header,
    {.resource_id = background.id, .next_element = elsmere_lamps, .image_flags = image_flag_transparent});

constinit ElementHeader* elsmere_root_cell = &elsmere_root.header;

// ---------------------------------------------------------------- mouse areas

constexpr MouseRect button(int area)
{
    return mouse_child_event(pixel_box(button_areas[area].box), button_areas[area].event_id);
}

enum : uint32_t { autopilot_help_id = 0xA013 };

// No code runs on a click: every button carries its event. TST has no area.
constinit MouseRect elsmere_mouse_areas[] = {
    mouse_parent(autopilot_help_id),
    button(0), button(1), button(2), button(3), button(4), button(5),
    button(6), button(7), button(8), button(9), button(10),
    mouse_end_of_parent(),
    mouse_end_of_list(),
};
static_assert(sizeof(elsmere_mouse_areas) / sizeof(elsmere_mouse_areas[0]) == button_area_count + 3);

// ---------------------------------------------------------------- lifecycle additions

// The trim is bound between the elements (the mouse list needs their
// background size) and the mouse areas.
void __stdcall elsmere_install(uint32_t resource_handle)
{
    panel_services()->element_list_install(gauge_root<named_header<elsmere_header>>(), resource_handle);
    panel_services()->initialize_var(&autopilot_trim);
    install_mouse_list<named_header<elsmere_header>, elsmere_mouse_areas>();
}

// The trim is looked up after the elements, so the trim lamps, whose callbacks
// run inside element_list_update, show the previous update's trim.
void __stdcall elsmere_update()
{
    panel_services()->element_list_update(gauge_root<named_header<elsmere_header>>());
    panel_services()->lookup_var(&autopilot_trim);
}
