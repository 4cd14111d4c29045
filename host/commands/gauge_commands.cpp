#include "commands/gauge_commands.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "panel/area_overlay.h"
#include "commands/bench_motion.h"
#include "base/clock.h"
#include "base/error.h"
#include "base/error_line.h"
#include "commands/inputs.h"
#include "base/json.h"
#include "commands/options.h"
#include "commands/panel_commands.h"
#include "runtime/failures.h"
#include "runtime/gauge.h"
#include "runtime/loader.h"
#include "base/output_folder.h"
#include "base/partial_file.h"
#include "drawing/png.h"
#include "runtime/services.h"
#include "drawing/text.h"
#include "runtime/variables.h"
#include "panel/vocabulary.h"

namespace {

struct Click {
    int x, y;
};

struct Options {
    std::string command;
    std::string module;
    std::string gauge;
    std::string output;
    std::vector<std::pair<uint32_t, double>> sets;
    std::vector<uint32_t> fails;
    std::vector<Click> clicks;
    long frames = 0;  // 0: until settled
    double scale = 1.0;
    Inputs inputs;  // the same, as written
    bool areas = false;
    bool json = false;
    std::string modules_dir;
};

// Updates when no --frames is given: enough for any needle to settle.
enum : long { settle_limit = 2000 };

// False with err written on a bad command line.
bool parse_options(const std::vector<std::string>& args, Options& o, std::ostream& err)
{
    o.command = args[0];
    CommandLine line(args);
    if (!line.ok()) {
        err << line.error() << "\n";
        return false;
    }
    if (line.has("--sizes")) {
        err << "panelhost: option --sizes goes with a panel file\n";
        return false;
    }
    if (!read_inputs(line, o.inputs, err)) return false;
    for (const SetInput& s : o.inputs.sets) o.sets.push_back({s.token, s.value});
    for (const FailInput& f : o.inputs.fails) o.fails.push_back(f.key);
    for (const ClickInput& c : o.inputs.clicks) o.clicks.push_back({c.x, c.y});
    o.gauge = line.value("--gauge");
    o.output = line.value("--out");
    o.areas = line.has("--areas");
    o.json = line.has("--json");
    o.modules_dir = modules_folder(line);
    if (line.has("--frames") && !read_count(line.value("--frames"), 1, 1000000, o.frames)) {
        err << "panelhost: malformed --frames " << quote_input(line.value("--frames")) << " (expected 1 to 1000000)\n";
        return false;
    }
    if (line.has("--scale")) {
        const std::string v = line.value("--scale");
        char* end = nullptr;
        const double scale = std::strtod(v.c_str(), &end);
        if (v.empty() || *end != 0 || !(scale >= 0.05 && scale <= 16.0)) {
            err << "panelhost: malformed --scale " << quote_input(v) << " (expected 0.05 to 16)\n";
            return false;
        }
        o.scale = scale;
    }
    // The table's shape check has seen to one file and, for render, --out.
    o.module = line.files()[0];
    return true;
}

// A bare module name is looked up in the modules folder, as every command
// does; a path goes to the loader as given, which names it if it is missing.
bool locate(Options& o, std::ostream& err)
{
    std::string looked;
    const std::string path = find_module_file(o.module, o.modules_dir, looked);
    if (path.empty() && o.module.find_first_of("/\\:") == std::string::npos) {
        err << "panelhost: module file " << escape_input(o.module, 120) << " " << looked << "\n";
        return false;
    }
    if (!path.empty()) o.module = path;
    return true;
}

// Everything one gauge run needs, torn down in order: gauge, then module.
struct Session {
    std::unique_ptr<Module> module;
    Variables variables;
    Failures failures;
    // Declared last and so destroyed first, while the module, variables and failures it was built
    // on still exist.
    std::unique_ptr<Gauge> gauge;
};

// The exit status when it fails: 2 for a gauge name the module does not
// have, as in a panel file; 1 for a fault of the module.
int start(const Options& o, Session& s, std::ostream& err)
{
    try {
        s.module = Module::open(o.module);
    } catch (const HostError& e) {
        err << e.what() << "\n";
        return 1;
    }
    GaugeHeader* header = nullptr;
    try {
        header = s.module->find_gauge(o.gauge);
    } catch (const HostError& e) {
        err << e.what() << "\n";
        return 2;
    }
    try {
        for (auto [token, value] : o.sets) {
            s.variables.set(token, value);
        }
        for (uint32_t key : o.fails) {
            s.failures.set(key, true);
        }
        s.gauge = std::make_unique<Gauge>(*s.module, header, s.variables, s.failures);
        s.gauge->on_report = [&err](const std::string& line) { err << line << "\n"; };
        s.module->connect(host_services());
    } catch (const HostError& e) {
        err << e.what() << "\n";
        return 1;
    }
    if (!s.gauge->install()) {
        err << s.gauge->error() << "\n";
        return 1;
    }
    return 0;
}

int render(const Options& o, std::ostream& out, std::ostream& err)
{
    Session s;
    s.variables.key_event_sink = [&out](const KeyEvent& e) {
        out << describe(e) << "\n";
    };
    if (const std::string refused = output_over_input("--out", o.output, {o.module}); !refused.empty()) {
        err << refused << "\n";
        return 2;
    }
    if (std::string unwritable; !check_writable_file(o.output, unwritable)) {
        err << unwritable << "\n";
        return 2;
    }
    if (const int status = start(o, s, err)) {
        return status;
    }
    Gauge& g = *s.gauge;
    warn_unused(o.inputs, PanelUses{{uses_of(g, g.name())}}, err);
    const PixelSize background = g.size();
    for (const Click& c : o.clicks) {
        if (c.x < 0 || c.y < 0 || c.x >= background.cx || c.y >= background.cy) {
            err << "panelhost: --click " << c.x << "," << c.y << " lies off the gauge's background of "
                << background.cx << " x " << background.cy << " pixels\n";
            return 2;
        }
    }
    // Clicks go between updates: update, click, update, click, ..., update.
    size_t next_click = 0;
    long done = 0;
    for (;;) {
        if (!g.frame()) {
            err << g.error() << "\n";
            return 1;
        }
        ++done;
        if (next_click < o.clicks.size()) {
            const Click c = o.clicks[next_click++];
            int area = -1;
            out << "click " << c.x << "," << c.y;
            if (const MouseRect* hit = g.mouse().live ? g.mouse().records[0] : nullptr; hit) {
                int index = g.mouse().hit(c.x, c.y);
                if (index >= 0) {
                    out << ": " << describe_area(g.name(), index);
                } else {
                    out << ": no area" << (hit->help_id ? " (help_id " + hex(hit->help_id) + ")" : std::string());
                }
            } else {
                out << ": no mouse areas";
            }
            out << "\n";
            if (!g.click(c.x, c.y, &area)) {
                err << g.error() << "\n";
                return 1;
            }
            continue;
        }
        if (o.frames ? done >= o.frames : (g.settled() || done >= settle_limit)) {
            break;
        }
    }
    PixelSize size = g.size();
    Canvas canvas(static_cast<int>(std::lround(size.cx * o.scale)), static_cast<int>(std::lround(size.cy * o.scale)));
    if (!g.draw(canvas, 0, 0, o.scale)) {
        err << (g.error().empty() ? o.module + ": nothing to draw" : g.error()) << "\n";
        return 1;
    }
    if (o.areas) {
        std::string error;
        const std::vector<OverlayBox> boxes = area_boxes(uses_of(g, g.name()), g.name(), "", 0, 0, o.scale);
        if (!draw_areas(canvas, boxes, error) || !draw_area_tags(canvas, boxes, error) ||
            !add_area_legend(canvas, boxes, error)) {
            err << "panelhost: drawing the mouse areas: " << error << "\n";
            return 1;
        }
    }
    // A gauge that faults at kill leaves no picture behind, nor one whose
    // fault was reported: a command that fails writes nothing.
    if (!g.kill()) {
        err << g.error() << "\n";
        return 1;
    }
    if (g.reported()) return 1;
    // Written beside and moved into place: never half a picture.
    std::string written;
    if (!replace_file(
            o.output, [](const std::string& path, const void* c) { return write_png(path, *static_cast<const Canvas*>(c)); },
            &canvas, written)) {
        err << written << "\n";
        return 1;
    }
    return 0;
}


int bench(const Options& o, std::ostream& out, std::ostream& err)
{
    Session s;
    if (const int status = start(o, s, err)) {
        return status;
    }
    Gauge& g = *s.gauge;
    const long frames = o.frames ? o.frames : 500;
    std::vector<uint32_t> given;
    for (const auto& set : o.sets) given.push_back(set.first);
    BenchMotion motion({&g}, 4, given);
    // The gauge's own switches turn now and then: their pictures change and
    // the readouts follow them.
    constexpr long switch_every = 40;
    const PixelSize size = g.size();
    Canvas canvas(size.cx, size.cy);
    std::string error;
    long f = 0;
    auto draw = [&] {
        std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0xFF000000u);
        return g.draw(canvas, 0, 0);
    };
    // Fonts and first pictures are made on the first frames: not what is measured.
    if (!motion.show_readouts(s.variables, f, error)) {
        err << error << "\n";
        return 1;
    }
    for (int warm = 0; warm < 10; ++warm, ++f) {
        motion.apply(s.variables, f);
        if (!g.frame() || !draw()) {
            err << g.error() << "\n";
            return 1;
        }
    }
    double update_seconds = 0;
    const long texts_before = text_boxes_drawn();
    const double t0 = seconds_now();
    for (long k = 0; k < frames; ++k, ++f) {
        motion.apply(s.variables, f);
        if (!motion.click_switches(k + 1, switch_every, error)) {
            err << error << "\n";
            return 1;
        }
        const double u0 = seconds_now();
        const bool updated = g.frame();
        update_seconds += seconds_now() - u0;
        if (!updated || !draw()) {
            err << g.error() << "\n";
            return 1;
        }
    }
    const double t1 = seconds_now();
    const long texts = text_boxes_drawn() - texts_before;
    Canvas copy(size.cx, size.cy);
    const long copies = frames * 20;
    const double t2 = seconds_now();
    for (long k = 0; k < copies; ++k) {
        canvas.pixels[static_cast<size_t>(k) % canvas.pixels.size()] ^= 1;  // keep the copy from being hoisted
        std::memcpy(copy.pixels.data(), canvas.pixels.data(), canvas.pixels.size() * 4);
    }
    const double t3 = seconds_now();
    const double frame_us = (t1 - t0) / frames * 1e6;
    const double copy_us = (t3 - t2) / copies * 1e6;
    if (o.json) {
        Json j;
        j.object().field("command", "bench").field("gauge", g.name()).field("width", size.cx);
        j.field("height", size.cy).field("frames", frames).field("frame_us", frame_us);
        j.field("update_us", update_seconds / frames * 1e6).field("copy_us", copy_us);
        j.field("ratio", copy_us > 0 ? frame_us / copy_us : 0.0).field("texts_drawn", texts).end();
        out << j.text() << "\n";
        return g.kill() && !g.reported() ? 0 : 1;
    }
    out << "gauge " << quote_input(g.name()) << " " << size.cx << " x " << size.cy << ", " << frames << " frames\n";
    out << "each frame: the values set, update + generate + draw routine, then the whole gauge drawn at 1:1 "
           "into memory\n";
    out << "driven: " << motion.needles() << " needle(s) sweeping their scales; " << motion.readouts()
        << " readout(s) counting, new text about every " << motion.text_every() << " frames (" << texts
        << " texts drawn by GDI); " << motion.icons() << " icon(s), " << motion.blinking()
        << " blinking through their tokens; " << motion.switches() << " switch area(s) clicked in turn every "
        << switch_every << " frames\n";
    out << "update+draw per frame: " << frame_us << " us (update " << update_seconds / frames * 1e6 << " us)\n";
    out << "plain copy of the same pixels: " << copy_us << " us (in the cache)\n";
    out << "ratio: " << (copy_us > 0 ? frame_us / copy_us : 0.0) << "\n";
    return g.kill() && !g.reported() ? 0 : 1;
}

// A panel file as the file makes render and inspect work on the panel.
bool names_a_panel(const std::vector<std::string>& args)
{
    const CommandLine line(args);
    return line.ok() && !line.files().empty() && is_panel_file(line.files()[0]);
}

}  // namespace

int render_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (names_a_panel(args)) return render_panel(args, out, err);
    Options o;
    if (!parse_options(args, o, err)) return 2;
    // A module that can't be located counts as a bad command line and gives 2.
    return locate(o, err) ? render(o, out, err) : 2;
}

int inspect_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (names_a_panel(args)) return inspect_panel(args, out, err);
    Options o;
    if (!parse_options(args, o, err)) return 2;
    return locate(o, err) ? inspect_module(o.module, out, err) : 2;
}

int bench_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options o;
    return parse_options(args, o, err) && locate(o, err) ? bench(o, out, err) : 2;
}
