/*
 * Times whole panels and sets each time against a baseline measured beside it, so that the result
 * depends less on the machine. The command parses its options and sizes a rotation of cold buffers
 * from the processor's cache. It then measures the files one at a time and prints the results as
 * JSON or as a table. A measurement first brings up the readouts and runs untimed warm-up frames.
 * Each run then takes baseline, full redraws, moving frames and steady frames, in that order. The
 * per-run times stay paired by index until the ratios are formed; median and extremes are taken
 * after that.
 */
#include "commands/bench_panel_command.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "commands/bench_motion.h"
#include "base/clock.h"
#include "drawing/display_surface.h"
#include "drawing/stream_fill.h"
#include "base/error.h"
#include "commands/inputs.h"
#include "base/json.h"
#include "commands/options.h"
#include "panel/panel.h"
#include "commands/panel_commands.h"
#include "panel/panel_painter.h"
#include "drawing/text.h"

namespace {

// The defaults hold when an option is absent, since parse writes the counts only when their option
// is given. The help text in commands.cpp states the same 300 and 7 as words of its own, so change
// both together.
struct Options {
    std::vector<std::string> files;
    std::string modules_dir;
    long frames = 300;
    long runs = 7;
    bool json = false;
    bool sizes = false;
};

// Fills o from the command line. On false the reason is already on err and the command returns 2
// without opening a panel. The lower limits matter later: at least 5 runs means figures() has
// values to sort, and at least 10 frames means the per-frame divisions have a divisor.
bool parse(const std::vector<std::string>& args, Options& o, std::ostream& err)
{
    CommandLine line(args);
    if (!line.ok()) {
        err << line.error() << "\n";
        return false;
    }
    o.files = line.files();
    o.modules_dir = modules_folder(line);
    o.json = line.has("--json");
    o.sizes = line.has("--sizes");
    if (line.has("--frames") && !read_count(line.value("--frames"), 10, 1000000, o.frames)) {
        err << "panelhost: malformed --frames \"" << line.value("--frames") << "\" (expected 10 to 1000000)\n";
        return false;
    }
    if (line.has("--runs") && !read_count(line.value("--runs"), 5, 1000, o.runs)) {
        err << "panelhost: malformed --runs \"" << line.value("--runs") << "\" (expected 5 to 1000)\n";
        return false;
    }
    return true;
}


// The largest cache the processors report (0 if none is).
size_t last_level_cache_bytes()
{
    // This first call has no buffer and is expected to fail; it is made for the byte count it
    // leaves in bytes.
    DWORD bytes = 0;
    GetLogicalProcessorInformation(nullptr, &bytes);
    // The extra entry keeps the vector from being empty and leaves some room if the list grows
    // between the two calls.
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> info(bytes / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION) + 1);
    bytes = static_cast<DWORD>(info.size() * sizeof info[0]);
    // On success bytes holds the length really written, which bounds the loop below. The 0
    // returned on failure is usable: the caller's clamp turns it into the 256 MiB minimum.
    if (!GetLogicalProcessorInformation(info.data(), &bytes)) return 0;
    size_t largest = 0;
    for (size_t i = 0; i < bytes / sizeof info[0]; ++i) {
        // Takes the largest single cache, not a sum: two processors with 16 MiB each give 16 MiB.
        if (info[i].Relationship == RelationCache) largest = std::max<size_t>(largest, info[i].Cache.Size);
    }
    return largest;
}

// Panel-sized buffers, in turn, whose sum is well beyond the last-level
// cache: a buffer comes round again only after the cache has been filled
// with the others, so each write goes to memory.
class ColdBuffers {
public:
    ColdBuffers(size_t pixels, size_t total_bytes)
    {
        // A pixel takes 4 bytes, and the + 1 carries the sum past total_bytes after the division
        // rounds down. A 1000 x 500 panel needs 2000000 bytes, so 256 MiB (268435456) gives 134 +
        // 1 = 135 buffers, 270000000 bytes. With at least two buffers, consecutive writes do not
        // land in the same one.
        const size_t count = std::max<size_t>(2, total_bytes / (pixels * 4) + 1);
        for (size_t i = 0; i < count; ++i) {
            buffers_.emplace_back(pixels, 0u);  // touched now, not while measured
        }
    }
    // Steps first and then returns, so the first call gives buffer 1 and buffer 0 comes last in
    // the round. The position carries over from run to run; restarting it would hand out recently
    // written buffers again.
    uint32_t* next()
    {
        next_ = (next_ + 1) % buffers_.size();
        return buffers_[next_].data();
    }
    size_t bytes() const { return buffers_.size() * buffers_[0].size() * 4; }

private:
    std::vector<std::vector<uint32_t>> buffers_;
    size_t next_ = 0;
};

