#include "gauge_commands.h"

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "error.h"
#include "failures.h"
#include "gauge.h"
#include "loader.h"
#include "png.h"
#include "services.h"
#include "variables.h"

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
};

// Updates when no --frames is given: enough for any needle to settle.
enum : long { settle_limit = 2000 };

bool parse_int(const std::string& text, long& value)
{
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == 0;
}

// False with err written on a bad command line.
bool parse_options(const std::vector<std::string>& args, Options& o, std::ostream& err)
{
    o.command = args[0];
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                err << "panelhost: option " << a << " needs a value\n";
                return false;
            }
            v = args[++i];
            return true;
        };
        std::string v;
        if (a.size() > 1 && a[0] == '-') {
            const bool render_only = a == "--fail" || a == "--scale" || a == "--click" || a == "-o";
            const bool known = render_only || a == "--gauge" || a == "--set" || a == "--frames";
            if (!known || (o.command == "inspect") || (render_only && o.command != "render")) {
                err << "panelhost: unknown option " << a << " for " << o.command << "\n";
                return false;
            }
            if (!value(v)) {
                return false;
            }
            if (a == "--gauge") {
                o.gauge = v;
            } else if (a == "--set") {
                uint32_t token;
                double number;
                if (!parse_assignment(v, token, number)) {
                    err << "panelhost: malformed --set \"" << v
                        << "\" (expected TOKEN=VALUE, token decimal or 0x hex, value a decimal number, nan or inf)\n";
                    return false;
                }
                o.sets.push_back({token, number});
            } else if (a == "--fail") {
                uint32_t key;
                if (!parse_token(v, key) || key == 0) {
                    err << "panelhost: malformed --fail \"" << v << "\" (expected a non-zero failure key)\n";
                    return false;
                }
                o.fails.push_back(key);
            } else if (a == "--frames") {
                long n;
                if (!parse_int(v, n) || n < 1 || n > 1000000) {
                    err << "panelhost: malformed --frames \"" << v << "\" (expected 1 to 1000000)\n";
                    return false;
                }
                o.frames = n;
            } else if (a == "--scale") {
                char* end = nullptr;
                double s = std::strtod(v.c_str(), &end);
                if (v.empty() || *end != 0 || !(s >= 0.05 && s <= 16.0)) {
                    err << "panelhost: malformed --scale \"" << v << "\" (expected 0.05 to 16)\n";
                    return false;
                }
                o.scale = s;
            } else if (a == "--click") {
                size_t comma = v.find(',');
                long x, y;
                if (comma == std::string::npos || !parse_int(v.substr(0, comma), x) ||
                    !parse_int(v.substr(comma + 1), y)) {
                    err << "panelhost: malformed --click \"" << v << "\" (expected X,Y in background pixels)\n";
                    return false;
                }
                o.clicks.push_back({static_cast<int>(x), static_cast<int>(y)});
            } else if (a == "-o") {
                o.output = v;
            }
        } else if (o.module.empty()) {
            o.module = a;
        } else {
            err << "panelhost: unexpected argument \"" << a << "\"\n";
            return false;
        }
    }
    if (o.module.empty()) {
        err << "panelhost: " << o.command << " needs a module file\n";
        return false;
    }
    if (o.command == "render" && o.output.empty()) {
        err << "panelhost: render needs -o OUT.png\n";
        return false;
    }
    return true;
}

// Everything one gauge run needs, torn down in order: gauge, then module.
struct Session {
    std::unique_ptr<Module> module;
    Variables variables;
    Failures failures;
    std::unique_ptr<Gauge> gauge;
};

bool start(const Options& o, Session& s, std::ostream& err)
{
    try {
        s.module = Module::open(o.module);
        GaugeHeader* header = s.module->find_gauge(o.gauge);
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
        return false;
    }
    if (!s.gauge->install()) {
        err << s.gauge->error() << "\n";
        return false;
    }
    return true;
}

