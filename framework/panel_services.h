// The host's table of service slots. A module calls slot n through the
// pointer at byte 4n; the host writes the table's address into the first
// ImportTable entry before it calls any routine of the module.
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
    // 24 pointers of 4 bytes, which brings element_list_query to byte 96.
    UnusedSlot slot_0_to_23[24];
    ElementListService element_list_query;              // 24
    // The second argument is the resource handle that the install routine received.
    ElementListServiceArg element_list_install;         // 25
    ElementListService element_list_initialize;         // 26
    ElementListService element_list_update;             // 27
    ElementListServiceArg element_list_generate;        // 28
    ElementListService element_list_plot;               // 29
    UnusedSlot slot_30;
    ElementListService element_list_kill;               // 31
    // The size comes from the root's loaded image, so element_list_install has to run first.
    MouseListInstallService mouse_list_install;         // 32
    MouseListService mouse_list_register;               // 33
    MouseListService mouse_list_unregister;             // 34
    UnusedSlot slot_35;
    KeyEventService trigger_key_event;                  // 36
    UnusedSlot slot_37;
    VarService initialize_var;                          // 38
    UnusedSlot slot_39;
    VarService lookup_var;                              // 40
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
