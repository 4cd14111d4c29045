// Module side of the frame: the import table every module exports, and the
// lifecycle routines that hand a gauge's root element to the host's services.
//
// The order of calls, which every module relies on and the host keeps to:
//   1. The host loads the module, reads Linkage and ImportTable, writes its
//      PanelServices address into ImportTable's first entry and calls
//      module_init. No routine runs before that address is written.
//   2. For the gauge of each header in gauge_list, while it is on a panel:
//      query_routine     may come first; needs nothing.
//      install_routine   (resource handle) before any other routine. It
//                        calls element_list_install first, then, for a
//                        version-610 gauge with a mouse list,
//                        mouse_list_install with the background size the
//                        install left in the root (background_size below)
//                        and mouse_list_register. It may bind own
//                        variables with initialize_var.
//      initialize_routine after install; element_list_initialize, and may
//                        bind own variables. A variable is bound before
//                        the first lookup_var on it.
//      then, each frame: update_routine (element_list_update; may look up
//                        own variables and show or hide elements before or
//                        after it), generate_routine (phase, passed on to
//                        element_list_generate) and draw_routine
//                        (element_list_plot). What an update changes is in
//                        place before the next draw.
//      kill_routine      once; a version-610 gauge with a mouse list calls
//                        mouse_list_unregister, then element_list_kill.
//      A version-800 gauge_callback hears notify_installed after install,
//      notify_initialized after initialize and notify_killing before kill.
//      Mouse functions run only between register and unregister (610) or
//      install and kill (800), never inside another routine of the module.
//      A gauge is installed at most once at a time; after a kill it may be
//      installed again, and the whole install sequence repeats.
//   3. module_deinit, and the library is unloaded.
//
// Every routine reads the root through the header's elements_list cell at
// the time of the call and ignores the services' results. Gauge state lives
// in module-level variables and survives a kill and a new install.
#pragma once

#include "panel_services.h"

extern "C" struct ImportTable ImportTable;

inline PanelServices* panel_services()
{
    return static_cast<PanelServices*>(::ImportTable.entries[0].import_data);
}

// module_init and module_deinit: nothing to do in any module. Both run
// outside every gauge and may call no service.
void __stdcall module_init();
void __stdcall module_deinit();

// How a gauge's routines find their header: named directly, or through the
// first entry of the module's gauge_list.
typedef GaugeHeader* (*HeaderOf)();

template <GaugeHeader& Header>
GaugeHeader* named_header()
{
    return &Header;
}

template <ModuleLinkage& Linkage>
GaugeHeader* listed_header()
{
    return Linkage.gauge_list[0];
}

template <HeaderOf Header>
ElementHeader* gauge_root()
{
    return *Header()->elements_list;
}

template <HeaderOf Header>
void __stdcall forward_query()
{
    panel_services()->element_list_query(gauge_root<Header>());
}

template <HeaderOf Header>
void __stdcall forward_install(uint32_t resource_handle)
{
    panel_services()->element_list_install(gauge_root<Header>(), resource_handle);
}

template <HeaderOf Header>
void __stdcall forward_initialize()
{
    panel_services()->element_list_initialize(gauge_root<Header>());
}

template <HeaderOf Header>
void __stdcall forward_update()
{
    panel_services()->element_list_update(gauge_root<Header>());
}

template <HeaderOf Header>
void __stdcall forward_generate(uint32_t phase)
{
    panel_services()->element_list_generate(gauge_root<Header>(), phase);
}

template <HeaderOf Header>
void __stdcall forward_draw()
{
    panel_services()->element_list_plot(gauge_root<Header>());
}

template <HeaderOf Header>
void __stdcall forward_kill()
{
    panel_services()->element_list_kill(gauge_root<Header>());
}

// Version-610 mouse lists. The background size is read from the root's
// loaded image (its PixelSize at byte 4), which only exists once
// element_list_install has returned: valid only within install.
template <HeaderOf Header>
PixelSize* background_size()
{
    auto* root = reinterpret_cast<StaticImageElement*>(gauge_root<Header>());
    return reinterpret_cast<PixelSize*>(static_cast<char*>(root->loaded_image) + 4);
}

template <HeaderOf Header, MouseRect* List>
void install_mouse_list()
{
    panel_services()->mouse_list_install(List, Header(), background_size<Header>());
    panel_services()->mouse_list_register(List, Header());
}

template <HeaderOf Header, MouseRect* List>
void __stdcall install_with_mouse(uint32_t resource_handle)
{
    panel_services()->element_list_install(gauge_root<Header>(), resource_handle);
    install_mouse_list<Header, List>();
}

template <HeaderOf Header, MouseRect* List>
void __stdcall kill_with_mouse()
{
    panel_services()->mouse_list_unregister(List, Header());
    panel_services()->element_list_kill(gauge_root<Header>());
}
