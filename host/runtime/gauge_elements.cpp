/*
 * Holds the host's state for each element of a gauge and applies the kinds' table to it in layout
 * order. install() loads bitmaps, binds variables and lets each kind set itself up; update()
 * refreshes the variables and runs the kinds' updates; look() copies out what a plot needs;
 * release() undoes the install. states_ runs parallel to layout_.elements, and faults found while
 * installing end the service call through guard_escape.
 */
#include "runtime/gauge_elements.h"

#include <cmath>

#include "runtime/guard.h"

// states_ gets its full length here and its entries are later replaced in place, so pointers into
// an element's state stay valid across installs.
GaugeElements::GaugeElements(const Module& module, const GaugeLayout& layout, Variables& variables,
                             const Failures& failures, Call call, Fail fail)
    : module_(module), layout_(layout), variables_(variables), failures_(failures), call_(std::move(call)),
      fail_(std::move(fail)), states_(layout.elements.size())
{
}

void GaugeElements::load_images(int index)
{
    const ElementInfo& info = layout_.elements[index];
    ElementState& st = states_[index];
    const std::vector<uint32_t> ids = element_kind(info.type)->images(*info.record);
    for (size_t k = 0; k < ids.size(); ++k) {
        Bitmap bitmap;
        std::string error;
        bool missing = false;
        // An icon image past the first may be absent as long as it is never
        // selected (the DME's HOLD knob has no second picture).
        if (!module_.bitmap(ids[k], bitmap, error, &missing) && !(missing && k > 0)) {
            guard_escape(info.label + ": " + error);
        }
        // An absent optional image is pushed as an empty bitmap, so images[k] still belongs to
        // ids[k]: if the second of three is missing, the third stays at index 2.
        st.images.push_back(std::move(bitmap));
    }
}

void GaugeElements::install()
{
    Faults faults(module_.name(), true);
    for (size_t i = 0; i < layout_.elements.size(); ++i) {
        const ElementInfo& info = layout_.elements[i];
        const ElementKind& kind = *element_kind(info.type);
        ElementState& st = states_[i];
        ElementHeader* e = info.record;
        // Starts from a blank state, since load_images appends and a second install would
        // otherwise add to the old pictures.
        st = ElementState{};
        load_images(static_cast<int>(i));
        if (e->failure_systems) {
            st.failures = walk_failure_list(module_.bounds(), e->failure_systems, faults, info.label);
        }
        for (ModuleVar& v : kind.variables(e)) {
            if (v.var_id) {
                bind_var(v, variables_);
            }
        }
        ElementContext c{e, info, st, layout_.version, variables_, failures_, call_, fail_};
        kind.install(c);
    }
    // Failure-list faults are gathered over all the elements, but only the first is reported, and
    // installed_ is not set.
    if (faults.any()) {
        guard_escape(faults.lines().front());
    }
    installed_ = true;
}

void GaugeElements::update()
{
    for (size_t i = 0; i < layout_.elements.size(); ++i) {
        const ElementInfo& info = layout_.elements[i];
        const ElementKind& kind = *element_kind(info.type);
        ElementHeader* e = info.record;
        // Variables are refreshed element by element, so one element's update runs before the next
        // element's variables are read.
        for (ModuleVar& v : kind.variables(e)) {
            if (v.var_id) {
                refresh_var(v, variables_);
            }
        }
        ElementContext c{e, info, states_[i], layout_.version, variables_, failures_, call_, fail_};
        kind.update(c);
    }
}

void GaugeElements::release()
{
    if (!installed_) return;
    for (size_t i = 0; i < layout_.elements.size(); ++i) {
        const ElementInfo& info = layout_.elements[i];
        const ElementKind& kind = *element_kind(info.type);
        // The record's host fields are cleared before the state is dropped, so that they do not
        // outlive what they refer to. Unlike install, unbinding does not skip variables whose
        // var_id is 0.
        kind.release(info.record);
        for (ModuleVar& v : kind.variables(info.record)) {
            unbind_var(v);
        }
        states_[i] = ElementState{};
    }
    installed_ = false;
}

void GaugeElements::look(std::vector<ElementLook>& looks) const
{
    looks.resize(layout_.elements.size());
    for (size_t i = 0; i < layout_.elements.size(); ++i) {
        const ElementInfo& info = layout_.elements[i];
        // Read from the record at each plot, so a hidden bit the module changes shows from the
        // next plot on.
        looks[i].flags = info.record->image_flags;
        element_kind(info.type)->look(states_[i], failures_, looks[i]);
    }
}

std::string GaugeElements::trace(int element) const
{
    const ElementKind& kind = *element_kind(layout_.elements[element].type);
    return kind.trace ? kind.trace(states_[element], failures_) : std::string();
}

PixelSize GaugeElements::size() const
{
    // The background is the first image of element 0; before an install and after a release there
    // is none.
    if (states_.empty() || states_[0].images.empty()) {
        return {0, 0};
    }
    return {states_[0].images[0].width, states_[0].images[0].height};
}

bool GaugeElements::settled() const
{
    // Only a needle moves toward a target; every other element keeps both at 0.
    for (const ElementState& st : states_) {
        // Angles are unwrapped, so they are compared directly: 370 against a target of 10 is still
        // a full turn away, not settled.
        if (std::fabs(st.angle - st.target) > 1e-9) {
            return false;
        }
    }
    return true;
}
