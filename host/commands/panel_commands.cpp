#include "panel_commands.h"

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "error.h"
#include "inputs.h"
#include "options.h"
#include "panel.h"
#include "panel_painter.h"
#include "scenario.h"
#include "scenario_run.h"

namespace {

struct PanelOptions {
    std::string command;
    std::vector<std::string> files;
    std::string out_dir;
    std::string modules_dir;
    bool cached = true;
    bool sizes = false;
    bool json = false;
    long frames = 600;
};

bool parse(const std::vector<std::string>& args, PanelOptions& o, std::ostream& err)
{
    o.command = args[0];
    const bool run = o.command == "run";
    CommandLine line = run ? CommandLine(args, {{"--out", true, "-o"}, {"--modules", true}, {"--no-cache", false},
                                                {"--sizes", false}})
                           : CommandLine(args, {{"--frames", true}, {"--modules", true}, {"--json", false},
                                                {"--sizes", false}});
    if (!line.ok()) {
        err << line.error() << "\n";
        return false;
    }
    o.files = line.files();
    o.out_dir = line.value("--out");
    o.modules_dir = modules_folder(line);
    o.cached = !line.has("--no-cache");
    o.sizes = line.has("--sizes");
    o.json = line.has("--json");
    if (line.has("--frames") && !read_count(line.value("--frames"), 10, 1000000, o.frames)) {
        err << "panelhost: malformed --frames \"" << line.value("--frames") << "\" (expected 10 to 1000000)\n";
        return false;
    }
    const size_t wanted = run ? 2 : 1;
    if (o.files.size() != wanted) {
        err << "panelhost: " << o.command
            << (run ? " needs a panel file and a scenario file\n" : " needs a panel file\n");
        return false;
    }
    if (run && o.out_dir.empty()) {
        err << "panelhost: run needs --out DIR\n";
        return false;
    }
    return true;
}

int run(const PanelOptions& o, std::ostream& out, std::ostream& err)
{
    Scenario scenario;
    std::unique_ptr<Panel> panel;
    try {
        scenario = read_scenario_file(o.files[1]);
        panel = Panel::load(o.files[0], o.modules_dir);
    } catch (const HostError& e) {
        err << e.what() << "\n";
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(o.out_dir, ec);
    if (ec) {
        err << "panelhost: cannot make the output directory " << o.out_dir << ": " << ec.message() << "\n";
        return 1;
    }
    panel->on_report = [&err](const std::string& line) { err << line << "\n"; };
    ScenarioResult r = run_scenario(*panel, scenario, {o.cached, o.out_dir});
    for (const std::string& line : r.failures) err << line << "\n";
    if (!r.fault.empty()) err << r.fault << "\n";
    out << scenario.path << ": " << (r.expectations - r.failed) << " of " << r.expectations << " expectations met, "
        << r.snapshots.size() << " snapshots, " << r.updates << " updates; " << o.out_dir << "/events.log"
        << (r.snapshots.empty() || !r.fault.empty() ? "" : ", " + o.out_dir + "/contact_sheet.png") << "\n";
    return r.ok() && !panel->reported() ? 0 : 1;
}

double seconds_now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(frequency.QuadPart);
}

// Moves every needle across its calibrated range, the readouts' first
// variables through their digits and one lamp on and off, frame by frame.
struct Motion {
    struct Sweep {
        uint32_t token;
        double low, high;
    };
    std::vector<Sweep> sweeps;

