/*
 * Drives one gauge through its lifecycle: install, then frames and clicks, then kill, with stage_
 * deciding which of these are accepted. Lifecycle routines, notifications and mouse functions run
 * under the guard through call(), so a fault in the module comes back as false and leaves the
 * stage at failed. From then on install, frame, click and kill return without running module code,
 * and error_ keeps the text of the first fault. Host state taken during an install is given back
 * by release(), from kill or from the destructor.
 */
#include "runtime/gauge.h"

#include <iostream>

#include "base/error.h"

namespace {

std::string area_label(size_t index)
{
    return "mouse function of area " + std::to_string(index);
}

GaugeLayout walk(const Module& module, GaugeHeader* header)
{
    Faults faults(module.name());
    return walk_gauge(module, header, faults);
}

}  // namespace

// Members are built in declaration order: layout_ must be walked before elements_ and art_, which
// keep references to it, and the two functions must exist before elements_ receives them.
Gauge::Gauge(Module& module, GaugeHeader* header, Variables& variables, Failures& failures)
    : module_(module),
      variables_(variables),
      failures_(failures),
      layout_(walk(module, header)),
      element_call_([this](const std::string& routine, const std::function<void()>& code) {
          // This call is nested in the guarded routine that called the service. call() has already
          // recorded the fault, so only the outer routine remains to be ended.
          if (!call(routine, [&code] { code(); })) guard_propagate(error_);
      }),
      element_fail_([this](const std::string& line) {
          fail(module_.name() + ": " + line);
          guard_propagate(error_);
      }),
      elements_(module, layout_, variables, failures, element_call_, element_fail_),
      art_(layout_)
{
}

Gauge::~Gauge()
{
    if (stage_ == GaugeStage::installed) {
        kill();
    }
    // Still needed after kill(), which does nothing for a gauge that failed; when kill() has
    // already released, this finds nothing left to do.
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
    // A fault in a callback passes through here twice, once for the callback and once for the
    // routine around it; the first text is the one kept.
    if (error_.empty()) {
        error_ = line;
    }
}

bool Gauge::routine(const char* name, LifecycleRoutine r)
{
    // A routine the module left null counts as success, so the chains in install, frame and kill
    // go on past it.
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
    // A killed gauge passes these checks and can be installed again; a failed one cannot.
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
    // The elements are installed by the module itself, through the service it calls during
    // install_routine, so this can only be checked once that routine has returned.
    if (!elements_.installed()) {
        fail(module_.name() + ": install_routine returned without calling element_list_install");
        return false;
    }
    // Set before the notifications and initialize_routine run, so that a fault in them can still
    // turn the stage to failed. The mouse list also has to wait until here, because size() is 0 by
    // 0 until the background is loaded.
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
    // Compared after the three routines: if the count was 5 and is still 5, none of them plotted.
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
        // With nothing installed there is nothing to kill, which is success unless the gauge has
        // failed.
        return stage_ != GaugeStage::failed;
    }
    bool ok = notify(notify_killing) && routine("kill_routine", layout_.header->kill_routine);
    // Runs even when the notification or kill_routine faulted, but after them, since they may
    // still use the records and variables. The stage becomes killed only on success, so a failed
    // stage is not overwritten.
    release();
    if (ok) {
        stage_ = GaugeStage::killed;
    }
    return ok;
}

void Gauge::release()
{
    if (elements_.installed()) {
        elements_.release();
        art_.clear();
        // With no looks kept, draw() paints nothing until the gauge plots again after a new
        // install.
        plotted_.clear();
    }
    for (ModuleVar* v : own_vars_) {
        unbind_var(*v);
    }
    own_vars_.clear();
    mouse_.clear();
}

bool Gauge::click(int x, int y, int* area)
{
    // Set first, so that every early return reports no area.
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
    // An event takes precedence: a record with both an event and a mouse function only sends the
    // event. One with neither still counts as hit and is reported in `area`.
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
