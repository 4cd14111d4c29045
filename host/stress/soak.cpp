/*
 * Drives a loaded panel with seeded random values and clicks, frame by frame, and collects what
 * the checks find. Before the loop, the tokens its gauges read become drives, one per token, and
 * the clickable areas go into a Clicker. Each frame then sets the values that are due, clicks,
 * updates, perhaps draws, and checks. One Rng feeds the loop's choices apart from the wild values,
 * so an added or reordered draw changes the rest of the run for the same seed. A panel fault ends
 * the loop early, while a broken promise only adds to the report.
 */
#include "stress/soak.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>

#include "base/clock.h"
#include "base/error.h"
#include "stress/fuzz_values.h"
#include "runtime/gauge.h"
#include "base/printed.h"
#include "panel/panel.h"
#include "panel/simulator.h"
#include "drawing/text.h"

namespace {

// splitmix64: the same run for the same seed on every machine.
struct Rng {
    uint64_t state;
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 53 bits over 2^53: a double holds each such value exactly, so the result never
    // rounds up to 1.
    double unit() { return double(next() >> 11) / 9007199254740992.0; }  // [0, 1)
    // For n of 1 or less this gives 0 without drawing, which avoids a modulo by zero and leaves
    // the stream where it was.
    int below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // Both ends are included: between(1, 3) is 1 + below(3), so 1, 2 or 3.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool chance(double p) { return unit() < p; }
};

// Several of these sit just past an integer type's range, where a cast would overflow: 2147483648
// is one above the largest signed 32-bit integer, and 9.3e18 is a little over the largest signed
// 64-bit one.
const double specials[] = {
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::max(),
    -std::numeric_limits<double>::max(),
    1e300,
    -1e300,
    std::numeric_limits<double>::denorm_min(),
    -0.0,
    2147483648.0,
    -2147483649.0,
    4294967296.0,
    9.3e18,
    -9.3e18,
};

// One token the gauges read: the range its needles are calibrated over
// (a default without a needle), its stream of wild values, and how many
// more frames its current value is held.
struct Drive {
    uint32_t token = 0;
    double low = -100.0, high = 1000.0;
    FuzzValues wild;
    long hold = 0;
};

// One draw chooses the band: 35% small numbers, 35% in or near the calibrated range, 15% specials,
// and the last 15% the token's own wild stream.
double pick_value(Rng& rng, Drive& d)
{
    const double r = rng.unit();
    if (r < 0.35) {
        // Zero is listed twice, so it makes up a third of these picks.
        const double small[] = {0.0, 1.0, -1.0, 0.5, 2.0, 0.0};
        return small[rng.below(6)];
    }
    if (r < 0.70) {
        // Reaches a tenth of the span past either end: the default -100 to 1000 has a span of 1100
        // and gives about -210 to 1110.
        const double span = d.high - d.low;
        return d.low - 0.1 * span + rng.unit() * 1.2 * span;
    }
    if (r < 0.85) {
        return specials[rng.below(static_cast<int>(std::size(specials)))];
    }
    return next_value(d.wild);
}

// Mostly a change every frame or within a second, now and then a long hold.
long pick_hold(Rng& rng)
{
    const double r = rng.unit();
    if (r < 0.6) return 1;
    if (r < 0.9) return rng.between(2, 30);
    return rng.between(60, 300);
}

// Merges the tokens of all elements and of the gauges' own variables, so a token read by several
// gauges has a single drive. The ordered map returns them by ascending token, which fixes which
// drive draws from the shared Rng first.
std::vector<Drive> drives_for(const Panel& panel, uint64_t seed, const Specials& specials)
{
    std::map<uint32_t, Drive> by_token;
    auto add = [&](uint32_t token) {
        // Token 0 gets no drive. A repeated token finds its entry already there.
        if (token) by_token[token].token = token;
    };
    // Lowest and highest calibration value by token, over every needle that reads it: needles
    // calibrated 0 to 100 and 50 to 200 give 0 to 200.
    std::map<uint32_t, std::pair<double, double>> ranges;
    for (const PanelGauge& g : panel.gauges()) {
        const auto& elements = g.gauge->layout().elements;
        for (size_t i = 0; i < elements.size(); ++i) {
            const ElementHeader* e = elements[i].record;
            const std::vector<uint32_t> tokens = element_tokens(e);
            for (uint32_t t : tokens) add(t);
            // A needle's calibration spans its token's range; no other kind has one.
            for (double v : g.gauge->state(static_cast<int>(i)).calibration.values) {
                // The calibration is taken to belong to the first token, so an element with
                // calibration values must have at least one.
                const uint32_t t = tokens[0];
                auto it = ranges.find(t);
                if (it == ranges.end()) {
                    ranges[t] = {v, v};
                } else {
                    it->second.first = std::min(it->second.first, v);
                    it->second.second = std::max(it->second.second, v);
                }
            }
        }
        for (const ModuleVar* v : g.gauge->own_vars()) add(v->var_id);
    }
    std::vector<Drive> drives;
    for (auto& [token, d] : by_token) {
        // A token without a calibration, or with a single calibrated value, keeps the default
        // range; a span of zero would give the same number at every pick.
        if (auto it = ranges.find(token); it != ranges.end() && it->second.second > it->second.first) {
            d.low = it->second.first;
            d.high = it->second.second;
        }
        // The stream is seeded by run and token, so adding a gauge does not shift the wild values
        // of other tokens. Here `specials` is the parameter, built from the rule table's edges,
        // not the array above.
        d.wild = fuzz_values(stream_seed(seed, "soak", token), specials);
        drives.push_back(d);
    }
    return drives;
}

// The panel pixel whose routing lands on background pixel (x, y) at 1:1 or
// larger; near it below 1:1.
void panel_pixel(const PanelGauge& g, int x, int y, int& px, int& py)
{
    // Scales the pixel's centre rather than its corner: at scale 2, x = 3 gives floor(3.5 * 2) = 7
    // from the gauge's left side. The min keeps the result on the gauge's last pixel at most.
    px = g.x + std::min(g.width - 1, static_cast<int>(std::floor((x + 0.5) * g.scale)));
    py = g.y + std::min(g.height - 1, static_cast<int>(std::floor((y + 0.5) * g.scale)));
}

struct Area {
    int gauge;
    int record;
};

// Every clickable child area of the panel.
std::vector<Area> clickable_areas(const Panel& panel)
{
    std::vector<Area> areas;
    for (size_t gi = 0; gi < panel.gauges().size(); ++gi) {
        const MouseAreas& m = panel.gauges()[gi].gauge->mouse();
        // expected_area answers -1 for a gauge whose mouse list is not live, so nothing there can
        // be aimed at as an area.
        if (!m.live) continue;
        for (size_t i = 0; i < m.records.size(); ++i) {
            const MouseRect* r = m.records[i];
            // Kind and flag are tested as in expected_area; the two have to agree on what is
            // clickable. Empty boxes are dropped because they hold no pixel to aim at.
            if (r->rect_type == area_kind_child && (r->mouse_flags & mouse_condition_click) &&
                r->relative_box.width > 0 && r->relative_box.height > 0) {
                areas.push_back({static_cast<int>(gi), static_cast<int>(i)});
            }
        }
    }
    return areas;
}

// A pixel of the box: a third of the time on its border, where an off-by-one
// in the hit test shows.
void pixel_in(Rng& rng, const PixelBox& b, int& x, int& y)
{
    // Needs a box of at least one pixel each way, since below(0) gives 0, a pixel that an empty
    // box does not hold.
    x = b.x + rng.below(b.width);
    y = b.y + rng.below(b.height);
    // Only one coordinate moves to the border and the other keeps its random place.
    if (rng.chance(1.0 / 3)) {
        if (rng.chance(0.5)) {
            x = rng.chance(0.5) ? b.x : b.x + b.width - 1;
        } else {
            y = rng.chance(0.5) ? b.y : b.y + b.height - 1;
        }
    }
}

// Each method fills in an aim and the panel pixel to click, or returns false when it finds no such
// pixel, and the caller then drops the click. The panel is held by reference and must outlive
// this.
struct Clicker {
    const Panel& panel;
    std::vector<Area> areas;

