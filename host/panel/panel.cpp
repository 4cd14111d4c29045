/*
 * Builds a running panel from a parsed panel file, then updates it, routes clicks into it and
 * reloads its modules. The constructor opens the modules, makes a gauge for each line, connects
 * the modules, installs and places the gauges, and throws the faults of all these steps together.
 * The gauges share variables_ and failures_ and point into modules_, so a module must outlive its
 * gauges. A fault while running goes to error_, which stops later frames and clicks, or, in a
 * panel that keeps going, to the gauge's own fault, which takes out that gauge alone.
 */
#include "panel/panel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <iostream>

#include "base/error.h"
#include "base/error_line.h"
#include "base/file_path.h"
#include "runtime/module_name.h"
#include "panel/panel_painter.h"
#include "panel/vocabulary.h"
#include "base/printed.h"
#include "runtime/services.h"

namespace {

// Lets two spellings of a path, such as A.GAU and a.gau, count as one module. The cast to unsigned
// char is needed because tolower is undefined for negative values.
std::string same_case(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::unique_ptr<Panel> Panel::load(const std::string& path, const std::string& modules_dir)
{
    // Syntax and layout faults together: one run names them all.
    FileErrors errors;
    // The reader only collects its faults; the raise in the constructor throws them, after the
    // lines that did parse have been loaded and checked too.
    const PanelFile file = read_panel_file(path, errors);
    return std::make_unique<Panel>(file, modules_dir, &errors);
}

Panel::Panel(const PanelFile& file, const std::string& modules_dir, FileErrors* earlier) : file_(file)
{
    FileErrors own;
    FileErrors& errors = earlier ? *earlier : own;
    // Still empty when the panel file's path names no folder; module names are then used as they
    // stand.
    const std::string dir = !modules_dir.empty() ? modules_dir : directory_of(file_.path);
    std::vector<std::string> opened;  // resolved paths, by modules_ index
    // A line's fault is reported and the line left out; the rest are still
    // checked, so every fault of the file shows in one run.
    LineFaults faults;
    // A modules folder that is not there is one fault, not one per line.
    std::error_code no_folder;
    // The error_code form returns false for a folder that cannot be examined, where the other form
    // would throw past the fault list.
    const bool folder_there = dir.empty() || std::filesystem::is_directory(dir, no_folder);
    for (const PanelGaugeLine& line : file_.gauges) {
        try {
            add_gauge(line, dir, opened);
        } catch (const HostError& e) {
            faults.emplace_back(line.line, e.what());
            if (!folder_there) break;
        }
    }
    std::vector<const Module*> unconnected;
    for (auto& m : modules_) {
        try {
            m->connect(host_services());
        } catch (const HostError& e) {
            faults.emplace_back(0, file_.path + ": " + e.what());
            unconnected.push_back(m.get());
        }
    }
    // The gauges of the lines that are right are installed and placed even
    // when other lines are wrong: a layout fault needs a gauge's size.
    install_and_place(unconnected, faults);
    // Reported in file order, whichever step found them.
    std::stable_sort(faults.begin(), faults.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& f : faults) errors.add(f.second);
    // Past this point no line was left out, so gauges_ and file_.gauges match index by index,
    // which move_gauge relies on. If it throws, ~Panel does not run and the members go in reverse
    // order of declaration: gauges_ before modules_.
    errors.raise();
    painter_ = std::make_unique<PanelPainter>();
}

void Panel::add_gauge(const PanelGaugeLine& line, const std::string& dir, std::vector<std::string>& opened)
{
    const std::string where = file_.where(line.line) + ": ";
    // A name, found in the modules folder: never a path, a folder or a device.
    std::string not_plain;
    if (!plain_module_name(line.module, not_plain)) {
        throw HostError(where + "module " + quote_input(line.module) + " " + not_plain);
    }
    const std::string path = dir.empty() ? line.module : dir + "/" + line.module;
    std::string refused;
    if (!module_path_allowed(path, refused)) {
        throw HostError(where + "module file " + escape_input(line.module) +
                        (dir.empty() ? "" : " in " + escape_input(shown_path(dir))) + " " + refused);
    }
    if (!module_file_exists(path)) {
        throw HostError(where + "module file " + escape_input(line.module) + " not found" +
                        (dir.empty() ? std::string() : " in " + escape_input(shown_path(dir), 120)));
    }
    Module* module = nullptr;
    // opened[m] is the path of modules_[m]. Lines that name the same file share one Module, and
    // with it one set of gauge records.
    for (size_t m = 0; m < opened.size(); ++m) {
        if (same_case(opened[m]) == same_case(path)) module = modules_[m].get();
    }
    if (!module) {
        try {
            modules_.push_back(Module::open(path));
        } catch (const HostError& e) {
            throw HostError(where + e.what());
        }
        // Added only after the open succeeded, which keeps the two lists in step. A file that
        // fails to open is tried again for its next line, so each such line gets its own fault.
        opened.push_back(path);
        module = modules_.back().get();
    }
    GaugeHeader* header = nullptr;
    try {
        // A line without '!' has an empty name and takes the module's only gauge.
        header = line.gauge.empty() ? module->only_gauge() : module->find_gauge(line.gauge);
    } catch (const HostError& e) {
        throw HostError(where + e.what());
    }
    const std::string gauge_name = module->gauge_name(header);
    for (const PanelGauge& other : gauges_) {
        // Headers are compared, not names, so a line that names the gauge and one that leaves the
        // name out are still seen as the same gauge.
        if (other.gauge->layout().header == header) {
            throw HostError(where + "gauge " + quote_input(gauge_name) + " of " + module->name() +
                            " is already on the panel (line " + std::to_string(other.line.line) +
                            "): its records exist once, so it can be installed once");
        }
    }
    PanelGauge g;
    g.line = line;
    g.line.gauge = gauge_name;
    g.module = module;
    try {
        // Only made here, not installed: install waits until the modules are connected.
        g.gauge = std::make_unique<Gauge>(*module, header, variables_, failures_);
    } catch (const HostError& e) {
        throw HostError(where + e.what());
    }
    gauges_.push_back(std::move(g));
}

// Runs after gauges_ has its final size, so the pointers kept in placed stay valid.
void Panel::install_and_place(const std::vector<const Module*>& unconnected, LineFaults& faults)
{
    std::vector<const PanelGauge*> placed;  // on the panel, to check overlaps against
    for (PanelGauge& g : gauges_) {
        // The module's own fault is already listed; its gauges would only repeat it.
        if (std::find(unconnected.begin(), unconnected.end(), g.module) != unconnected.end()) continue;
        const std::string where = file_.where(g.line.line) + ": ";
        // The sink is looked up at each report, so one set after construction is used. During the
        // constructor there is none yet, and reports go to stderr. The lambda holds this, one
        // reason why a Panel must not be copied or moved.
        g.gauge->on_report = [this, where](const std::string& line) {
            if (on_report) {
                on_report(where + line);
            } else {
                std::cerr << where << line << "\n";
            }
        };
        if (!g.gauge->install()) {
            faults.emplace_back(g.line.line, where + g.gauge->error());
            // Left out of placed, so no later gauge is faulted for overlapping one that is not
            // there.
            continue;
        }
        try {
            place(g);
        } catch (const HostError& e) {
            faults.emplace_back(g.line.line, e.what());
            continue;
        }
        for (const PanelGauge* o : placed) {
            // Two rectangles overlap when each starts before the other ends, on both axes. The
            // strict comparison lets neighbours touch: x 0 with width 100 beside x 100 is fine.
            if (g.x < o->x + o->width && o->x < g.x + g.width && g.y < o->y + o->height && o->y < g.y + g.height) {
                faults.emplace_back(g.line.line, where + "gauge " + quote_input(g.line.gauge) + " overlaps gauge " +
                                                     quote_input(o->line.gauge) + " of line " + std::to_string(o->line.line));
                // One overlap is reported per gauge. The gauge still joins placed, so later ones
                // are checked against it too.
                break;
            }
        }
        placed.push_back(&g);
    }
}

// Writes the fields of g as it goes and may throw after that, so a caller that needs the old place
// must save it first, as reload_module does.
void Panel::place(PanelGauge& g)
{
    const std::string where = file_.where(g.line.line) + ": ";
    g.background = g.gauge->size();
    // Also guards the division by cx below.
    if (g.background.cx <= 0 || g.background.cy <= 0) {
        throw HostError(where + "gauge " + quote_input(g.line.gauge) + " has an empty background");
    }
    g.x = g.line.x;
    g.y = g.line.y;
    g.width = g.line.width;
    g.width_from = "width given on its line";
    if (g.line.natural) {
        g.width = g.background.cx;
        g.width_from = "width natural, its bitmap's own";
    } else if (g.width == 0) {
        // Width 0 means none was given, as the parser refuses a written 0. A header of 40 mm at
        // 2.5 pixels per mm gives 100 pixels.
        const uint32_t mm = g.gauge->layout().header->size_x_mm;
        g.width = static_cast<int>(std::lround(mm * file_.pixels_per_mm));
        g.width_from = printed("no width on its line: the header's %u mm at %g pixels per mm; natural for %ld",
                               static_cast<unsigned>(mm), file_.pixels_per_mm, static_cast<long>(g.background.cx));
        // Reached when the header's size is 0 or so small that it rounds to 0.
        if (g.width < 1) {
            throw HostError(where + "gauge " + quote_input(g.line.gauge) + " has size_x_mm " + std::to_string(mm) +
                            " and the line gives no width");
        }
    }
    // One scale serves both axes, so the bitmap keeps its proportions: 200 x 150 at width 100 has
    // scale 0.5 and height 75.
    g.scale = double(g.width) / g.background.cx;
    g.height = static_cast<int>(std::lround(g.background.cy * g.scale));
    if (g.height < 1) g.height = 1;
    // Far edges are exclusive, so a gauge may end exactly at the panel's edge: x 700 with width
    // 100 fits a panel 800 wide.
    if (g.x < 0 || g.y < 0 || g.x + g.width > file_.width || g.y + g.height > file_.height) {
        throw HostError(where + "gauge " + quote_input(g.line.gauge) + " at " + std::to_string(g.x) + "," +
                        std::to_string(g.y) + ", " + std::to_string(g.width) + " x " + std::to_string(g.height) +
                        " pixels (" + g.width_from + "), lies outside the panel of " + std::to_string(file_.width) + " x " +
                        std::to_string(file_.height));
    }
}

// Changes both the placed gauge and its line in file_, so that file() shows the new place. An
// index out of range throws std::out_of_range from at().
void Panel::move_gauge(size_t index, int x, int y, int width)
{
    PanelGauge& g = gauges_.at(index);
    PanelGaugeLine& line = file_.gauges.at(index);
    g.x = line.x = x;
    g.y = line.y = y;
    // Width 0, or the width it already has, keeps the size, the natural flag and width_from.
    if (width > 0 && width != g.width) {
        g.width = line.width = width;
        // Left set, it would make place() go back to the bitmap's width at the next reload.
        line.natural = false;
        g.width_from = "given";
        g.scale = double(g.width) / g.background.cx;
        g.height = std::max(1, static_cast<int>(std::lround(g.background.cy * g.scale)));
    }
    g.line = line;
}

// Works in two halves. Until the old gauges are reset, a HostError leaves the panel untouched;
// from there on the old module is gone, and faults are stored with the gauges instead of thrown.
void Panel::reload_module(size_t index, const std::string& path)
{
    Module* old = modules_.at(index).get();
    std::unique_ptr<Module> fresh = Module::open(path);
    // Every gauge of the module made from the new records before the old
    // ones go, so a file that lacks one changes nothing.
    std::vector<std::pair<size_t, std::unique_ptr<Gauge>>> made;
    for (size_t i = 0; i < gauges_.size(); ++i) {
        if (gauges_[i].module != old) continue;
        const std::string where = file_.where(gauges_[i].line.line) + ": ";
        try {
            made.emplace_back(i, std::make_unique<Gauge>(*fresh, fresh->find_gauge(gauges_[i].line.gauge), variables_,
                                                         failures_));
        } catch (const HostError& e) {
            throw HostError(where + e.what());
        }
    }
    // The old gauges go in reverse order of install, and before the next line destroys the module
    // they point into.
    for (auto it = made.rbegin(); it != made.rend(); ++it) gauges_[it->first].gauge.reset();
    modules_[index] = std::move(fresh);
    Module* module = modules_[index].get();
    std::string connect_fault;
    try {
        module->connect(host_services());
    } catch (const HostError& e) {
        // Kept as text, since it becomes the fault of every gauge of this module.
        connect_fault = file_.path + ": " + e.what();
    }
    for (auto& [i, gauge] : made) {
        PanelGauge& g = gauges_[i];
        g.module = module;
        g.gauge = std::move(gauge);
        // A gauge that was out because of an earlier fault gets a new start with the new module.
        g.fault.clear();
        const std::string where = file_.where(g.line.line) + ": ";
        if (!connect_fault.empty()) {
            g.fault = connect_fault;
        } else if (!g.gauge->install()) {
            g.fault = where + g.gauge->error();
        } else {
            // Saved because place() overwrites them: a gauge that faults keeps its old rectangle
            // on the panel.
            const int x = g.x, y = g.y, width = g.width, height = g.height;
            const double scale = g.scale;
            const PixelSize background = g.background;
            try {
                place(g);
            } catch (const HostError& e) {
                g.fault = e.what();
            }
            // Checks against the gauges before and after it in panel order, where
            // install_and_place needs only the earlier ones. The test on fault stops at the first
            // overlap.
            for (const PanelGauge& o : gauges_) {
                if (&o != &g && g.fault.empty() && g.x < o.x + o.width && o.x < g.x + g.width &&
                    g.y < o.y + o.height && o.y < g.y + g.height) {
                    g.fault = where + "gauge " + quote_input(g.line.gauge) + " overlaps gauge " + quote_input(o.line.gauge) +
                              " of line " + std::to_string(o.line.line);
                }
            }
            if (!g.fault.empty()) {
                g.x = x, g.y = y, g.width = width, g.height = height, g.scale = scale, g.background = background;
            }
        }
        // error_ holds the first fault; later ones stay with their gauges only.
        if (!g.fault.empty() && !keep_going_ && error_.empty()) error_ = g.fault;
    }
    // What the painter kept may still show the old gauges.
    painter_->invalidate();
}

// Defined here because unique_ptr needs the complete PanelPainter, which the header only declares.
Panel::~Panel()
{
    // Kill in reverse order of install, then the modules go.
    for (auto it = gauges_.rbegin(); it != gauges_.rend(); ++it) {
        it->gauge.reset();
    }
}

// The first fault is the one kept, per gauge in a panel that keeps going and for the whole panel
// otherwise.
void Panel::note_fault(size_t i, const std::string& line)
{
    if (keep_going_) {
        if (gauges_[i].fault.empty()) gauges_[i].fault = line;
    } else if (error_.empty()) {
        error_ = line;
    }
}

bool Panel::frame()
{
    if (!error_.empty()) return false;
    for (size_t i = 0; i < gauges_.size(); ++i) {
        if (!gauges_[i].fault.empty()) continue;
        if (!gauges_[i].gauge->frame()) {
            note_fault(i, file_.where(gauges_[i].line.line) + ": " + gauges_[i].gauge->error());
            // The gauges after the faulty one are not updated in this round, and the round is not
            // counted in frames_.
            if (!keep_going_) return false;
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

// The first gauge in panel order wins, which matters once move_gauge has put one over another.
int Panel::gauge_at(int x, int y) const
{
    for (size_t i = 0; i < gauges_.size(); ++i) {
        if (gauges_[i].contains(x, y)) return static_cast<int>(i);
    }
    return -1;
}

PanelClick Panel::locate(int x, int y) const
{
    PanelClick c;
    c.x = x;
    c.y = y;
    c.gauge = gauge_at(x, y);
    if (c.gauge >= 0) {
        const PanelGauge& g = gauges_[c.gauge];
        // The background pixel whose scaled square holds the panel pixel.
        c.background_x = std::min(g.background.cx - 1, static_cast<int>(std::floor((x - g.x + 0.5) / g.scale)));
        // The + 0.5 aims at the pixel's centre. The min is needed where the height was rounded up:
        // 5 rows at scale 0.5 give height 3, and the last panel row gives floor(2.5 / 0.5) = 5,
        // one past the last background row, 4.
        c.background_y = std::min(g.background.cy - 1, static_cast<int>(std::floor((y - g.y + 0.5) / g.scale)));
        // A faulted gauge is still found, but its area stays -1.
        if (g.fault.empty()) c.area = g.gauge->mouse().hit(c.background_x, c.background_y);
    }
    return c;
}

bool Panel::click(int x, int y, PanelClick* result)
{
    PanelClick c = locate(x, y);
    // The area from locate() is only a forecast; the gauge itself fills in the one that triggered.
    c.area = -1;
    bool ok = true;
    if (c.gauge >= 0 && error_.empty() && gauges_[c.gauge].fault.empty()) {
        PanelGauge& g = gauges_[c.gauge];
        if (!g.gauge->click(c.background_x, c.background_y, &c.area)) {
            note_fault(c.gauge, file_.where(g.line.line) + ": " + g.gauge->error());
            ok = keep_going_;
        }
    }
    // Filled in also when the click faulted or the panel had already stopped.
    if (result) *result = c;
    // A click outside every gauge is a success, unless the panel has stopped.
    return ok && error_.empty();
}

bool Panel::draw(Canvas& canvas)
{
    const Canvas* picture = painter_->paint(*this);
    if (!picture) {
        // A painting failure belongs to no single gauge, so it stops the panel even when that
        // keeps going.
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

// Unlike label(), does not check its index: -1 from a miss must not come here.
std::string Panel::size_line(int gauge) const
{
    const PanelGauge& g = gauges_[gauge];
    // A name without a dot stays whole: rfind then gives npos, and substr takes everything.
    return g.line.key + " " + g.module->name().substr(0, g.module->name().rfind('.')) + "!" + g.line.gauge + " at " +
           std::to_string(g.x) + "," + std::to_string(g.y) + ": " + std::to_string(g.width) + " x " +
           std::to_string(g.height) + " pixels, scale " + printed("%.3g", g.scale) + " of its " +
           std::to_string(g.background.cx) + " x " + std::to_string(g.background.cy) + " bitmap (" +
           g.width_from + ")";
}

std::string Panel::describe(const PanelClick& c) const
{
    std::string text = "click " + std::to_string(c.x) + "," + std::to_string(c.y) + ": ";
    // Must return before gauges_ is indexed with -1.
    if (c.gauge < 0) return text + "outside every gauge, nothing happens";
    text += label(c.gauge) + " at background " + std::to_string(c.background_x) + "," + std::to_string(c.background_y);
    const MouseAreas& mouse = gauges_[c.gauge].gauge->mouse();
    if (c.area >= 0) return text + ", " + describe_area(gauges_[c.gauge].gauge->name(), c.area);
    if (!mouse.live) return text + ", no mouse areas";
    return text + ", no area" + (mouse.help_id() ? " (help_id " + hex(mouse.help_id()) + ")" : std::string());
}
