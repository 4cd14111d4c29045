// The gauge header and the module's Linkage, built from what a gauge sets.
// The seven lifecycle routines are the plain forwarding ones unless the gauge
// names its own; every word not given is zero.
#pragma once

#include "lifecycle.h"

// The header words a gauge sets. Header is how its routines find the header.
template <HeaderOf Header>
struct GaugeHeaderFields {
    uint32_t gauge_header_version = 0;
    const char* gauge_name = nullptr;
    ElementHeader** elements_list = nullptr;  // the cell holding the root element
    LifecycleRoutine query_routine = forward_query<Header>;
    LifecycleRoutineArg install_routine = forward_install<Header>;
    LifecycleRoutine initialize_routine = forward_initialize<Header>;
    LifecycleRoutine update_routine = forward_update<Header>;
    LifecycleRoutineArg generate_routine = forward_generate<Header>;
    LifecycleRoutine draw_routine = forward_draw<Header>;
    LifecycleRoutine kill_routine = forward_kill<Header>;
    uint32_t size_x_mm = 0;
    MouseRect* mouse_rect = nullptr;         // version 800 only
    GaugeCallback gauge_callback = nullptr;  // version 800 only
};

template <HeaderOf Header>
constexpr GaugeHeader gauge_header(const GaugeHeaderFields<Header>& f)
{
    return {
        .gauge_header_version = f.gauge_header_version,
        .gauge_name = f.gauge_name,
        .elements_list = f.elements_list,
        .query_routine = f.query_routine,
        .install_routine = f.install_routine,
        .initialize_routine = f.initialize_routine,
        .update_routine = f.update_routine,
        .generate_routine = f.generate_routine,
        .draw_routine = f.draw_routine,
        .kill_routine = f.kill_routine,
        .reserved_10 = 0,
        .size_x_mm = f.size_x_mm,
        .reserved_12 = {},
        .mouse_rect = f.mouse_rect,
        .gauge_callback = f.gauge_callback,
    };
}

// The version-800 header: the same words, then 27 zero words.
template <HeaderOf Header>
constexpr GaugeHeader800 gauge_header_800(const GaugeHeaderFields<Header>& f)
{
    return {.header = gauge_header<Header>(f), .reserved_22 = {}};
}

// Linkage: a gauge module with one header; flags and priority 0.
constexpr ModuleLinkage gauge_linkage(GaugeHeader* header, uint32_t module_version)
{
    return {
        .module_id = module_id_gauge,
        .module_init = module_init,
        .module_deinit = module_deinit,
        .module_flags = 0,
        .module_priority = 0,
        .module_version = module_version,
        .gauge_list = {header, nullptr},
    };
}