    // An aim at a pixel of a clickable area.
    bool area(Rng& rng, ClickAim& aim, int& px, int& py) const
    {
        if (areas.empty()) return false;
        const Area a = areas[rng.below(static_cast<int>(areas.size()))];
        const PanelGauge& g = panel.gauges()[a.gauge];
        // A copy, because the clipping below changes it.
        PixelBox b = g.gauge->mouse().records[a.record]->relative_box;
        // Only the part inside the background can be clicked.
        const int x1 = std::min(b.x + b.width, g.background.cx), y1 = std::min(b.y + b.height, g.background.cy);
        // The right and bottom ends were taken before x and y move: a box at x = -5, 20 wide, ends
        // at 15 and becomes x = 0, width 15.
        b.x = std::max(b.x, 0);
        b.y = std::max(b.y, 0);
        b.width = x1 - b.x;
        b.height = y1 - b.y;
        if (b.width <= 0 || b.height <= 0) return false;
        // The aim names no record. Where boxes overlap, another area may take the click, and
        // check_click works that out from the pixel.
        aim.gauge = a.gauge;
        pixel_in(rng, b, aim.x, aim.y);
        panel_pixel(g, aim.x, aim.y, px, py);
        return true;
    }

    // An aim at a pixel of a gauge that no area holds: often just beside an
    // area's edge.
    bool gap(Rng& rng, ClickAim& aim, int& px, int& py) const
    {
        // Gives up after 64 tries, since areas may cover a gauge so fully that there is no gap to
        // find.
        for (int tries = 0; tries < 64; ++tries) {
            ClickAim a;
            if (!areas.empty() && rng.chance(0.4)) {
                const Area beside = areas[rng.below(static_cast<int>(areas.size()))];
                const PixelBox& b = panel.gauges()[beside.gauge].gauge->mouse().records[beside.record]->relative_box;
                a.gauge = beside.gauge;
                // One pixel beyond the left, right, top or bottom edge: for a box at x = 10, 5
                // wide, that is x = 9 or x = 15.
                switch (rng.below(4)) {
                case 0: a.x = b.x - 1; a.y = b.y + rng.below(b.height); break;
                case 1: a.x = b.x + b.width; a.y = b.y + rng.below(b.height); break;
                case 2: a.x = b.x + rng.below(b.width); a.y = b.y - 1; break;
                default: a.x = b.x + rng.below(b.width); a.y = b.y + b.height; break;
                }
            } else {
                a.gauge = rng.below(static_cast<int>(panel.gauges().size()));
                const PixelSize s = panel.gauges()[a.gauge].background;
                a.x = rng.below(s.cx);
                a.y = rng.below(s.cy);
            }
            const PixelSize s = panel.gauges()[a.gauge].background;
            // A pixel beside one area may lie off the background or inside another area; either
            // way another try is made.
            if (a.x < 0 || a.y < 0 || a.x >= s.cx || a.y >= s.cy) continue;
            if (expected_area(panel, a.gauge, a.x, a.y) >= 0) continue;
            aim = a;
            panel_pixel(panel.gauges()[a.gauge], a.x, a.y, px, py);
            return true;
        }
        return false;
    }

