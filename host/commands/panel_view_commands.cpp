// render PANEL.ini and inspect PANEL.ini: a still of the whole panel, and
// each gauge with its place, size, scale, tokens and mouse areas.
#include <algorithm>
#include <cmath>
#include <memory>

#include "panel/area_overlay.h"
#include "base/error.h"
#include "base/error_line.h"
#include "commands/inputs.h"
#include "commands/options.h"
#include "base/output_folder.h"
#include "base/partial_file.h"
#include "panel/panel.h"
#include "commands/panel_commands.h"
#include "panel/panel_painter.h"
#include "panel/panel_uses.h"
#include "drawing/png.h"
#include "base/printed.h"
#include "panel/simulator.h"
#include "panel/vocabulary.h"

namespace {

// Updates when no --frames is given: enough for any needle to settle.
enum : long { settle_limit = 2000 };

// One unsettled gauge is enough to keep the panel going. A panel without gauges counts as settled.
bool settled(const Panel& panel)
{
    for (const PanelGauge& g : panel.gauges()) {
        if (!g.gauge->settled()) return false;
    }
    return true;
}

// The separator goes in only once there is text, so one token gives no comma and two give one
// between them. An empty list reads "none", which keeps the caller's sentence whole.
std::string joined(const std::vector<uint32_t>& tokens)
{
    std::string text;
    for (uint32_t t : tokens) text += (text.empty() ? "" : ", ") + describe_token(t);
    return text.empty() ? "none" : text;
}

}  // namespace

// The returned panel keeps a reference to err in its report handler, so err must outlive it. The
// handler is set after loading, which means load errors arrive as a HostError and not through it.
std::unique_ptr<Panel> open_panel(const std::string& path, const std::string& modules_dir, bool sizes,
                                  std::ostream& out, std::ostream& err)
{
    std::unique_ptr<Panel> panel;
    try {
        panel = Panel::load(path, modules_dir);
    } catch (const HostError& e) {
        err << e.what() << "\n";
        return nullptr;
    }
    if (sizes) {
        for (size_t i = 0; i < panel->gauges().size(); ++i) out << panel->size_line(static_cast<int>(i)) << "\n";
    }
    // A gauge's fault goes where the command's own lines go.
    panel->on_report = [&err](const std::string& line) { err << line << "\n"; };
    return panel;
}

// Refusals that need only the command line come first, then those that need the loaded panel, and
// then the updates. The picture is written last, so an earlier failure leaves the output file as
// it was.
int render_panel(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CommandLine line(args);
    Inputs in;
    // 0 stands for no --frames, which cannot clash with a given value because the smallest
    // accepted is 1. The loop below picks its end condition by it.
    long frames = 0;
    if (!line.ok()) {
        err << line.error() << "\n";
        return 2;
    }
    for (const char* lone : {"--gauge", "--scale"}) {
        if (line.has(lone)) {
            err << "panelhost: option " << lone << " goes with a module file; a panel file places and sizes its gauges\n";
            return 2;
        }
    }
    if (!read_inputs(line, in, err)) return 2;
    if (line.has("--frames") && !read_count(line.value("--frames"), 1, 1000000, frames)) {
        err << "panelhost: malformed --frames " << quote_input(line.value("--frames")) << " (expected 1 to 1000000)\n";
        return 2;
    }
    const std::string output = line.value("--out");
    // Tested before the panel is loaded, so that a bad output path is reported without the work of
    // a whole render.
    if (std::string unwritable; !check_writable_file(output, unwritable)) {
        err << unwritable << "\n";
        return 2;
    }
    std::unique_ptr<Panel> panel = open_panel(line.files()[0], modules_folder(line), line.has("--sizes"), out, err);
    if (!panel) return 2;
    Panel& p = *panel;
    std::vector<std::string> inputs{line.files()[0]};
    for (const auto& m : p.modules()) inputs.push_back(m->path());
    // Has to wait for the load, as only the panel knows which module files it uses.
    if (const std::string refused = output_over_input("--out", output, inputs); !refused.empty()) {
        err << refused << "\n";
        return 2;
    }
    // Valid pixels run from 0 to one less than the size: on a panel 800 wide, x 799 passes and 800
    // is refused. Every click is checked before the first is made.
    for (const ClickInput& c : in.clicks) {
        if (c.x < 0 || c.y < 0 || c.x >= p.width() || c.y >= p.height()) {
            err << "panelhost: --click " << c.x << "," << c.y << " lies off the panel of " << p.width() << " x "
                << p.height() << " pixels\n";
            return 2;
        }
    }
    Simulator sim(p.variables());
    // What a click causes is printed after the click's own line.
    std::vector<std::string> answers;
    // True only while p.click runs. Log text from that time is held in answers and printed under
    // the click's line; at other times it is printed at once.
    bool clicking = false;
    sim.on_log = [&](const std::string& text) {
        if (clicking) {
            answers.push_back(text);
        } else {
            out << "  " << text << "\n";
        }
    };
    // Values and failures are set before uses_of, because that call runs the first update and the
    // gauges should already see them in it.
    for (const SetInput& s : in.sets) sim.set(s.token, s.value);
    for (const FailInput& f : in.fails) p.failures().set(f.key, true);
    PanelUses uses;
    try {
        // False leaves the mouse functions unprobed, since probing changes the gauges and this
        // same panel is clicked and drawn afterwards.
        uses = uses_of(p, false);
    } catch (const HostError& e) {
        err << e.what() << "\n";
        return 1;
    }
    warn_unused(in, uses, err);
    // Clicks go between updates, as for one gauge.
    size_t next_click = 0;
    long done = 1;  // uses_of ran the first
    // Each pass makes one click, if any is left, and then runs one update. The end is tested only
    // when the clicks are used up, so they can push the count past --frames: with --frames 3 and
    // no clicks, done goes 1, 2, 3 and stops, but with five clicks it reaches 6 first.
    for (;;) {
        if (next_click < in.clicks.size()) {
            const ClickInput c = in.clicks[next_click++];
            PanelClick result;
            clicking = true;
            const bool ok = p.click(c.x, c.y, &result);
            clicking = false;
            // Printed before ok is looked at, so a click that fails still shows its line and its
            // answers ahead of the error.
            out << p.describe(result) << "\n";
            for (const std::string& text : answers) out << "  " << text << "\n";
            answers.clear();
            if (!ok) {
                err << p.error() << "\n";
                return 1;
            }
        } else if (frames ? done >= frames : (settled(p) || done >= settle_limit)) {
            break;
        }
        if (!p.frame()) {
            err << p.error() << "\n";
            return 1;
        }
        ++done;
    }
    Canvas canvas;
    if (!p.draw(canvas)) {
        err << p.error() << "\n";
        return 1;
    }
    if (line.has("--areas")) {
        std::string error;
        const std::vector<OverlayBox> boxes = area_boxes(p, uses);
        // Boxes, then tags, then the legend, each over what is already on the canvas. The first
        // step to fail skips the rest and leaves its reason in error.
        if (!draw_areas(canvas, boxes, error) || !draw_area_tags(canvas, boxes, error) ||
            !add_area_legend(canvas, boxes, error)) {
            err << "panelhost: drawing the mouse areas: " << error << "\n";
            return 1;
        }
    }
    // A gauge's reported fault fails the command, which then writes nothing.
    if (p.reported()) return 1;
    // Written beside and moved into place: never half a picture.
    std::string written;
    // The function that writes the picture captures nothing, so the canvas reaches it as the
    // untyped pointer passed after it and is cast back inside.
    if (!replace_file(
            output, [](const std::string& path, const void* c) { return write_png(path, *static_cast<const Canvas*>(c)); },
            &canvas, written)) {
        err << written << "\n";
        return 1;
    }
    return 0;
}

