#include <cmath>
#include <cstdio>
#include <memory>

#include "commands/gauge_commands.h"
#include "base/error.h"
#include "base/error_line.h"
#include "runtime/gauge.h"
#include "runtime/loader.h"
#include "base/printed.h"
#include "runtime/services.h"
#include "panel/vocabulary.h"

namespace {

std::string point(PixelPoint p)
{
    return printed("(%d,%d)", p.x, p.y);
}

// %g gives at most six significant digits, so 40 characters are ample even with sign and exponent.
std::string number(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Gives the place as an offset into the module, which doesn't depend on the address the module was
// loaded at; a null pointer prints as none.
std::string routine_at(const Module& m, const void* fn)
{
    return fn ? "module+" + hex(static_cast<uint32_t>(m.bounds().offset_of(fn))) : "none";
}

std::string var_text(const ModuleVar& v)
{
    // Id 0 stands for no variable. Another id is printed in hex and decimal, and with a name only
    // if quantity_of knows one.
    if (!v.var_id) return "none";
    const Quantity* q = quantity_of(v.var_id);
    return "token " + hex(v.var_id) + " (" + std::to_string(v.var_id) + ")" + (q ? std::string(" ") + q->name : "");
}

// optional: an icon image past the first, which may be absent while unused.
void print_bitmap(const Module& m, uint32_t id, const std::string& indent, std::ostream& out, Faults& faults,
                  const std::string& label, bool optional = false)
{
    Bitmap b;
    std::string error;
    bool missing = false;
    // Three outcomes: the bitmap can be used, it is absent where that is allowed, or it is a
    // fault. Only the last is added to faults and so changes the exit status.
    if (m.bitmap(id, b, error, &missing)) {
        out << indent << "bitmap " << hex(id) << ": " << b.width << " x " << b.height << ", 8-bit palette\n";
    } else if (missing && optional) {
        out << indent << "bitmap " << hex(id) << ": absent (an error only if the icon ever selects it)\n";
    } else {
        out << indent << "bitmap " << hex(id) << ": unusable\n";
        faults.add(label + ": " + error);
    }
}

// An element's own fields, as its kind describes them.
class ElementLines : public RecordPrinter {
public:
    ElementLines(const Module& m, const std::string& indent, std::ostream& out, Faults& faults)
        : m_(m), indent_(indent), out_(out), faults_(faults)
    {
    }
    void line(const std::string& text) override { out_ << indent_ << text << "\n"; }
    void bitmap(uint32_t id, const std::string& what, bool optional) override
    {
        print_bitmap(m_, id, indent_, out_, faults_, what, optional);
    }
    std::string var(const ModuleVar& v) override { return var_text(v); }
    std::string routine(const void* fn) override { return routine_at(m_, fn); }
    std::string number(double v) override { return ::number(v); }
    std::string point(PixelPoint p) override { return ::point(p); }

private:
    const Module& m_;
    const std::string& indent_;
    std::ostream& out_;
    Faults& faults_;
};

void print_failures(const Module& m, FailureRecord* list, const std::string& indent, std::ostream& out,
                    const std::string& label)
{
    // No list at all prints nothing, while a list with no entries before its end still gets a
    // line.
    if (!list) {
        return;
    }
    Faults quiet(m.name(), true);
    std::vector<FailureRecord*> records = walk_failure_list(m.bounds(), list, quiet, label);
    out << indent << "failures:";
    if (records.empty()) {
        out << " (only the terminator)";
    }
    for (FailureRecord* r : records) {
        out << " {key " << r->failure_key << ", action " << r->failure_action << "}";
    }
    out << "\n";
}

void print_element(const Module& m, const GaugeLayout& layout, int index, std::ostream& out, Faults& faults)
{
    const ElementInfo& info = layout.elements[index];
    ElementHeader* e = info.record;
    std::string indent(2 + 2 * info.depth, ' ');
    std::string more = indent + "  ";
    out << indent << info.label << ", " << info.size << " bytes at module+"
        << hex(static_cast<uint32_t>(m.bounds().offset_of(e))) << ": position " << point(e->position) << ", ofs "
        << point(e->ofs) << ", image_flags " << hex(e->image_flags)
        << ((e->image_flags & image_flag_hidden) ? " (hidden)" : "")
        << ((e->image_flags & image_flag_transparent) ? " (black transparent)" : "") << "\n";
    ElementLines lines(m, more, out, faults);
    if (const ElementKind* kind = element_kind(e->element_type)) {
        kind->describe(*e, layout.version, m.bounds(), info.label, lines);
    }
    print_failures(m, e->failure_systems, more, out, info.label);
}

void print_mouse(const std::vector<MouseRect*>& records, const Module& m, const std::string& gauge, std::ostream& out)
{
    for (size_t i = 0; i < records.size(); ++i) {
        const MouseRect* r = records[i];
        static const char* kinds[] = {"end of list", "parent", "child", "end of parent"};
        out << "    " << i << ": " << kinds[r->rect_type] << " box (" << r->relative_box.x << "," << r->relative_box.y
            << "," << r->relative_box.width << "," << r->relative_box.height << ") cursor " << r->cursor
            << " help_id " << hex(r->help_id) << " mouse_flags " << hex(r->mouse_flags);
        if (r->event_id) {
            out << " event " << hex(r->event_id) << " (" << r->event_id << ")";
            if (const EventName* e = event_of(r->event_id)) out << " " << e->name;
        }
        if (const AreaName* a = area_name_of(gauge, static_cast<int>(i))) out << " named " << a->name;
        if (r->mouse_function) {
            out << " mouse_function " << routine_at(m, reinterpret_cast<const void*>(r->mouse_function));
        }
        out << "\n";
    }
}

}  // namespace

int inspect_module(const std::string& path, std::ostream& out, std::ostream& err)
{
    std::unique_ptr<Module> m;
    try {
        m = Module::open(path);
    } catch (const HostError& e) {
        err << e.what() << "\n";
        return 1;
    }
    ModuleLinkage* l = m->linkage();
    out << "module " << m->name() << "\n";
    out << "  Linkage: module_id " << hex(l->module_id) << ", module_version " << hex(l->module_version)
        << ", module_flags " << l->module_flags << ", module_priority " << l->module_priority << ", "
        << m->gauges().size() << " gauge(s)\n";
    out << "  ImportTable: {" << hex(m->imports()->entries[0].import_id) << ", NULL}, {0, NULL}\n";
    Faults faults(m->name(), true);
    Variables variables;
    Failures failures;
    for (GaugeHeader* h : m->gauges()) {
        GaugeLayout layout = walk_gauge(*m, h, faults);
        if (layout.version == 0) {
            continue;
        }
        out << "gauge \"" << layout.name << "\": header version " << layout.version << ", size_x_mm " << h->size_x_mm
            << "\n";
        out << "  routines: query " << routine_at(*m, reinterpret_cast<const void*>(h->query_routine)) << ", install "
            << routine_at(*m, reinterpret_cast<const void*>(h->install_routine)) << ", initialize "
            << routine_at(*m, reinterpret_cast<const void*>(h->initialize_routine)) << ", update "
            << routine_at(*m, reinterpret_cast<const void*>(h->update_routine)) << ", generate "
            << routine_at(*m, reinterpret_cast<const void*>(h->generate_routine)) << ", draw "
            << routine_at(*m, reinterpret_cast<const void*>(h->draw_routine)) << ", kill "
            << routine_at(*m, reinterpret_cast<const void*>(h->kill_routine));
        if (layout.version == gauge_header_version_800) {
            out << ", gauge_callback " << routine_at(*m, reinterpret_cast<const void*>(h->gauge_callback));
        }
        out << "\n  element tree (" << layout.elements.size() << " elements, drawn in this order):\n";
        for (size_t i = 0; i < layout.elements.size(); ++i) {
            print_element(*m, layout, static_cast<int>(i), out, faults);
        }
        if (layout.version == gauge_header_version_800) {
            out << "  mouse list in header word 20:" << (h->mouse_rect ? "\n" : " none\n");
            print_mouse(layout.header_mouse_list, *m, layout.name, out);
        }
    }
    // One line for the file: the first fault, with a count of the rest.
    if (faults.any()) {
        std::vector<std::string> lines;
        for (const std::string& line : faults.lines()) lines.push_back(m->name() + ": " + line);
        err << first_of(lines) << "\n";
        return 1;
    }
    // What only shows when the gauge runs: the mouse list a version-610
    // gauge hands over at install, its own variables, its service calls.
    bool reported = false;
    try {
        m->connect(host_services());
        for (GaugeHeader* h : m->gauges()) {
            Gauge g(*m, h, variables, failures);
            g.on_report = [&err](const std::string& line) { err << line << "\n"; };
            bool ok = g.install();
            if (ok && g.layout().version == gauge_header_version_610) {
                out << "  mouse list handed to mouse_list_install:" << (g.mouse().records.empty() ? " none\n" : "\n");
                print_mouse(g.mouse().records, *m, g.name(), out);
            }
            ok = ok && g.frame();
            out << "  services called through install and one frame:";
            for (const std::string& s : g.service_log()) {
                out << " " << s;
            }
            out << "\n";
            reported = reported || g.reported();
            if (!ok || !g.kill()) {
                err << g.error() << "\n";
                return 1;
            }
        }
    } catch (const HostError& e) {
        err << e.what() << "\n";
        return 1;
    }
    // A gauge fault found in its frame (reported in its line) is the
    // verdict render gives it too.
    return reported ? 1 : 0;
}
