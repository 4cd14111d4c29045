// Module side of the frame: the import table every module exports, and the
// lifecycle routines that hand a gauge's root element to the host's services.
// Every routine reads the root through the header's elements_list cell at the
// time of the call.
#pragma once

#include "panel_services.h"

extern "C" struct ImportTable ImportTable;

inline PanelServices* panel_services()
{
    return static_cast<PanelServices*>(::ImportTable.entries[0].import_data);
}

// module_init and module_deinit: nothing to do in any module.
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
// loaded image, which only exists once element_list_install has returned.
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
