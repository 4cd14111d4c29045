// The services a gauge's module calls through the slot table, each
// checking what it was handed before it acts.
#include "runtime/gauge.h"

#include "base/error.h"

// Drops calls once max_service_log entries are held, so the log keeps the first ones and does not
// rotate.
void Gauge::log_service(const char* service)
{
    // The start of a run is what tests and inspect read; a long run stays bounded.
    if (service_log_.size() < max_service_log) {
        service_log_.push_back(service);
    }
}

// guard_escape does not return, so a caller that gets past this line holds the gauge's own root.
void Gauge::check_root(ElementHeader* root, const char* service)
{
    // Logged before the check, so that a refused call still shows up in the log.
    log_service(service);
    if (root != layout_.root()) {
        guard_escape(std::string(service) + " was handed an element that is not the gauge's root");
    }
}

void Gauge::element_list_query(ElementHeader* root)
{
    check_root(root, "element_list_query");
}

void Gauge::element_list_install(ElementHeader* root, uint32_t resource_handle)
{
    check_root(root, "element_list_install");
    // A second install must be preceded by element_list_kill, which releases the first one's
    // states and bindings.
    if (elements_.installed()) {
        guard_escape("element_list_install called again without element_list_kill");
    }
    // A module handle is the address its image is mapped at, so its low 32 bits are what the
    // module must pass here.
    if (resource_handle != static_cast<uint32_t>(reinterpret_cast<uintptr_t>(module_.handle()))) {
        guard_escape("element_list_install was handed resource handle " + hex(resource_handle) +
                     ", not the module's");
    }
    // Cleared first, because a fault inside install() ends this call and nothing after it would
    // run.
    art_.clear();
    elements_.install();
}

void Gauge::element_list_initialize(ElementHeader* root)
{
    check_root(root, "element_list_initialize");
}

void Gauge::element_list_update(ElementHeader* root)
{
    check_root(root, "element_list_update");
    if (!elements_.installed()) {
        guard_escape("element_list_update before element_list_install");
    }
    elements_.update();
}

// The second argument is ignored; only the root is checked.
void Gauge::element_list_generate(ElementHeader* root, uint32_t)
{
    check_root(root, "element_list_generate");
}

void Gauge::element_list_plot(ElementHeader* root)
{
    check_root(root, "element_list_plot");
    if (!elements_.installed()) {
        guard_escape("element_list_plot before element_list_install");
    }
    plot_now();
}

void Gauge::element_list_kill(ElementHeader* root)
{
    check_root(root, "element_list_kill");
    // Only version 610 is held to this order: mouse_list_register sets `live`, and
    // mouse_list_unregister has to come before the kill. Version-800 gauges carry their mouse list
    // in the header.
    if (layout_.version == gauge_header_version_610 && mouse_.live) {
        guard_escape("element_list_kill while the mouse list is still registered");
    }
    release();
}

void Gauge::mouse_list_install(MouseRect* list, GaugeHeader* header, PixelSize* size)
{
    log_service("mouse_list_install");
    if (header != layout_.header) {
        guard_escape("mouse_list_install was handed another gauge's header");
    }
    if (!elements_.installed()) {
        guard_escape("mouse_list_install before element_list_install");
    }
    // `size` is dereferenced below, so it must be one of two known places: the host's own record
    // of the root's image, or readable memory of the module.
    if (size != &elements_.root_loaded().size && !module_.bounds().contains(size, sizeof *size)) {
        guard_escape("mouse_list_install was handed a background size that is neither the root's loaded image "
                     "nor inside the module");
    }
    // Collects faults instead of throwing them, so the walk returns here and its first line can
    // leave through guard_escape like every other breach.
    Faults faults(module_.name(), true);
    std::vector<MouseRect*> records = walk_mouse_list(module_.bounds(), list, faults);
    if (faults.any()) {
        guard_escape(faults.lines().front());
    }
    mouse_.take(list, std::move(records), *size);
}

void Gauge::mouse_list_register(MouseRect* list, GaugeHeader* header)
{
    log_service("mouse_list_register");
    if (header != layout_.header || !mouse_.installed || list != mouse_.list) {
        guard_escape("mouse_list_register of a list that mouse_list_install did not take");
    }
    mouse_.live = true;
}

// Does not ask whether the list was registered: one that was only installed may be taken back too.
void Gauge::mouse_list_unregister(MouseRect* list, GaugeHeader* header)
{
    log_service("mouse_list_unregister");
    if (header != layout_.header || !mouse_.installed || list != mouse_.list) {
        guard_escape("mouse_list_unregister of a list that is not installed");
    }
    mouse_.clear();
}

void Gauge::trigger_key_event(uint32_t id, uint32_t value)
{
    log_service("trigger_key_event");
    variables_.send_key_event(id, value);
}

void Gauge::check_own_var(ModuleVar* var, const char* service)
{
    log_service(service);
    // Has to come before any use of `var`, since the services read and write the record behind it.
    if (!module_.bounds().writable(var, sizeof *var)) {
        guard_escape(std::string(service) + " was handed a variable " +
                     module_.bounds().why_not(var, sizeof *var, access_write));
    }
}

void Gauge::initialize_var(ModuleVar* var)
{
    check_own_var(var, "initialize_var");
    // Binding is repeated on every call, but the pointer enters own_vars_ once: initializing the
    // same variable twice leaves one entry.
    bind_var(*var, variables_);
    for (ModuleVar* v : own_vars_) {
        if (v == var) {
            return;
        }
    }
    own_vars_.push_back(var);
}

void Gauge::lookup_var(ModuleVar* var)
{
    check_own_var(var, "lookup_var");
    // Read only after check_own_var has shown that the record lies in the module.
    if (var->var_type != var_type_bound_f64) {
        guard_escape("lookup_var on a variable (token " + hex(var->var_id) + ") that initialize_var has not bound");
    }
    refresh_var(*var, variables_);
}

