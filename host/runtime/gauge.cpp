#include "runtime/gauge.h"

#include <cmath>
#include <cstring>
#include <iostream>

#include "base/error.h"
#include "drawing/text.h"

namespace {

std::string area_label(size_t index)
{
    return "mouse function of area " + std::to_string(index);
}

}  // namespace

Gauge::Gauge(Module& module, GaugeHeader* header, Variables& variables, Failures& failures)
    : module_(module), variables_(variables), failures_(failures)
{
    Faults faults(module.name());
    layout_ = walk_gauge(module, header, faults);
    states_.resize(layout_.elements.size());
}

Gauge::~Gauge()
{
    if (stage_ == GaugeStage::installed) {
        kill();
    }
    release();
}

template <class F>
bool Gauge::call(const std::string& routine, F&& f)
{
    CallSite site{&module_.name(), &module_.bounds(), this, routine};
    std::string error;
    if (guarded(site, f, error)) {
        return true;
    }
    fail(error);
    return false;
}

void Gauge::fail(const std::string& line)
{
    stage_ = GaugeStage::failed;
    if (error_.empty()) {
        error_ = line;
    }
}

bool Gauge::routine(const char* name, LifecycleRoutine r)
{
    return r == nullptr || call(name, [r] { r(); });
}

bool Gauge::routine(const char* name, LifecycleRoutineArg r, uint32_t arg)
{
    return r == nullptr || call(name, [r, arg] { r(arg); });
}

bool Gauge::notify(uint32_t notification)
{
    GaugeHeader* h = layout_.header;
    if (layout_.version != gauge_header_version_800 || !h->gauge_callback) {
        return true;
    }
    GaugeCallback cb = h->gauge_callback;
    return call("gauge_callback (notification " + std::to_string(notification) + ")",
                [cb, h, notification] { cb(h, notification, 0); });
}

bool Gauge::install()
{
    if (stage_ == GaugeStage::failed) {
        return false;
    }
    if (stage_ == GaugeStage::installed) {
        fail(module_.name() + ": gauge \"" + name() + "\" installed twice without a kill");
        return false;
    }
    if (!module_.connected()) {
        fail(module_.name() + ": gauge installed before the service table was written into ImportTable");
        return false;
    }
    GaugeHeader* h = layout_.header;
    const uint32_t handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(module_.handle()));
    if (!routine("query_routine", h->query_routine) || !routine("install_routine", h->install_routine, handle)) {
        return false;
    }
    if (!elements_installed_) {
        fail(module_.name() + ": install_routine returned without calling element_list_install");
        return false;
    }
    stage_ = GaugeStage::installed;
    if (layout_.version == gauge_header_version_800 && h->mouse_rect) {
        mouse_.take(h->mouse_rect, layout_.header_mouse_list, size());
        mouse_.live = true;
    }
    return notify(notify_installed) && routine("initialize_routine", h->initialize_routine) &&
           notify(notify_initialized);
}

bool Gauge::frame()
{
    if (stage_ != GaugeStage::installed) {
        if (stage_ != GaugeStage::failed) {
            fail(module_.name() + ": gauge \"" + name() + "\" updated while not installed");
        }
        return false;
    }
    GaugeHeader* h = layout_.header;
    ++frames_;
    const uint64_t plots = plots_;
    if (!routine("update_routine", h->update_routine) || !routine("generate_routine", h->generate_routine, 0) ||
        !routine("draw_routine", h->draw_routine)) {
        return false;
    }
    // A panel in the simulator would show nothing new: the author must hear
    // of it, once, though the gauge goes on.
    if (plots_ == plots && !unplotted_reported_) {
        unplotted_reported_ = true;
        const std::string line = module_.name() + ": gauge \"" + name() +
                                 "\": its draw_routine did not call element_list_plot, so nothing new is drawn";
        if (on_report) {
            on_report(line);
        } else {
            std::cerr << line << "\n";
        }
    }
    return true;
}

