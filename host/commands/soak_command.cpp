/*
 * Drives a panel through a long run of generated input and reports memory, clicks and failed
 * checks, as text or as one JSON document. The options become a SoakOptions, the panel is opened,
 * and run_soak does the work while its frame callback feeds the progress line. What follows only
 * reads the SoakResult, and the exit status comes from it and from the faults the panel reported.
 */
#include "commands/soak_command.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "base/error.h"
#include "base/error_line.h"
#include "base/json.h"
#include "commands/options.h"
#include "commands/panel_commands.h"
#include "commands/progress.h"
#include "panel/vocabulary.h"
#include "panel/panel.h"
#include "base/printed.h"
#include "rules/rules_table.h"
#include "stress/soak.h"

namespace {

// Accepts the text only if strtoull reads it to its end without overflow. A leading sign is turned
// away first, because strtoull would take "-1" and return the largest 64-bit number. value may be
// overwritten even when the result is false.
bool parse_number(const std::string& text, uint64_t& value, int base)
{
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // otherwise make a good number look bad.
    errno = 0;
    value = std::strtoull(text.c_str(), &end, base);
    return *end == 0 && errno == 0;
}

// Unlike the list made for inspect, an empty one gives empty text here.
std::string token_list(const std::vector<uint32_t>& tokens)
{
    std::string text;
    for (uint32_t t : tokens) {
        if (!text.empty()) text += ", ";
        text += describe_token(t);
    }
    return text;
}

}  // namespace