struct Figures {
    double min = 0, median = 0, max = 0;
};

// Takes the vector by value because it sorts it, and the caller's order by run must survive. v
// must not be empty. An even count averages the middle two: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and
// gives a median of 2.5.
Figures figures(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.back()};
}

// Entry i of each vector comes from run i, which is what lets a time be divided by the baseline of
// its own run. A panel that faults midway can leave the vectors with different lengths.
struct PanelResult {
    std::string file;
    int width = 0, height = 0;
    size_t gauges = 0;
    int needles = 0, readouts = 0, icons = 0;
    int readouts_shown = 0;  // showing text once the switches were set
    std::vector<double> baseline, moving, steady, full;  // seconds, one per run
    double changed_pixels = 0, texts = 0;           // per moving frame, all runs
};

void put_figures(Json& json, const char* name, const Figures& f)
{
    json.key(name).object().field("min", f.min).field("median", f.median).field("max", f.max).end();
}

// One panel: every run measures the baseline, then moving frames, then
// steady frames, so each ratio is taken in the same conditions.
bool measure(const std::string& file, const Options& o, size_t cold_bytes, PanelResult& r, std::ostream& out,
             std::ostream& err)
{
    // With --json, what open_panel prints, such as the --sizes lines, goes into this stream and is
    // dropped, so stdout carries the JSON text alone.
    std::ostringstream quiet;
    std::unique_ptr<Panel> panel = open_panel(file, o.modules_dir, o.sizes, o.json ? quiet : out, err);
    if (!panel) return false;
    Panel& p = *panel;
    panel->on_report = [&err](const std::string& line) { err << line << "\n"; };
    r.file = file, r.width = p.width(), r.height = p.height(), r.gauges = p.gauges().size();
    std::vector<Gauge*> gauges;
    // Borrowed pointers: the panel owns the gauges and must outlive this list and the motion built
    // from it.
    for (const PanelGauge& g : p.gauges()) gauges.push_back(g.gauge.get());
    BenchMotion motion(gauges);
    r.needles = motion.needles(), r.readouts = motion.readouts(), r.icons = motion.icons();
    PanelPainter painter(true);
    DisplaySurface surface(p.width(), p.height());
    if (!surface.ok()) {
        err << "panelhost: cannot make a display surface of " << p.width() << " x " << p.height() << " pixels\n";
        return false;
    }
    // Prints the panel's error if it has one, else the painter's, and returns false so that a
    // failing step can end with "return fault()".
    auto fault = [&] {
        err << (!p.error().empty() ? p.error() : painter.error()) << "\n";
        return false;
    };
    // One frame counter for the whole measurement. show_readouts moves it on by reference and
    // frame() continues from there, so the sweep does not start over between runs.
    long f = 0;
    std::string error;
    if (!motion.show_readouts(p.variables(), f, error)) {
        err << error << "\n";
        return false;
    }
    for (Gauge* g : gauges) {
        for (size_t i = 0; i < g->layout().elements.size(); ++i) {
            // Text made of nothing but spaces counts as blank, as does empty text.
            const std::string& text = g->state(static_cast<int>(i)).shown_text;
            r.readouts_shown += g->layout().elements[i].type == element_kind_text &&
                                text.find_first_not_of(' ') != std::string::npos;
        }
    }
    // One frame as a window would have it: the panel's frame, the painter,
    // the changed boxes into the display.
    auto frame = [&](bool moving) {
        // Steady frames skip apply but still advance f, so the next run's moving frames take up
        // the sweep further along.
        if (moving) motion.apply(p.variables(), f);
        ++f;
        if (!p.frame()) return false;
        const Canvas* picture = painter.paint(p);
        if (!picture) return false;
        surface.present(*picture, painter.changed());
        return true;
    };
    for (long k = 0; k < o.frames; ++k) {  // fonts, art at scale, needles under way
        if (!frame(true)) return fault();
    }
    ColdBuffers cold(static_cast<size_t>(p.width()) * p.height(), cold_bytes);
    // Keeps the baseline between 20 and 400 passes: 10 frames give 20, 300 give 300 and 5000 give
    // 400. Few passes would be noisy, many would add time without need.
    const long writes = std::max<long>(20, std::min<long>(o.frames, 400));
    // One full draw for 30 frames, at least 3: the default 300 frames give 10.
    const long full_draws = std::max<long>(3, o.frames / 30);
    int64_t changed = 0, texts = 0, moving_frames = 0;
    const size_t pixels = static_cast<size_t>(p.width()) * p.height();
    for (long run = 0; run < o.runs; ++run) {
        double t0 = seconds_now();
        for (long k = 0; k < writes; ++k) stream_fill(cold.next(), pixels, static_cast<uint32_t>(k));
        r.baseline.push_back((seconds_now() - t0) / writes);

        // The whole picture again (a restart, a reload, a zoom), shown whole.
        t0 = seconds_now();
        for (long k = 0; k < full_draws; ++k) {
            // Needed before each paint, or the painter would have just the changes to draw. The
            // panel's own frame is not run here, so this time leaves out the gauges' update.
            painter.invalidate();
            const Canvas* picture = painter.paint(p);
            if (!picture) return fault();
            surface.present(*picture, painter.changed());
        }
        r.full.push_back((seconds_now() - t0) / full_draws);

        clear_text_cache();  // texts seen before are drawn again
        // A running count, so the run's share is the difference taken after the loop.
        const long texts_before = text_boxes_drawn();
        t0 = seconds_now();
        for (long k = 0; k < o.frames; ++k) {
            if (!frame(true)) return fault();
            for (const Box& b : painter.changed()) changed += b.area();
        }
        r.moving.push_back((seconds_now() - t0) / o.frames);
        texts += text_boxes_drawn() - texts_before;
        moving_frames += o.frames;

        // Steady: nothing set; the needles come to rest first.
        for (int k = 0; k < 2000; ++k) {
            if (!frame(false)) return fault();
            bool settled = true;
            for (Gauge* g : gauges) settled = settled && g->settled();
            if (settled && painter.changed().empty()) break;
        }
        t0 = seconds_now();
        for (long k = 0; k < o.frames; ++k) {
            if (!frame(false)) return fault();
        }
        r.steady.push_back((seconds_now() - t0) / o.frames);
    }
    r.changed_pixels = double(changed) / double(moving_frames);
    r.texts = double(texts) / double(moving_frames);
    // Reached with all figures complete. A panel that reported something still returns false,
    // which sets the exit status while its row is kept.
    return !p.reported();
}

}  // namespace

