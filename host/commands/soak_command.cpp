#include "soak_command.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "error.h"
#include "panel.h"
#include "printed.h"
#include "rules_table.h"
#include "soak.h"

namespace {

bool parse_number(const std::string& text, uint64_t& value, int base)
{
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text.c_str(), &end, base);
    return *end == 0 && errno == 0;
}

std::string hex_list(const std::vector<uint32_t>& tokens)
{
    std::string text;
    for (uint32_t t : tokens) {
        if (!text.empty()) text += ' ';
        text += hex(t);
    }
    return text;
}

}  // namespace

int soak_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    SoakOptions o;
    std::string panel_path;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 1 && a[0] == '-') {
            if (a != "--frames" && a != "--seed" && a != "--draw-every" && a != "--modules") {
                err << "panelhost: unknown option " << a << " for soak\n";
                return 2;
            }
            if (i + 1 >= args.size()) {
                err << "panelhost: option " << a << " needs a value\n";
                return 2;
            }
            const std::string& v = args[++i];
            uint64_t n = 0;
            if (a == "--frames") {
                if (!parse_number(v, n, 10) || n < 1 || n > 100000000) {
                    err << "panelhost: malformed --frames \"" << v << "\" (expected 1 to 100000000)\n";
                    return 2;
                }
                o.frames = static_cast<long>(n);
            } else if (a == "--seed") {
                if (!parse_number(v, o.seed, 0)) {
                    err << "panelhost: malformed --seed \"" << v << "\" (expected a 64-bit number, decimal or 0x hex)\n";
                    return 2;
                }
            } else if (a == "--draw-every") {
                if (!parse_number(v, n, 10) || n < 1 || n > 100000000) {
                    err << "panelhost: malformed --draw-every \"" << v << "\" (expected 1 to 100000000)\n";
                    return 2;
                }
                o.draw_every = static_cast<long>(n);
            } else {
                o.modules_dir = v;
            }
        } else if (panel_path.empty()) {
            panel_path = a;
        } else {
            err << "panelhost: unexpected argument \"" << a << "\" for soak\n";
            return 2;
        }
    }
    if (panel_path.empty()) {
        err << "panelhost: soak needs a panel file\n";
        return 2;
    }
    std::unique_ptr<Panel> panel;
    try {
        panel = Panel::load(panel_path, o.modules_dir);
    } catch (const HostError& e) {
        err << e.what() << "\n";
        return 1;
    }
    o.rules = &gauge_rule_table();
    std::vector<std::string> problems;
    const SoakRules rules = soak_rules(*panel, *o.rules, problems);
    const std::string checks = describe_checks(*panel, rules);
    out << "soak: panel " << panel_path << ", " << panel->gauges().size() << " gauges, " << o.frames
        << " frames, seed " << o.seed << ", drawing "
        << (o.draw_every == 1 ? std::string("every frame") : "every " + std::to_string(o.draw_every) + "th frame")
        << "\n";
    SoakResult r = run_soak(*panel, o);
    out << "soak: " << r.tokens.size() << " tokens driven: " << hex_list(r.tokens) << "\n";
    out << "soak: checks: " << checks << "\n";
    for (const std::string& line : gauges_without_rules(*panel, rules)) out << "soak: " << line << "\n";
    out << "memory at start:                  " << describe(r.at_start) << "\n";
    out << "memory after warm-up (" << r.warmup << " frames): " << describe(r.after_warmup) << "\n";
    out << "memory at end:                    " << describe(r.at_end) << "\n";
    for (const std::string& line : r.report.lines) err << line << "\n";
    if (r.report.failures > r.report.lines.size()) {
        err << "soak: " << (r.report.failures - r.report.lines.size()) << " more failures not shown\n";
    }
    if (!r.fault.empty()) err << r.fault << "\n";
    int hit = 0;
    for (const auto& [where, n] : r.area_hits) hit += n > 0;
    char line[400];
    std::snprintf(line, sizeof line,
                  "soak: %ld frames (%ld drawn, %ld calm) in %.1f s; %" PRIu64 " values set (%" PRIu64 " NaN, %" PRIu64
                  " infinite); %" PRIu64 " clicks (%" PRIu64 " in areas, %d of %d areas hit, %" PRIu64
                  " in gaps, %" PRIu64 " outside)\n",
                  r.frames, r.drawn, r.calm_frames, r.seconds, r.values, r.nans, r.infinities,
                  r.clicks_area + r.clicks_gap + r.clicks_outside, r.clicks_area, hit, r.areas, r.clicks_gap,
                  r.clicks_outside);
    out << line;
    out << "soak: memory after warm-up: heap in use "
        << mebibytes_change(r.after_warmup.heap_in_use, r.at_end.heap_in_use) << " (tolerance "
        << (soak_memory_tolerance >> 20) << " MiB" << (r.memory_ok() ? "" : ", GREW") << "), private "
        << mebibytes_change(r.after_warmup.private_bytes, r.at_end.private_bytes) << ", working set "
        << mebibytes_change(r.after_warmup.working_set, r.at_end.working_set) << "\n";
    std::snprintf(line, sizeof line, "soak: %" PRIu64 " invariant checks, %" PRIu64 " failures%s\n", r.report.checks,
                  r.report.failures, r.fault.empty() ? "" : ", stopped by a fault");
    out << line;
    return r.ok() ? 0 : 1;
}
