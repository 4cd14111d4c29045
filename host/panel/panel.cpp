#include "panel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iostream>

#include "error.h"
#include "panel_painter.h"
#include "printed.h"
#include "services.h"

namespace {

bool readable(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

std::string same_case(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool absolute(const std::string& path)
{
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) || (path.size() > 1 && path[1] == ':');
}

}  // namespace

std::unique_ptr<Panel> Panel::load(const std::string& path, const std::string& modules_dir)
{
    return std::make_unique<Panel>(read_panel_file(path), modules_dir);
}

Panel::Panel(const PanelFile& file, const std::string& modules_dir) : file_(file)
{
    const std::string dir = !modules_dir.empty() ? modules_dir : directory_of(file_.path);
    std::vector<std::string> opened;  // resolved paths, by modules_ index
    for (const PanelGaugeLine& line : file_.gauges) {
        const std::string where = file_.where(line.line) + ": ";
        std::string path = absolute(line.module) || dir.empty() ? line.module : dir + "/" + line.module;
        if (!readable(path)) {
            throw HostError(where + "module file " + line.module + " not found" +
                            (dir.empty() ? std::string() : " in " + dir));
        }
        Module* module = nullptr;
        for (size_t m = 0; m < opened.size(); ++m) {
            if (same_case(opened[m]) == same_case(path)) module = modules_[m].get();
        }
        if (!module) {
            try {
                modules_.push_back(Module::open(path));
            } catch (const HostError& e) {
                throw HostError(where + e.what());
            }
            opened.push_back(path);
            module = modules_.back().get();
        }
        GaugeHeader* header = nullptr;
        try {
            header = module->find_gauge(line.gauge);
        } catch (const HostError& e) {
            throw HostError(where + e.what());
        }
        for (const PanelGauge& other : gauges_) {
            if (other.gauge->layout().header == header) {
                throw HostError(where + "gauge \"" + line.gauge + "\" of " + module->name() +
                                " is already on the panel (line " + std::to_string(other.line.line) +
                                "): its records exist once, so it can be installed once");
            }
        }
        PanelGauge g;
        g.line = line;
        g.module = module;
        try {
            g.gauge = std::make_unique<Gauge>(*module, header, variables_, failures_);
        } catch (const HostError& e) {
            throw HostError(where + e.what());
        }
        gauges_.push_back(std::move(g));
    }
    for (auto& m : modules_) {
        try {
            m->connect(host_services());
        } catch (const HostError& e) {
            throw HostError(file_.path + ": " + e.what());
        }
    }
    for (PanelGauge& g : gauges_) {
        const std::string where = file_.where(g.line.line) + ": ";
        g.gauge->on_report = [this, where](const std::string& line) {
            if (on_report) {
                on_report(where + line);
            } else {
                std::cerr << where << line << "\n";
            }
        };
        if (!g.gauge->install()) {
            throw HostError(where + g.gauge->error());
        }
        g.background = g.gauge->size();
        if (g.background.cx <= 0 || g.background.cy <= 0) {
            throw HostError(where + "gauge \"" + g.line.gauge + "\" has an empty background");
        }
        g.x = g.line.x;
        g.y = g.line.y;
        g.width = g.line.width;
        g.width_from = "given";
        if (g.line.natural) {
            g.width = g.background.cx;
            g.width_from = "natural";
        } else if (g.width == 0) {
            const uint32_t mm = g.gauge->layout().header->size_x_mm;
            g.width = static_cast<int>(std::lround(mm * file_.pixels_per_mm));
            g.width_from = std::to_string(mm) + " mm at " + printed("%g", file_.pixels_per_mm) + " pixels per mm";
            if (g.width < 1) {
                throw HostError(where + "gauge \"" + g.line.gauge + "\" has size_x_mm " + std::to_string(mm) +
                                " and the line gives no width");
            }
        }
        g.scale = double(g.width) / g.background.cx;
        g.height = static_cast<int>(std::lround(g.background.cy * g.scale));
        if (g.height < 1) g.height = 1;
        if (g.x < 0 || g.y < 0 || g.x + g.width > file_.width || g.y + g.height > file_.height) {
            throw HostError(where + "gauge \"" + g.line.gauge + "\" at " + std::to_string(g.x) + "," +
                            std::to_string(g.y) + ", " + std::to_string(g.width) + " x " + std::to_string(g.height) +
                            " pixels (width " + g.width_from + "), lies outside the panel of " + std::to_string(file_.width) + " x " +
                            std::to_string(file_.height));
        }
        for (const PanelGauge& o : gauges_) {
            if (&o == &g) break;
            if (g.x < o.x + o.width && o.x < g.x + g.width && g.y < o.y + o.height && o.y < g.y + g.height) {
                throw HostError(where + "gauge \"" + g.line.gauge + "\" overlaps gauge \"" + o.line.gauge +
                                "\" of line " + std::to_string(o.line.line));
            }
        }
    }
    painter_ = std::make_unique<PanelPainter>();
}

Panel::~Panel()
{
    // Kill in reverse order of install, then the modules go.
    for (auto it = gauges_.rbegin(); it != gauges_.rend(); ++it) {
        it->gauge.reset();
    }
}

bool Panel::frame()
{
    if (!error_.empty()) return false;
    for (size_t i = 0; i < gauges_.size(); ++i) {
        if (!gauges_[i].gauge->frame()) {
            error_ = file_.where(gauges_[i].line.line) + ": " + gauges_[i].gauge->error();
            return false;
        }
    }
    ++frames_;
    return true;
}

bool Panel::reported() const
{
    for (const PanelGauge& g : gauges_) {
        if (g.gauge->reported()) return true;
    }
    return false;
}

int Panel::gauge_at(int x, int y) const
{
    for (size_t i = 0; i < gauges_.size(); ++i) {
        if (gauges_[i].contains(x, y)) return static_cast<int>(i);
    }
    return -1;
}

bool Panel::click(int x, int y, PanelClick* result)
{
    PanelClick c;
    c.x = x;
    c.y = y;
    c.gauge = gauge_at(x, y);
    bool ok = true;
    if (c.gauge >= 0 && error_.empty()) {
        PanelGauge& g = gauges_[c.gauge];
        // The background pixel whose scaled square holds the panel pixel.
        c.background_x = std::min(g.background.cx - 1, static_cast<int>(std::floor((x - g.x + 0.5) / g.scale)));
        c.background_y = std::min(g.background.cy - 1, static_cast<int>(std::floor((y - g.y + 0.5) / g.scale)));
        if (!g.gauge->click(c.background_x, c.background_y, &c.area)) {
            error_ = file_.where(g.line.line) + ": " + g.gauge->error();
            ok = false;
        }
    }
    if (result) *result = c;
    return ok && error_.empty();
}

bool Panel::draw(Canvas& canvas)
{
    const Canvas* picture = painter_->paint(*this);
    if (!picture) {
        error_ = painter_->error();
        return false;
    }
    canvas = *picture;
    return true;
}

std::string Panel::label(int gauge) const
{
    if (gauge < 0 || gauge >= static_cast<int>(gauges_.size())) return "no gauge";
    const PanelGauge& g = gauges_[gauge];
    return g.line.key + " (" + g.module->name() + "!" + g.line.gauge + ", line " + std::to_string(g.line.line) + ")";
}

std::string Panel::size_line(int gauge) const
{
    const PanelGauge& g = gauges_[gauge];
    return g.line.key + " " + g.module->name().substr(0, g.module->name().rfind('.')) + "!" + g.line.gauge + " at " +
           std::to_string(g.x) + "," + std::to_string(g.y) + ": " + std::to_string(g.width) + " x " +
           std::to_string(g.height) + " pixels, scale " + printed("%.3g", g.scale) + " of its " +
           std::to_string(g.background.cx) + " x " + std::to_string(g.background.cy) + " bitmap (width " +
           g.width_from + ")";
}

std::string Panel::describe(const PanelClick& c) const
{
    std::string text = "click " + std::to_string(c.x) + "," + std::to_string(c.y) + ": ";
    if (c.gauge < 0) return text + "outside every gauge, nothing happens";
    text += label(c.gauge) + " at background " + std::to_string(c.background_x) + "," + std::to_string(c.background_y);
    const MouseAreas& mouse = gauges_[c.gauge].gauge->mouse();
    if (c.area >= 0) return text + ", area " + std::to_string(c.area);
    if (!mouse.live) return text + ", no mouse areas";
    return text + ", no area" + (mouse.help_id() ? " (help_id " + hex(mouse.help_id()) + ")" : std::string());
}