int soak_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    SoakOptions o;
    CommandLine command(args);
    if (!command.ok()) {
        err << command.error() << "\n";
        return 2;
    }
    // Walked in the order given, so if an option occurs twice the later value stands. Options
    // without a branch here pass through untouched; some are read below by name.
    for (const auto& [a, v] : command.given()) {
        uint64_t n = 0;
        if (a == "--frames") {
            if (!parse_number(v, n, 10) || n < 1 || n > 100000000) {
                err << "panelhost: malformed --frames " << quote_input(v) << " (expected 1 to 100000000)\n";
                return 2;
            }
            // The upper limit of 100000000 also keeps the cast within a 32-bit long, which is what
            // Windows has.
            o.frames = static_cast<long>(n);
        } else if (a == "--seed") {
            // Base 0 lets the prefix choose, so 0x10 is read as 16. There is no range test, as any
            // 64-bit number will do for a seed.
            if (!parse_number(v, o.seed, 0)) {
                err << "panelhost: malformed --seed " << quote_input(v) << " (expected a 64-bit number, decimal or 0x hex)\n";
                return 2;
            }
        } else if (a == "--draw-every") {
            if (!parse_number(v, n, 10) || n < 1 || n > 100000000) {
                err << "panelhost: malformed --draw-every " << quote_input(v) << " (expected 1 to 100000000)\n";
                return 2;
            }
            o.draw_every = static_cast<long>(n);
        }
    }
    o.modules_dir = modules_folder(command);
    const std::string panel_path = command.files()[0];
    const bool json = command.has("--json");
    // With --json the ordinary text ends up here and is dropped, so that out holds nothing but the
    // JSON document. Errors still go to err.
    std::ostringstream quiet;
    std::unique_ptr<Panel> panel = open_panel(panel_path, o.modules_dir, command.has("--sizes"), json ? quiet : out, err);
    if (!panel) return 2;
    Progress progress(err);
    // Refers to o and progress by reference, so both must live until run_soak returns.
    o.on_frame = [&](long f) {
        progress.update([&] { return "soak: frame " + std::to_string(f) + " of " + std::to_string(o.frames); });
    };
    o.rules = &gauge_rule_table();
    std::vector<std::string> problems;
    // Worked out before the run; the description of the checks and the list of gauges without
    // rules both draw on it.
    const SoakRules rules = soak_rules(*panel, *o.rules, problems);
    const std::string checks = describe_checks(*panel, rules);
    if (!json) out << "soak: panel " << panel_path << ", " << panel->gauges().size() << " gauges, " << o.frames
        << " frames, seed " << o.seed << ", drawing "
        << (o.draw_every == 1 ? std::string("every frame") : "every " + std::to_string(o.draw_every) + "th frame")
        << "\n";
    SoakResult r = run_soak(*panel, o);
    // The progress line has to be cleared before the report starts, or the two would mix on a
    // terminal.
    progress.done();
    std::ostream& text = json ? quiet : out;
    text << "soak: " << r.tokens.size() << " tokens driven: " << token_list(r.tokens) << "\n";
    text << "soak: checks: " << checks << "\n";
    for (const std::string& line : gauges_without_rules(*panel, rules)) text << "soak: " << line << "\n";
    text << "memory at start:                  " << describe(r.at_start) << "\n";
    text << "memory after warm-up (" << r.warmup << " frames): " << describe(r.after_warmup) << "\n";
    text << "memory at end:                    " << describe(r.at_end) << "\n";
    for (const std::string& line : r.report.lines) err << line << "\n";
    // failures counts more than lines may hold: with 120 failures and 50 lines kept, this reports
    // 70 more.
    if (r.report.failures > r.report.lines.size()) {
        err << "soak: " << (r.report.failures - r.report.lines.size()) << " more failures not shown\n";
    }
    if (!r.fault.empty()) err << r.fault << "\n";
    int hit = 0;
    // Adds one for each area with at least one click, not the clicks themselves: counts of 4, 0
    // and 2 give 2.
    for (const auto& [where, n] : r.area_hits) hit += n > 0;
    char line[400];
    // The arguments must follow the format in order and type. The total of clicks is not stored
    // but summed from those in areas, in gaps and outside.
    std::snprintf(line, sizeof line,
                  "soak: %ld frames (%ld drawn, %ld calm) in %.1f s; %" PRIu64 " values set (%" PRIu64 " NaN, %" PRIu64
                  " infinite); %" PRIu64 " clicks (%" PRIu64 " in areas, %d of %d areas hit, %" PRIu64
                  " in gaps, %" PRIu64 " outside)\n",
                  r.frames, r.drawn, r.calm_frames, r.seconds, r.values, r.nans, r.infinities,
                  r.clicks_area + r.clicks_gap + r.clicks_outside, r.clicks_area, hit, r.areas, r.clicks_gap,
                  r.clicks_outside);
    text << line;
    // The changes are measured from after the warm-up, not from the start, so what the warm-up
    // itself took does not show in them. The shift by 20 turns bytes into MiB: 8388608 becomes 8.
    text << "soak: memory after warm-up: heap in use "
        << mebibytes_change(r.after_warmup.heap_in_use, r.at_end.heap_in_use) << " (tolerance "
        << (soak_memory_tolerance >> 20) << " MiB" << (r.memory_ok() ? "" : ", GREW") << "), private "
        << mebibytes_change(r.after_warmup.private_bytes, r.at_end.private_bytes) << ", working set "
        << mebibytes_change(r.after_warmup.working_set, r.at_end.working_set) << "\n";
    std::snprintf(line, sizeof line, "soak: %" PRIu64 " invariant checks, %" PRIu64 " failures%s\n", r.report.checks,
                  r.report.failures, r.fault.empty() ? "" : ", stopped by a fault");
    text << line;
    if (json) {
        int areas_hit = 0;
        for (const auto& [where, n] : r.area_hits) areas_hit += n > 0;
        Json j;
        // This object stays open until the last end() below. Each object or array opened in
        // between needs its own end(), or later fields would land inside it.
        j.object().field("command", "soak").field("panel", panel_path).field("seed", o.seed);
        j.field("frames", r.frames).field("drawn", r.drawn).field("calm_frames", r.calm_frames);
        j.field("seconds", r.seconds).field("values_set", r.values).field("nan", r.nans).field("infinite", r.infinities);
        j.key("tokens").array();
        for (uint32_t t : r.tokens) {
            j.object().field("token", t);
            // A token with no known quantity is written with its number alone.
            if (const Quantity* q = quantity_of(t)) j.field("name", q->name);
            j.end();
        }
        j.end();
        j.key("clicks").object().field("in_areas", r.clicks_area).field("in_gaps", r.clicks_gap);
        j.field("outside", r.clicks_outside).field("areas", r.areas).field("areas_hit", areas_hit).end();
        j.field("checks", r.report.checks).field("failures", r.report.failures);
        j.key("failure_lines").array();
        for (const std::string& l : r.report.lines) j.value(l);
        j.end();
        // Writes one sample as a nested object, so it has to be called while the "memory" object
        // is open.
        auto memory = [&](const char* name, const MemorySample& m) {
            j.key(name).object().field("heap_in_use", m.heap_in_use).field("private_bytes", m.private_bytes);
            j.field("working_set", m.working_set).end();
        };
        j.key("memory").object().field("warmup_frames", r.warmup);
        memory("at_start", r.at_start);
        memory("after_warmup", r.after_warmup);
        memory("at_end", r.at_end);
        j.field("tolerance", static_cast<uint64_t>(soak_memory_tolerance)).field("ok", r.memory_ok()).end();
        // The key is written either way, so a reader finds null rather than a gap when there was
        // no fault.
        if (r.fault.empty()) {
            j.key("fault").null();
        } else {
            j.field("fault", r.fault);
        }
        // The same condition as the exit status below; the two must change together.
        j.field("ok", r.ok() && !panel->reported()).end();
        out << j.text() << "\n";
    }
    // A gauge the panel reported (one that never plots) fails the soak too.
    return r.ok() && !panel->reported() ? 0 : 1;
}