bool Gauge::kill()
{
    if (stage_ != GaugeStage::installed) {
        return stage_ != GaugeStage::failed;
    }
    bool ok = notify(notify_killing) && routine("kill_routine", layout_.header->kill_routine);
    release();
    if (ok) {
        stage_ = GaugeStage::killed;
    }
    return ok;
}

void Gauge::release()
{
    if (elements_installed_) {
        for (size_t i = 0; i < layout_.elements.size(); ++i) {
            ElementHeader* e = layout_.elements[i].record;
            switch (e->element_type) {
            case element_kind_fixed_image:
                reinterpret_cast<StaticImageElement*>(e)->loaded_image = nullptr;
                break;
            case element_kind_needle:
                unbind_var(reinterpret_cast<NeedleElement*>(e)->source_var);
                break;
            case element_kind_icon:
                unbind_var(reinterpret_cast<IconElement*>(e)->source_var);
                break;
            case element_kind_text: {
                auto* s = reinterpret_cast<StringElement*>(e);
                s->text_buffer = nullptr;
                for (ModuleVar& v : s->source_var) {
                    unbind_var(v);
                }
                break;
            }
            }
            states_[i] = ElementState{};
        }
        elements_installed_ = false;
        plotted_.clear();
    }
    for (ModuleVar* v : own_vars_) {
        unbind_var(*v);
    }
    own_vars_.clear();
    mouse_.clear();
}

PixelSize Gauge::size() const
{
    if (states_.empty() || states_[0].images.empty()) {
        return {0, 0};
    }
    return {states_[0].images[0].width, states_[0].images[0].height};
}