// Probes the mouse functions as well, which is fine here because the panel is neither drawn nor
// updated afterwards by this command.
int inspect_panel(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CommandLine line(args);
    if (!line.ok()) {
        err << line.error() << "\n";
        return 2;
    }
    std::unique_ptr<Panel> panel = open_panel(line.files()[0], modules_folder(line), false, out, err);
    if (!panel) return 2;
    Panel& p = *panel;
    PanelUses uses;
    try {
        uses = uses_of(p, true);
    } catch (const HostError& e) {
        err << e.what() << "\n";
        return 1;
    }
    out << "panel " << p.file().path << ": " << p.width() << " x " << p.height() << " pixels, " << p.gauges().size()
        << " gauges, " << printed("%g", p.file().pixels_per_mm) << " pixels per mm for gauges without a width\n";
    const std::vector<OverlayBox> boxes = area_boxes(p, uses);
    // Runs on across gauges and is never reset, as boxes is one flat list in the order of gauges
    // and their areas. If gauge 0 has two areas and gauge 1 three, they take boxes 0 to 1 and 2 to
    // 4. It must advance once per area, so it does so before the continue below.
    size_t box = 0;
    for (size_t i = 0; i < p.gauges().size(); ++i) {
        const GaugeUses& u = uses.gauges[i];
        out << p.size_line(static_cast<int>(i)) << "\n";
        // The tokens that the gauge does not bind itself. With tokens 5, 7, 9 and own token 7,
        // this keeps 5 and 9, and 7 is listed after "binds itself".
        std::vector<uint32_t> element_tokens;
        for (uint32_t t : u.tokens) {
            if (std::find(u.own_tokens.begin(), u.own_tokens.end(), t) == u.own_tokens.end()) element_tokens.push_back(t);
        }
        out << "  reads " << joined(element_tokens);
        if (!u.own_tokens.empty()) out << "; binds itself " << joined(u.own_tokens);
        out << "\n";
        if (!u.failure_keys.empty()) {
            std::string keys;
            for (uint32_t k : u.failure_keys) keys += (keys.empty() ? "" : ", ") + describe_failure(k);
            out << "  lists failure " << keys << "\n";
        }
        for (const AreaUse& a : u.areas) {
            // x1 and y1 lie one past the last pixel, hence the - 1 when printed: x0 10 and x1 30
            // read as 10 to 29.
            const Box& b = boxes[box++].box;
            out << "  " << describe_area(p.gauges()[i].gauge->name(), a.record) << " at panel " << b.x0 << ","
                << b.y0 << " to " << b.x1 - 1 << "," << b.y1 - 1 << ": ";
            if (!a.function) {
                out << "event " << describe_event(a.event) << "\n";
                continue;
            }
            out << "mouse function, sent when clicked: ";
            std::string sent;
            for (uint32_t e : a.sent) sent += (sent.empty() ? "" : ", ") + describe_event(e);
            out << (sent.empty() ? "nothing" : sent) << "\n";
        }
    }
    return 0;
}