    // A pixel of the panel outside every gauge, or off the panel altogether.
    bool outside(Rng& rng, ClickAim& aim, int& px, int& py) const
    {
        // The default aim has gauge -1, for which check_click expects no events at all.
        aim = ClickAim{};
        // Here px is always left or right of the panel, so py may be anything and gauge_at need
        // not be asked.
        if (rng.chance(0.2)) {
            px = rng.chance(0.5) ? -1 - rng.below(50) : panel.width() + rng.below(50);
            py = rng.between(-50, panel.height() + 50);
            return true;
        }
        for (int tries = 0; tries < 64; ++tries) {
            px = rng.below(panel.width());
            py = rng.below(panel.height());
            if (panel.gauge_at(px, py) < 0) return true;
        }
        return false;
    }
};

// Frames a needle needs at its slew limit to cross its whole scale.
long frames_to_settle(const Panel& panel)
{
    // Starts at 1, so a panel without slew-limited needles still has a calm stretch to check.
    long most = 1;
    for (const PanelGauge& g : panel.gauges()) {
        const auto& elements = g.gauge->layout().elements;
        for (size_t i = 0; i < elements.size(); ++i) {
            if (elements[i].type != element_kind_needle) continue;
            const auto* n = reinterpret_cast<const NeedleElement*>(elements[i].record);
            const auto& angles = g.gauge->state(static_cast<int>(i)).calibration.angles;
            if (angles.empty() || n->max_degrees_per_tick == 0) continue;
            const auto [lo, hi] = std::minmax_element(angles.begin(), angles.end());
            // For example, a 270 degree scale at 4 degrees a tick needs ceil(67.5) + 1 = 69
            // frames. The slowest needle sets the result for the whole panel.
            most = std::max(most, static_cast<long>(std::ceil((*hi - *lo) / n->max_degrees_per_tick)) + 1);
        }
    }
    return most;
}


// Memory without the drawn-text cache, which holds up to 1024 boxes and
// with random readouts takes tens of thousands of frames to fill.
MemorySample measure()
{
    clear_text_cache();
    return sample_memory();
}

}  // namespace

long soak_warmup(long frames)
{
    // Short runs warm up for half their length, which leaves frames for growth to show: 2000
    // frames give 1000, and 100000 give 5000.
    return std::min(5000L, frames / 2);
}

bool SoakResult::memory_ok() const
{
    // A heap that shrank passes. The tolerance is added to the earlier sample because a difference
    // of the two could wrap in unsigned arithmetic.
    return at_end.heap_in_use <= after_warmup.heap_in_use + soak_memory_tolerance;
}