int render(const Options& o, std::ostream& out, std::ostream& err)
{
    Session s;
    s.variables.key_event_sink = [&out](const KeyEvent& e) { out << describe(e) << "\n"; };
    if (!start(o, s, err)) {
        return 1;
    }
    Gauge& g = *s.gauge;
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
                    out << ": area " << index;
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
    // A gauge that faults at kill leaves no picture behind.
    if (!g.kill()) {
        err << g.error() << "\n";
        return 1;
    }
    if (!write_png(o.output, canvas)) {
        err << "panelhost: cannot write " << o.output << "\n";
        return 1;
    }
    // The picture is what a simulator would show; the fault was reported.
    return g.reported() ? 1 : 0;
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

int bench(const Options& o, std::ostream& out, std::ostream& err)
{
    Session s;
    if (!start(o, s, err)) {
        return 1;
    }
    Gauge& g = *s.gauge;
    const long frames = o.frames ? o.frames : 500;
    // Each needle's token sweeps its calibrated range, so the needles move.
    struct Sweep {
        uint32_t token;
        double low, high;
    };
    std::vector<Sweep> sweeps;
    for (size_t i = 0; i < g.layout().elements.size(); ++i) {
        const ElementInfo& info = g.layout().elements[i];
        if (info.type == element_type_needle) {
            auto* n = reinterpret_cast<NeedleElement*>(info.record);
            const Calibration& c = g.state(static_cast<int>(i)).calibration;
            if (n->source_var.var_id && !c.values.empty()) {
                sweeps.push_back({n->source_var.var_id, c.values.front(), c.values.back()});
            }
        }
    }
    PixelSize size = g.size();
    Canvas canvas(size.cx, size.cy);
    // Fonts and caches are made on the first frames: not what is measured.
    for (int warm = 0; warm < 10; ++warm) {
        if (!g.frame() || !g.draw(canvas, 0, 0)) {
            err << g.error() << "\n";
            return 1;
        }
    }
    double update_seconds = 0;
    double t0 = seconds_now();
    for (long f = 0; f < frames; ++f) {
        for (const Sweep& w : sweeps) {
            s.variables.set(w.token, w.low + (w.high - w.low) * (0.5 + 0.5 * std::sin(f * 0.05)));
        }
        double u0 = seconds_now();
        bool updated = g.frame();
        update_seconds += seconds_now() - u0;
        if (!updated || !g.draw(canvas, 0, 0)) {
            err << g.error() << "\n";
            return 1;
        }
    }
    double t1 = seconds_now();
    Canvas copy(size.cx, size.cy);
    const long copies = frames * 20;
    double t2 = seconds_now();
    for (long f = 0; f < copies; ++f) {
        canvas.pixels[static_cast<size_t>(f) % canvas.pixels.size()] ^= 1;  // keep the copy from being hoisted
        std::memcpy(copy.pixels.data(), canvas.pixels.data(), canvas.pixels.size() * 4);
    }
    double t3 = seconds_now();
    const double frame_us = (t1 - t0) / frames * 1e6;
    const double copy_us = (t3 - t2) / copies * 1e6;
    out << "gauge \"" << g.name() << "\" " << size.cx << " x " << size.cy << ", " << frames << " frames\n";
    out << "update+draw per frame: " << frame_us << " us (update " << update_seconds / frames * 1e6 << " us)\n";
    out << "plain copy of the same pixels: " << copy_us << " us\n";
    out << "ratio: " << (copy_us > 0 ? frame_us / copy_us : 0.0) << "\n";
    return g.kill() ? 0 : 1;
}

}  // namespace

int render_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options o;
    return parse_options(args, o, err) ? render(o, out, err) : 2;
}

int inspect_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options o;
    return parse_options(args, o, err) ? inspect_module(o.module, out, err) : 2;
}

int bench_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options o;
    return parse_options(args, o, err) ? bench(o, out, err) : 2;
}
