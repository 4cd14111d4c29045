/*
 * Builds the table of service routines that the host offers to gauge modules. Each slot first
 * receives a stub that reports its own number, and the slots the host implements are then
 * overwritten with wrappers that forward to a method of the gauge now running. Exceptions derived
 * from std::exception become a guard_escape call, so they do not travel through module frames.
 */
#include "runtime/services.h"

#include <array>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "runtime/gauge.h"
#include "runtime/guard.h"

namespace {

// Relies on guard_escape not returning: the callers use the result without a null test.
Gauge* calling_gauge(const char* service)
{
    Gauge* g = current_gauge();
    if (!g) {
        guard_escape(std::string(service) + " called outside any routine of a gauge");
    }
    return g;
}

// Host errors never cross into module frames: they are turned into an
// unwind to the guarded call site (outside the catch block).
template <auto Method, class... Args>
uint32_t __stdcall service(Args... args)
{
    // The table entries carry no gauge argument, so the target is whichever gauge is current at
    // the time of the call.
    Gauge* g = calling_gauge("a service");
    // Declared outside the try block so that the message outlives the exception object, which is
    // gone once the catch block ends.
    std::string error;
    try {
        (g->*Method)(args...);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!error.empty()) {
        guard_escape("host fault in a service: " + error);
    }
    return 0;
}

// One instantiation per slot, so the function address alone identifies which slot was called.
template <int Slot>
void __stdcall missing_slot()
{
    guard_escape("called service slot " + std::to_string(Slot) + " (byte " + std::to_string(4 * Slot) +
                 "), which this host does not provide");
}

// Expands the index sequence into one stub address per slot, in slot order: element 0 is
// missing_slot<0>, and so on.
template <size_t... N>
std::array<void*, panel_service_slot_count> missing_slots(std::index_sequence<N...>)
{
    return {reinterpret_cast<void*>(&missing_slot<N>)...};
}

PanelServices make_table()
{
    std::array<void*, panel_service_slot_count> slots =
        missing_slots(std::make_index_sequence<panel_service_slot_count>{});
    PanelServices table;
    // The copy treats the table as a plain run of pointers, so a field added without changing
    // panel_service_slot_count stops the build here.
    static_assert(sizeof table == sizeof slots);
    std::memcpy(&table, slots.data(), sizeof table);
    // These assignments must follow the copy, which would otherwise put the stubs back over them.
    table.element_list_query = &service<&Gauge::element_list_query, ElementHeader*>;
    table.element_list_install = &service<&Gauge::element_list_install, ElementHeader*, uint32_t>;
    table.element_list_initialize = &service<&Gauge::element_list_initialize, ElementHeader*>;
    table.element_list_update = &service<&Gauge::element_list_update, ElementHeader*>;
    table.element_list_generate = &service<&Gauge::element_list_generate, ElementHeader*, uint32_t>;
    table.element_list_plot = &service<&Gauge::element_list_plot, ElementHeader*>;
    table.element_list_kill = &service<&Gauge::element_list_kill, ElementHeader*>;
    table.mouse_list_install = &service<&Gauge::mouse_list_install, MouseRect*, GaugeHeader*, PixelSize*>;
    table.mouse_list_register = &service<&Gauge::mouse_list_register, MouseRect*, GaugeHeader*>;
    table.mouse_list_unregister = &service<&Gauge::mouse_list_unregister, MouseRect*, GaugeHeader*>;
    table.trigger_key_event = &service<&Gauge::trigger_key_event, uint32_t, uint32_t>;
    table.initialize_var = &service<&Gauge::initialize_var, ModuleVar*>;
    table.lookup_var = &service<&Gauge::lookup_var, ModuleVar*>;
    return table;
}

}  // namespace

PanelServices* host_services()
{
    // Built once, on the first call; later calls return the same address, which stays valid until
    // the program's static objects are gone.
    static PanelServices table = make_table();
    return &table;
}