int bench_panel_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options o;
    if (!parse(args, o, err)) return 2;
    const size_t cache = last_level_cache_bytes();
    // Four times the cache, at least 256 MiB and at most 1 GiB (a 32-bit
    // process): what one pass writes is gone from the cache before that
    // buffer comes round again.
    const size_t cold_bytes = std::clamp<size_t>(cache * 4, size_t(256) << 20, size_t(1024) << 20);
    std::vector<PanelResult> results;
    int status = 0;
    for (const std::string& file : o.files) {
        PanelResult r;
        if (!measure(file, o, cold_bytes, r, out, err)) {
            status = 1;
            // Drops a panel that stopped before its last moving run, and goes on with the next
            // file. One with a moving time for each run is still listed, though the status stays
            // 1.
            if (r.moving.size() < static_cast<size_t>(o.runs)) continue;
        }
        results.push_back(std::move(r));
    }
    // Divides run by run, before any sorting, so a slow spell that hit both halves of a run
    // largely cancels. b needs at least as many entries as a.
    auto ratios = [](const std::vector<double>& a, const std::vector<double>& b) {
        std::vector<double> v;
        for (size_t i = 0; i < a.size(); ++i) v.push_back(a[i] / b[i]);
        return v;
    };
    auto scaled = [](const std::vector<double>& a, double k) {
        std::vector<double> v;
        for (double s : a) v.push_back(s * k);
        return v;
    };
    // Inverts each run before figures() sorts, so the fastest run becomes the maximum: 0.01 s and
    // 0.02 s give 100 and 50 frames a second.
    auto rates = [](const std::vector<double>& a) {
        std::vector<double> v;
        for (double s : a) v.push_back(1.0 / s);
        return v;
    };
    const std::string frame_text =
        "update + generate + draw of every gauge, the painter, and the changed boxes copied into a DIB section";
    const std::string baseline_text =
        "every panel pixel written once, with non-temporal stores and nothing read, into the next of a rotation of "
        "buffers of " +
        std::to_string(cold_bytes >> 20) + " MiB in all (last-level cache " + std::to_string(cache >> 20) + " MiB)";
    if (o.json) {
        Json json;
        json.object().field("command", "bench-panel").field("runs", o.runs).field("frames", o.frames);
        json.field("frame", frame_text).field("baseline", baseline_text);
        json.field("cache_bytes", static_cast<uint64_t>(cache)).field("cold_bytes", static_cast<uint64_t>(cold_bytes));
        json.key("panels").array();
        for (const PanelResult& r : results) {
            json.object().field("file", r.file).field("width", r.width).field("height", r.height);
            json.field("gauges", static_cast<uint64_t>(r.gauges)).field("needles", r.needles);
            json.field("readouts", r.readouts).field("readouts_showing_text", r.readouts_shown).field("icons", r.icons);
            put_figures(json, "fps", figures(rates(r.moving)));
            put_figures(json, "ratio", figures(ratios(r.moving, r.baseline)));
            put_figures(json, "steady_ratio", figures(ratios(r.steady, r.baseline)));
            put_figures(json, "full_redraw_ratio", figures(ratios(r.full, r.baseline)));
            put_figures(json, "baseline_us", figures(scaled(r.baseline, 1e6)));
            put_figures(json, "frame_us", figures(scaled(r.moving, 1e6)));
            json.field("changed_pixels_per_frame", r.changed_pixels).field("texts_per_frame", r.texts).end();
        }
        json.end().field("ok", status == 0).end();
        out << json.text() << "\n";
        return status;
    }
    out << "bench-panel: " << o.runs << " runs of " << o.frames << " frames per panel\n"
        << "a frame: " << frame_text << ";\n"
        << "  every needle moving, every readout counting (new text on a share of frames), lamps blinking\n"
        << "baseline: " << baseline_text << ", measured in each run beside the frames\n\n";
    char line[400];
    // The widths here pair with those of the row format below; change a column in both. snprintf
    // cuts a line that would outgrow the buffer.
    std::snprintf(line, sizeof line, "%-30s %11s  %24s  %22s  %17s  %18s %9s %7s\n", "panel", "pixels",
                  "frames/s min/median/max", "x baseline min/med/max", "steady x baseline", "full redraw x base",
                  "px/frame", "texts/f");
    out << line;
    for (const PanelResult& r : results) {
        const Figures fps = figures(rates(r.moving)), ratio = figures(ratios(r.moving, r.baseline));
        const Figures steady = figures(ratios(r.steady, r.baseline));
        const Figures full = figures(ratios(r.full, r.baseline));
        const std::string size = std::to_string(r.width) + " x " + std::to_string(r.height);
        std::snprintf(line, sizeof line,
                      "%-30s %11s  %6.0f / %6.0f / %6.0f   %5.2f / %5.2f / %5.2f  %5.3f (max %5.3f)  %6.2f (max %6.2f) "
                      "%9.0f %7.2f\n",
                      r.file.c_str(), size.c_str(), fps.min, fps.median, fps.max, ratio.min, ratio.median, ratio.max,
                      steady.median, steady.max, full.median, full.max, r.changed_pixels, r.texts);
        out << line;
    }
    for (const PanelResult& r : results) {
        // Blank readouts draw less, so the panel's figures would look better than in use. The JSON
        // form gives both counts instead of this line.
        if (r.readouts_shown < r.readouts) {
            out << r.file << ": only " << r.readouts_shown << " of " << r.readouts << " readouts show text\n";
        }
    }
    // Printed as a yardstick; no figure is compared with these goals and the exit status does not
    // depend on them.
    out << "\ngoals: median frame at most 1.5 x baseline (stretch 1); steady under 0.1; a full redraw at most 1\n";
    return status;
}