bool Gauge::settled() const
{
    for (size_t i = 0; i < layout_.elements.size(); ++i) {
        if (layout_.elements[i].type == element_kind_needle && std::fabs(states_[i].angle - states_[i].target) > 1e-9) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- services

void Gauge::log_service(const char* service)
{
    // The start of a run is what tests and inspect read; a long run stays bounded.
    if (service_log_.size() < max_service_log) {
        service_log_.push_back(service);
    }
}

void Gauge::check_root(ElementHeader* root, const char* service)
{
    log_service(service);
    if (root != layout_.root()) {
        guard_escape(std::string(service) + " was handed an element that is not the gauge's root");
    }
}

void Gauge::element_list_query(ElementHeader* root)
{
    check_root(root, "element_list_query");
}

void Gauge::load_images(int index)
{
    const ElementInfo& info = layout_.elements[index];
    ElementState& st = states_[index];
    ElementHeader* e = info.record;
    std::vector<uint32_t> ids;
    if (e->element_type == element_kind_icon) {
        auto* icon = reinterpret_cast<IconElement*>(e);
        for (uint32_t k = 0; k < icon->switch_count; ++k) {
            ids.push_back(e->resource_id + 3 * k);
        }
    } else if (e->element_type != element_kind_text) {
        ids.push_back(e->resource_id);
    }
    for (size_t k = 0; k < ids.size(); ++k) {
        Bitmap bitmap;
        std::string error;
        bool missing = false;
        // An icon image past the first may be absent as long as it is never
        // selected (the DME's HOLD knob has no second picture).
        if (!module_.bitmap(ids[k], bitmap, error, &missing) && !(missing && k > 0)) {
            guard_escape(info.label + ": " + error);
        }
        st.images.push_back(std::move(bitmap));
    }
}

void Gauge::element_list_install(ElementHeader* root, uint32_t resource_handle)
{
    check_root(root, "element_list_install");
    if (elements_installed_) {
        guard_escape("element_list_install called again without element_list_kill");
    }
    if (resource_handle != static_cast<uint32_t>(reinterpret_cast<uintptr_t>(module_.handle()))) {
        guard_escape("element_list_install was handed resource handle " + hex(resource_handle) +
                     ", not the module's");
    }
    Faults faults(module_.name(), true);
    for (size_t i = 0; i < layout_.elements.size(); ++i) {
        const ElementInfo& info = layout_.elements[i];
        ElementState& st = states_[i];
        ElementHeader* e = info.record;
        st = ElementState{};
        load_images(static_cast<int>(i));
        if (e->failure_systems) {
            st.failures = walk_failure_list(module_.bounds(), e->failure_systems, faults, info.label);
        }
        switch (e->element_type) {
        case element_kind_fixed_image: {
            auto* s = reinterpret_cast<StaticImageElement*>(e);
            st.loaded = {0x4D424850u, {st.images[0].width, st.images[0].height}, e->resource_id};
            s->loaded_image = &st.loaded;
            break;
        }
        case element_kind_needle: {
            auto* n = reinterpret_cast<NeedleElement*>(e);
            if (n->source_var.var_id) {
                bind_var(n->source_var, variables_);
            }
            st.calibration = make_calibration(e->position, n->nonlinearity_table, n->nonlinearity_table_size);
            // A needle rests on its first entry until its first update.
            st.angle = st.target = st.calibration.angles[0];
            break;
        }
        case element_kind_icon: {
            auto* icon = reinterpret_cast<IconElement*>(e);
            if (icon->source_var.var_id) {
                bind_var(icon->source_var, variables_);
            }
            break;
        }
        case element_kind_text: {
            auto* s = reinterpret_cast<StringElement*>(e);
            for (ModuleVar& v : s->source_var) {
                if (v.var_id) {
                    bind_var(v, variables_);
                }
            }
            st.text.assign(s->char_count + 1 + text_guard_size, text_guard_byte);
            std::memset(st.text.data(), 0, s->char_count + 1);
            s->text_buffer = st.text.data();
            break;
        }
        }
    }
    if (faults.any()) {
        guard_escape(faults.lines().front());
    }
    elements_installed_ = true;
}

void Gauge::element_list_initialize(ElementHeader* root)
{
    check_root(root, "element_list_initialize");
}

void Gauge::update_element(int index)
{
    const ElementInfo& info = layout_.elements[index];
    ElementState& st = states_[index];
    ElementHeader* e = info.record;
    switch (e->element_type) {
    case element_kind_needle: {
        auto* n = reinterpret_cast<NeedleElement*>(e);
        ModuleVar* var = &n->source_var;
        if (var->var_id) {
            refresh_var(*var, variables_);
        }
        double value = var->var_value;
        if (layout_.version == gauge_header_version_800) {
            auto* n8 = reinterpret_cast<NeedleElement800*>(e);
            if (ElementCallback cb = n8->element_cb) {
                if (!call("needle callback of " + info.label, [&] { value = cb(n8); })) {
                    guard_propagate(error_);
                }
            }
        } else if (VarCallback cb = n->update_cb) {
            if (!call("needle callback of " + info.label, [&] { value = cb(var); })) {
                guard_propagate(error_);
            }
        }
        st.value = value;
        if (!failures_.acts(st.failures, failure_action_needle_frozen)) {
            st.target = angle_for(st.calibration, value, st.target);
            st.angle = slew(st.angle, st.target, n->max_degrees_per_tick);
        }
        break;
    }
    case element_kind_icon: {
        auto* icon = reinterpret_cast<IconElement*>(e);
        ModuleVar* var = &icon->source_var;
        double value = 0.0;
        if (var->var_id) {
            refresh_var(*var, variables_);
            value = var->var_value;
        }
        if (VarCallback cb = icon->update_cb) {
            if (!call("icon callback of " + info.label, [&] { value = cb(var); })) {
                guard_propagate(error_);
            }
        }
        st.value = value;
        const int k = icon_image(index);
        if (st.images[k].pixels.empty()) {
            fail(module_.name() + ": " + info.label + ": value " + std::to_string(value) + " selects image " +
                 std::to_string(k) + ", bitmap " + hex(e->resource_id + 3 * k) + ", which the module does not have");
            guard_propagate(error_);
        }
        break;
    }
    case element_kind_text: {
        auto* s = reinterpret_cast<StringElement*>(e);
        for (ModuleVar& v : s->source_var) {
            if (v.var_id) {
                refresh_var(v, variables_);
            }
        }
        double value = s->source_var[0].var_value;
        const size_t room = s->char_count + 1;
        s->text_buffer = st.text.data();
        if (StringCallback cb = s->update_cb) {
            std::memset(st.text.data(), 0, room);
            // During the call the guard takes turns with its complement, so
            // an overrun that happens to write the guard's value is still
            // caught at the next update; between calls it is the guard byte.
            const char guard = (st.guard_turns++ & 1) ? static_cast<char>(~text_guard_byte) : static_cast<char>(text_guard_byte);
            std::memset(st.text.data() + room, guard, st.text.size() - room);
            if (!call("string callback of " + info.label, [&] { value = cb(value); })) {
                guard_propagate(error_);
            }
            for (size_t i = room; i < st.text.size(); ++i) {
                if (st.text[i] != guard) {
                    fail(module_.name() + ": string callback of " + info.label + ": wrote past its text buffer of " +
                         std::to_string(room) + " bytes (char_count " + std::to_string(s->char_count) + " + 1)");
                    guard_propagate(error_);
                }
            }
            if (std::memchr(st.text.data(), 0, room) == nullptr) {
                fail(module_.name() + ": string callback of " + info.label + ": left its text without a NUL in " +
                     std::to_string(room) + " bytes");
                guard_propagate(error_);
            }
            std::memset(st.text.data() + room, text_guard_byte, st.text.size() - room);
            st.shown_text = st.text.data();
        }
        st.value = value;
        break;
    }
    default:
        break;
    }
}

void Gauge::element_list_update(ElementHeader* root)
{
    check_root(root, "element_list_update");
    if (!elements_installed_) {
        guard_escape("element_list_update before element_list_install");
    }
    // Preorder: parents first, children in list order, so a later readout
    // sees what an earlier callback left.
    for (size_t i = 0; i < layout_.elements.size(); ++i) {
        update_element(static_cast<int>(i));
    }
}

void Gauge::element_list_generate(ElementHeader* root, uint32_t)
{
    check_root(root, "element_list_generate");
}

void Gauge::element_list_plot(ElementHeader* root)
{
    check_root(root, "element_list_plot");
    if (!elements_installed_) {
        guard_escape("element_list_plot before element_list_install");
    }
    plot_now();
}

void Gauge::element_list_kill(ElementHeader* root)
{
    check_root(root, "element_list_kill");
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
    if (!elements_installed_) {
        guard_escape("mouse_list_install before element_list_install");
    }
    if (size != &states_[0].loaded.size && !module_.bounds().contains(size, sizeof *size)) {
        guard_escape("mouse_list_install was handed a background size that is neither the root's loaded image "
                     "nor inside the module");
    }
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
    if (!module_.bounds().writable(var, sizeof *var)) {
        guard_escape(std::string(service) + " was handed a variable " +
                     module_.bounds().why_not(var, sizeof *var, access_write));
    }
}

void Gauge::initialize_var(ModuleVar* var)
{
    check_own_var(var, "initialize_var");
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
    if (var->var_type != var_type_bound_f64) {
        guard_escape("lookup_var on a variable (token " + hex(var->var_id) + ") that initialize_var has not bound");
    }
    refresh_var(*var, variables_);
}

// ---------------------------------------------------------------- mouse

bool Gauge::click(int x, int y, int* area)
{
    if (area) *area = -1;
    if (stage_ != GaugeStage::installed) {
        return stage_ != GaugeStage::failed;
    }
    int index = mouse_.hit(x, y);
    if (index < 0) {
        return true;
    }
    if (area) *area = index;
    MouseRect* r = mouse_.records[index];
    if (r->event_id) {
        variables_.send_key_event(r->event_id, 0);
        return true;
    }
    if (MouseFunction fn = r->mouse_function) {
        auto ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
        return call(area_label(index), [fn, ux, uy] { fn(ux, uy); });
    }
    return true;
}