    explicit Motion(const Panel& panel)
    {
        for (const PanelGauge& g : panel.gauges()) {
            const auto& elements = g.gauge->layout().elements;
            for (size_t i = 0; i < elements.size(); ++i) {
                const ElementHeader* e = elements[i].record;
                if (e->element_type == element_type_needle) {
                    auto* n = reinterpret_cast<const NeedleElement*>(e);
                    const Calibration& c = g.gauge->state(static_cast<int>(i)).calibration;
                    if (n->source_var.var_id && !c.values.empty()) {
                        sweeps.push_back({n->source_var.var_id, c.values.front(), c.values.back()});
                    }
                } else if (e->element_type == element_type_string) {
                    auto* s = reinterpret_cast<const StringElement*>(e);
                    if (s->source_var[0].var_id) sweeps.push_back({s->source_var[0].var_id, 1.0, 250.0});
                }
            }
        }
    }
    void apply(Variables& v, long f) const
    {
        for (const Sweep& w : sweeps) v.set(w.token, w.low + (w.high - w.low) * (0.5 + 0.5 * std::sin(f * 0.05)));
        v.set(0x67, (f / 15) % 2);
    }
};

int bench(const PanelOptions& o, std::ostream& out, std::ostream& err)
{
    std::unique_ptr<Panel> panel;
    try {
        panel = Panel::load(o.files[0], o.modules_dir);
    } catch (const HostError& e) {
        err << e.what() << "\n";
        return 1;
    }
    Panel& p = *panel;
    const Motion motion(p);
    const long n = o.frames;
    long f = 0;
    double redrawn = 0;
    // Seconds per frame of `frames` updates, each drawn by `painter` if given.
    auto timed = [&](PanelPainter* painter, bool moving) -> double {
        redrawn = 0;
        const double t0 = seconds_now();
        for (long k = 0; k < n; ++k, ++f) {
            if (moving) motion.apply(p.variables(), f);
            if (!p.frame()) return -1;
            if (painter) {
                if (!painter->paint(p)) return -1;
                redrawn += painter->redrawn();
            }
        }
        return (seconds_now() - t0) / n;
    };
    PanelPainter cached(true), uncached(false);
    // Warm up: fonts, first pictures, needles under way.
    for (int k = 0; k < 2; ++k) {
        if (timed(&cached, true) < 0 || timed(&uncached, true) < 0) break;
    }
    const double update = timed(nullptr, true);
    const double moving_cached = timed(&cached, true);
    const double moving_redrawn = redrawn / n;
    const double moving_uncached = timed(&uncached, true);
    timed(&cached, false);  // let the needles come to rest
    timed(&cached, false);
    const double steady = timed(&cached, false);
    if (update < 0 || moving_cached < 0 || moving_uncached < 0 || steady < 0) {
        err << (p.error().empty() ? cached.error() + uncached.error() : p.error()) << "\n";
        return 1;
    }
    // One plain copy of the panel's pixels, for scale.
    const Canvas& picture = *cached.paint(p);
    std::vector<uint32_t> a(picture.pixels), b(a.size());
    const long copies = 2000;
    const double c0 = seconds_now();
    for (long k = 0; k < copies; ++k) {
        a[static_cast<size_t>(k) % a.size()] ^= 1;  // keeps the copies from being merged
        std::memcpy(b.data(), a.data(), a.size() * 4);
    }
    const double copy = (seconds_now() - c0) / copies;
    auto line = [&](const char* what, double s) {
        char text[160];
        std::snprintf(text, sizeof text, "%-44s %9.1f us  %8.0f fps  %6.2f x copy\n", what, s * 1e6, 1.0 / s, s / copy);
        out << text;
    };
    out << "panel " << p.file().path << ": " << p.width() << " x " << p.height() << " pixels, " << p.gauges().size()
        << " gauges, " << n << " frames per figure\n";
    line("plain copy of the panel's pixels", copy);
    line("update only (all gauges, no drawing)", update);
    line("moving, update + cached draw", moving_cached);
    line("moving, update + full draw (no cache)", moving_uncached);
    line("steady, update + cached draw", steady);
    char text[120];
    std::snprintf(text, sizeof text, "moving: %.0f of %d panel pixels redrawn per frame on average\n", moving_redrawn,
                  p.width() * p.height());
    out << text;
    std::snprintf(text, sizeof text, "ratio moving cached / copy: %.2f (goal: at most 2)\n", moving_cached / copy);
    out << text;
    return 0;
}

}  // namespace

int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    PanelOptions o;
    return parse(args, o, err) ? run(o, out, err) : 2;
}

int bench_panel_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    PanelOptions o;
    return parse(args, o, err) ? bench(o, out, err) : 2;
}
