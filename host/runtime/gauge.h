// One installed gauge of a loaded module: its lifecycle (gauge.cpp) and
// the services its module calls (gauge_services.cpp), its mouse areas, its
// elements (gauge_elements.h) and their drawing into a caller's canvas at
// an offset and scale (gauge_drawing.cpp, gauge_art.h). Any number of
// gauges may live side by side; the services find the calling one through
// the guarded call that is running.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "drawing/bitmaps.h"
#include "drawing/canvas.h"
#include "drawing/text.h"
#include "framework/gauge_records.h"
#include "runtime/element_kinds.h"
#include "runtime/element_state.h"
#include "runtime/failures.h"
#include "runtime/gauge_art.h"
#include "runtime/gauge_elements.h"
#include "runtime/guard.h"
#include "runtime/loader.h"
#include "runtime/mouse.h"
#include "runtime/variables.h"

enum class GaugeStage { loaded, installed, killed, failed };

class Gauge {
public:
    // Walks and checks the gauge's records; throws HostError on the first fault.
    Gauge(Module& module, GaugeHeader* header, Variables& variables, Failures& failures);
    ~Gauge();
    Gauge(const Gauge&) = delete;
    Gauge& operator=(const Gauge&) = delete;

    // query, install (and for version 800 the header's mouse list and
    // notification 10), initialize (notification 11). False on a fault.
    bool install();
    // One frame: update, generate (phase 0), draw.
    bool frame();
    // notification 12 (version 800), kill; the host drops its state. A
    // gauge that faulted is not called again, only dropped.
    bool kill();
    // A click at a background pixel: at most one child triggers; its event
    // goes through the key-event path, or its mouse function is called once.
    // `area`, if given, gets the index of the record that triggered, or -1.
    bool click(int x, int y, int* area = nullptr);

    // Draws the tree as the gauge last plotted it, parents before children,
    // with the background's top-left corner at (x, y) and `scale` canvas
    // pixels per background pixel, within the gauge's own rectangle and
    // `clip`. Each element is drawn at that scale (images resampled once,
    // needles turned and scaled in one sampling, text by GDI at the scaled
    // box), so a pixel comes out the same whatever clip asks for it. Before
    // the first plot nothing is drawn. False with error() set if GDI fails.
    bool draw(Canvas& canvas, int x, int y, double scale = 1.0, const Box* clip = nullptr);
    // The pixels, relative to (x, y) above, that an element drawn with
    // `look` at `scale` can change.
    Box extent(int element, const ElementLook& look, double scale);
    // The background at `scale`: round(size * scale).
    PixelSize scaled_size(double scale) const;

    // What element_list_plot takes: every element's look now, to be drawn.
    // Tests that change records between frames call it to plot as the
    // gauge would.
    void plot_now();
    // The looks last plotted (empty before the first plot) and how many
    // plots there were.
    const std::vector<ElementLook>& plotted() const { return plotted_; }
    uint64_t plots() const { return plots_; }
    // Faults that do not stop the gauge (a draw routine that plots
    // nothing), one line each, once; without a sink they go to stderr.
    std::function<void(const std::string&)> on_report;
    bool reported() const { return unplotted_reported_; }

    const std::string& error() const { return error_; }
    bool failed() const { return stage_ == GaugeStage::failed; }
    GaugeStage stage() const { return stage_; }
    bool settled() const { return elements_.settled(); }  // every needle at its target
    PixelSize size() const { return elements_.size(); }   // of the background
    const std::string& name() const { return layout_.name; }
    const Module& module() const { return module_; }
    const GaugeLayout& layout() const { return layout_; }
    const ElementState& state(int element) const { return elements_.state(element); }
    // The image an icon shows: clamp(round(value), 0, switch_count - 1),
    // NaN and an active lamp-dark failure 0.
    int icon_image(int element) const { return elements_.icon_image(element); }
    // What an element shows, as a trace writes it: its text, value and
    // angle, or image; "" for a picture that never changes.
    std::string trace(int element) const { return elements_.trace(element); }
    const MouseAreas& mouse() const { return mouse_; }
    // The services the module called, in order ("element_list_install", ...),
    // the first max_service_log of them.
    static constexpr size_t max_service_log = 4096;
    const std::vector<std::string>& service_log() const { return service_log_; }
    // The module's own variables that initialize_var bound, in order.
    const std::vector<ModuleVar*>& own_vars() const { return own_vars_; }
    uint32_t frames() const { return frames_; }

    // Service entry points (called through the slot table).
    void element_list_query(ElementHeader* root);
    void element_list_install(ElementHeader* root, uint32_t resource_handle);
    void element_list_initialize(ElementHeader* root);
    void element_list_update(ElementHeader* root);
    void element_list_generate(ElementHeader* root, uint32_t phase);
    void element_list_plot(ElementHeader* root);
    void element_list_kill(ElementHeader* root);
    void mouse_list_install(MouseRect* list, GaugeHeader* header, PixelSize* size);
    void mouse_list_register(MouseRect* list, GaugeHeader* header);
    void mouse_list_unregister(MouseRect* list, GaugeHeader* header);
    void trigger_key_event(uint32_t id, uint32_t value);
    void initialize_var(ModuleVar* var);
    void lookup_var(ModuleVar* var);

private:
    template <class F>
    bool call(const std::string& routine, F&& f);
    bool routine(const char* name, LifecycleRoutine r);
    bool routine(const char* name, LifecycleRoutineArg r, uint32_t arg);
    bool notify(uint32_t notification);
    void fail(const std::string& line);
    void log_service(const char* service);
    void check_root(ElementHeader* root, const char* service);
    void check_own_var(ModuleVar* var, const char* service);
    void release();

    Module& module_;
    Variables& variables_;
    Failures& failures_;
    GaugeLayout layout_;
    // An element's callback run for it, and a fault the host finds in it:
    // either ends the service call that is running.
    GaugeElements::Call element_call_;
    GaugeElements::Fail element_fail_;
    GaugeElements elements_;
    GaugeArt art_;
    MouseAreas mouse_;
    std::vector<std::string> service_log_;
    std::vector<ModuleVar*> own_vars_;
    GaugeStage stage_ = GaugeStage::loaded;
    uint32_t frames_ = 0;
    std::vector<ElementLook> plotted_;
    uint64_t plots_ = 0;
    bool unplotted_reported_ = false;
    std::string error_;
};
