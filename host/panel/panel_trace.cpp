/*
 * Writes a tab-separated table of what the panel's elements show: the constructor writes the
 * heading row and each write() adds a row. Both walk gauges and elements in the same order and
 * skip the same kinds, which keeps the columns in line.
 */
#include "panel/panel_trace.h"


#include "base/clock.h"
#include "base/error.h"
#include "base/error_line.h"
#include "base/printed.h"

namespace {

bool traced(uint32_t type)
{
    return element_kind(type)->trace != nullptr;
}

}  // namespace

// The panel is held by reference and must outlive the trace. `out_` refers to the stream inside
// `file_`, so `file_` has to be declared before it.
PanelTrace::PanelTrace(const std::string& path, const Panel& panel)
    : panel_(panel), file_(path), out_(file_.out())
{
    out_ << "# wall\trun";
    const auto& gauges = panel.gauges();
    for (size_t g = 0; g < gauges.size(); ++g) {
        const auto& elements = gauges[g].gauge->layout().elements;
        for (size_t e = 0; e < elements.size(); ++e) {
            if (!traced(elements[e].type)) continue;
            // The number is the element's index in its layout, so skipped elements leave gaps.
            out_ << printed("\tgauge%02d.%d: %s %s", int(g), int(e), panel.label(int(g)).c_str(), elements[e].label.c_str());
        }
    }
    out_ << "\n";
}

void PanelTrace::write(double run_time, const std::string& extra)
{
    const double wall =
        wall_seconds();
    std::string line = printed("%.3f\t%.3f", wall, run_time);
    const auto& gauges = panel_.gauges();
    for (size_t g = 0; g < gauges.size(); ++g) {
        const Gauge& gauge = *gauges[g].gauge;
        const auto& elements = gauge.layout().elements;
        for (size_t e = 0; e < elements.size(); ++e) {
            if (!traced(elements[e].type)) continue;
            // Read anew for each row, as the flag can change between updates.
            const bool hidden = (elements[e].record->image_flags & image_flag_hidden) != 0;
            line += printed("\tgauge%02d.%d=", int(g), int(e)) + gauge.trace(int(e));
            if (hidden) line += "h";
        }
    }
    if (!extra.empty()) line += "\t" + extra;
    out_ << line << "\n";
}

bool PanelTrace::commit(std::string& fault)
{
    return file_.commit(fault);
}