SoakResult run_soak(Panel& panel, const SoakOptions& o)
{
    SoakResult r;
    Simulator sim(panel.variables());
    Rng rng{o.seed};
    // Without rules an empty table is used, so every lookup finds nothing. It is declared ahead of
    // `rules`, which keeps pointers into the table.
    const RuleTable none;
    const RuleTable& table = o.rules ? *o.rules : none;
    std::vector<Drive> drives = drives_for(panel, o.seed, special_values(table_edges(table)));
    for (const Drive& d : drives) r.tokens.push_back(d.token);
    std::vector<std::string> problems;
    SoakRules rules = soak_rules(panel, table, problems);
    // A problem in the lookup counts as a failure, so the run cannot pass with it, but the soak
    // still goes ahead.
    for (const std::string& p : problems) r.report.fail("soak: " + p);
    const Clicker clicker{panel, clickable_areas(panel)};
    r.areas = static_cast<int>(clicker.areas.size());
    const long settle = frames_to_settle(panel) + 5;
    r.warmup = soak_warmup(o.frames);
    Canvas canvas;
    const double start = seconds_now();
    r.at_start = measure();
    for (const auto& own : rules.own) {
        if (own) own->check_after_click(panel, r.report, "at load");
    }
    long calm = 0;  // frames left in the current calm stretch
    for (long f = 1; f <= o.frames; ++f) {
        const std::string when = "frame " + std::to_string(f);
        // Now and then everything is held long enough for every needle to arrive.
        // The last stretch is always calm, so every run checks that needles settle.
        if (calm == 0 && f > 1 && (rng.chance(1.0 / 2000) || f == o.frames - settle + 1)) calm = settle;
        // A calm stretch stops values and clicks alike, while updates and checks go on. With
        // settle at 20, a stretch begun at frame 981 counts down to 0 at frame 1000, after that
        // frame's update, and the needles are checked there.
        if (calm == 0) {
            for (Drive& d : drives) {
                // Counted down before the test, so a hold of 1 changes on the next active frame
                // and a hold of 30 lasts 30. Calm frames do not count. The initial 0 gives every
                // drive a value on frame 1.
                if (--d.hold > 0) continue;
                const double v = pick_value(rng, d);
                sim.set(d.token, v);
                d.hold = pick_hold(rng);
                ++r.values;
                r.nans += std::isnan(v);
                r.infinities += std::isinf(v);
            }
            const int clicks = rng.chance(0.6) ? 0 : rng.between(1, 3);
            for (int c = 0; c < clicks; ++c) {
                ClickAim aim;
                int px = 0, py = 0;
                // Six clicks in ten go for an area, two for a gap and two outside the gauges.
                const double kind = rng.unit();
                bool aimed = false;
                uint64_t* tally = nullptr;
                if (kind < 0.6) {
                    aimed = clicker.area(rng, aim, px, py);
                    tally = &r.clicks_area;
                } else if (kind < 0.8) {
                    aimed = clicker.gap(rng, aim, px, py);
                    tally = &r.clicks_gap;
                } else {
                    aimed = clicker.outside(rng, aim, px, py);
                    tally = &r.clicks_outside;
                }
                // No pixel of that kind was found, so the click is neither made nor counted.
                if (!aimed) continue;
                ++*tally;
                // Only events added after this point belong to the click; the log may already hold
                // some from earlier frames.
                const size_t before = panel.variables().key_events().size();
                PanelClick result;
                if (!panel.click(px, py, &result)) {
                    r.fault = when + ": " + panel.error();
                    break;
                }
                const auto& events = panel.variables().key_events();
                // A copy, because the log is cleared before check_click reads the events.
                const std::vector<KeyEvent> sent(events.begin() + static_cast<long>(before), events.end());
                // Drained as it is checked, so the record does not grow with the run.
                panel.variables().clear_key_events();
                if (result.area >= 0) ++r.area_hits[{result.gauge, result.area}];
                check_click(panel, rules, result, aim, sent, r.report, when);
            }
            // The break after a failed click leaves only the click loop; this one ends the run.
            if (!r.fault.empty()) break;
        } else {
            ++r.calm_frames;
        }
        // Comes after the clicks and before the update, so the gauges' own rules see the state
        // this frame starts from.
        rules.before_frame(panel);
        if (!panel.frame()) {
            r.fault = when + ": " + panel.error();
            break;
        }
        // Set only once the update has succeeded, so after a failed update it still names the last
        // completed frame.
        r.frames = f;
        if (o.draw_every > 0 && f % o.draw_every == 0) {
            if (!panel.draw(canvas)) {
                r.fault = when + ": drawing: " + panel.error();
                break;
            }
            ++r.drawn;
        }
        check_frame(panel, rules, r.report, when);
        if (o.on_frame) o.on_frame(f);
        if (calm > 0 && --calm == 0) r.settle_checks += check_settled(panel, r.report, when);
        if (f == r.warmup) r.after_warmup = measure();
    }
    r.at_end = measure();
    // A run without a warm-up, or stopped before its end, has no sample from there; the one from
    // the start serves as the baseline for memory_ok.
    if (r.warmup == 0 || r.frames < r.warmup) r.after_warmup = r.at_start;
    r.seconds = seconds_now() - start;
    return r;
}
