// The host's side of a gauge's element tree: each element's state from
// element_list_install to its kill, brought up to date at each update, and
// the looks a plot takes of them. What differs by kind is the kinds'
// table's (element_kinds.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/element_kinds.h"
#include "runtime/element_state.h"
#include "runtime/failures.h"
#include "runtime/loader.h"
#include "runtime/variables.h"

class GaugeElements {
public:
    // How the gauge runs module code for an element, and fails.
    using Call = std::function<void(const std::string& routine, const std::function<void()>& code)>;
    using Fail = std::function<void(const std::string& line)>;

    GaugeElements(const Module& module, const GaugeLayout& layout, Variables& variables, const Failures& failures,
                  Call call, Fail fail);

    // Loads every element's bitmaps, takes its failure list, binds its
    // variables and fills its host fields. Runs inside element_list_install:
    // a fault ends that call.
    void install();
    // Preorder: parents first, children in list order, so a later readout
    // sees what an earlier callback left.
    void update();
    // Clears the host fields and unbinds the variables; the states go.
    void release();
    bool installed() const { return installed_; }

    // Every element's look now.
    void look(std::vector<ElementLook>& looks) const;

    const ElementState& state(int element) const { return states_[element]; }
    const std::vector<ElementState>& states() const { return states_; }
    bool has_background() const { return !states_.empty() && !states_[0].images.empty(); }
    // The root's background, {0, 0} before install.
    PixelSize size() const;
    const LoadedImageRecord& root_loaded() const { return states_[0].loaded; }
    bool settled() const;  // every needle at its target
    int icon_image(int element) const { return ::icon_image(states_[element], failures_); }
    // What the element shows, as a trace writes it; "" for a kind with none.
    std::string trace(int element) const;

private:
    void load_images(int index);

    const Module& module_;
    const GaugeLayout& layout_;
    Variables& variables_;
    const Failures& failures_;
    Call call_;
    Fail fail_;
    std::vector<ElementState> states_;
    bool installed_ = false;
};
