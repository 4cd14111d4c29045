// The host's table of service slots. A module calls slot n through the
// pointer at byte 4n; the host writes the table's address into the first
// ImportTable entry before it calls any routine of the module. Every slot
// is __stdcall and returns 0, which no module reads. A slot not named here
// is not provided: calling it is the gauge's fault.
//
// Services are called only from a gauge's lifecycle routines and its mouse
// functions (trigger_key_event), never from element callbacks, the gauge
// callback or module_init/deinit. A root or header handed to a service is
// the calling gauge's own; a list or variable lies in the module's
// writable data. The host takes no ownership of anything: it keeps
// pointers into the records it is handed until the matching kill or
// unregister.
#pragma once

#include "gauge_records.h"

#pragma pack(push, 4)

// Typed view of the host's service table, through which the lifecycle templates pass a gauge's
// root element or mouse list to the host. They fetch the table from the first ImportTable entry
// and call the slot that matches their own routine. A slot is found by position alone, so unused
// ones are kept as placeholders and nothing may be inserted or removed. For mouse lists the order
// matters: install the elements, install the list, register it, and at the end unregister it
// before killing the elements.
typedef uint32_t(__stdcall* ElementListService)(ElementHeader* root);
typedef uint32_t(__stdcall* ElementListServiceArg)(ElementHeader* root, uint32_t arg);
typedef uint32_t(__stdcall* MouseListInstallService)(MouseRect* list, GaugeHeader* header, PixelSize* background_size);
typedef uint32_t(__stdcall* MouseListService)(MouseRect* list, GaugeHeader* header);
typedef uint32_t(__stdcall* KeyEventService)(uint32_t event_id, uint32_t value);
typedef uint32_t(__stdcall* VarService)(ModuleVar* var);
// Only a placeholder. A slot must get its real signature before it is called, since under
// __stdcall the callee pops the arguments its own signature has.
typedef void(__stdcall* UnusedSlot)();

enum : uint32_t { panel_service_slot_count = 41 };

struct PanelServices {
    UnusedSlot slot_0_to_23[24];
    // 24, from query_routine: nothing the module relies on.
    ElementListService element_list_query;
    // 25, from install_routine (root, resource handle): loads every
    // element's bitmaps from the module's resources, fills loaded_image,
    // binds the elements' variables and gives each string its text_buffer.
    // The root's loaded_image is valid on return.
    ElementListServiceArg element_list_install;
    // 26, from initialize_routine: nothing the module relies on.
    ElementListService element_list_initialize;
    // 27, from update_routine: refreshes each element's variables and calls
    // its callback, parents before children, children in array order.
    ElementListService element_list_update;
    // 28, from generate_routine (root, phase): nothing the module relies on.
    ElementListServiceArg element_list_generate;
    // 29, from draw_routine: draws the tree as the last update left it,
    // hidden elements skipped.
    ElementListService element_list_plot;
    UnusedSlot slot_30;
    // 31, from kill_routine, after mouse_list_unregister: the host lets go
    // of the tree and puts its fields back to zero.
    ElementListService element_list_kill;
    // 32, from install_routine after element_list_install (list, header,
    // background size): the host takes the list and sizes its parent area
    // to the background.
    MouseListInstallService mouse_list_install;
    // 33, from install_routine after mouse_list_install: the areas go live.
    MouseListService mouse_list_register;
    // 34, from kill_routine before element_list_kill: the areas are dead and
    // the host lets go of the list.
    MouseListService mouse_list_unregister;
    UnusedSlot slot_35;
    // 36, from a mouse function (event id, value 0): the key event is
    // delivered to the simulator.
    KeyEventService trigger_key_event;
    UnusedSlot slot_37;
    // 38, from install or initialize (an own ModuleVar): binds it to the
    // variable of its var_id and loads var_value.
    VarService initialize_var;
    UnusedSlot slot_39;
    // 40, from update, on a bound own ModuleVar: var_value current on return.
    VarService lookup_var;
};

#pragma pack(pop)

// 41 slots of 4 bytes, 164 in all; a slot added without raising the count stops the build.
static_assert(sizeof(PanelServices) == panel_service_slot_count * 4);
static_assert(offsetof(PanelServices, element_list_query) == 96);
static_assert(offsetof(PanelServices, element_list_install) == 100);
static_assert(offsetof(PanelServices, element_list_initialize) == 104);
static_assert(offsetof(PanelServices, element_list_update) == 108);
static_assert(offsetof(PanelServices, element_list_generate) == 112);
static_assert(offsetof(PanelServices, element_list_plot) == 116);
static_assert(offsetof(PanelServices, slot_30) == 120);
static_assert(offsetof(PanelServices, element_list_kill) == 124);
static_assert(offsetof(PanelServices, mouse_list_install) == 128);
static_assert(offsetof(PanelServices, mouse_list_register) == 132);
static_assert(offsetof(PanelServices, mouse_list_unregister) == 136);
static_assert(offsetof(PanelServices, slot_35) == 140);
static_assert(offsetof(PanelServices, trigger_key_event) == 144);
static_assert(offsetof(PanelServices, slot_37) == 148);
static_assert(offsetof(PanelServices, initialize_var) == 152);
static_assert(offsetof(PanelServices, slot_39) == 156);
static_assert(offsetof(PanelServices, lookup_var) == 160);
