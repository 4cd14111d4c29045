/*
 * Measures what a panel window costs over a fixed span: CPU time, pixels presented, and the delay
 * from a click to its changed picture. The window calls drive before each update, tick from its
 * loop and shown after each presenting; tick opens and closes the span, and shown counts only in
 * between. One click at a time passes from tick to shown through the click_ members. Nothing is
 * locked here, so the caller's lock must cover all three.
 */
#include "view/view_bench.h"

#include <algorithm>
#include <cmath>

#include "base/clock.h"
#include "base/printed.h"

namespace {

constexpr double warm_up_seconds = 2.0;  // the first pictures and fonts

double cpu_seconds()
{
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    // A FILETIME counts 100 ns steps in two 32-bit halves: 10,000,000 steps times 1e-7 make 1
    // second.
    auto s = [](const FILETIME& f) { return ((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime) * 1e-7; };
    return s(kernel) + s(user);
}

}  // namespace

ViewBench::ViewBench(LivePanel& live, double seconds) : live_(live), seconds_(seconds)
{
    // Provisional: tick puts the real start here once the warm-up is over.
    start_ = seconds_now() + warm_up_seconds;
    next_click_ = start_ + 0.5;
    // Clicks go round the areas that send an event; one whose answer
    // changes nothing on screen within a second is counted apart.
    for (const PanelArea& a : live_.areas()) {
        const MouseRect* r = live_.panel().gauges()[a.gauge].gauge->mouse().records[a.area];
        if (a.clickable && r->event_id) {
            targets_.push_back({(a.box.x0 + a.box.x1) / 2.0, (a.box.y0 + a.box.y1) / 2.0, a.gauge});
        }
    }
}

// Every needle's token swept over its range, each at its own phase; the
// lamps are left to the clicks, the readouts to what the needles' tokens
// give them.
void ViewBench::drive()
{
    // Time counted in updates, not by the clock: 60 updates at 30 per second are 2 s, however late
    // they ran.
    const double t = live_.updates() / live_.rate();
    const auto& tokens = live_.tokens();
    for (size_t i = 0; i < tokens.size(); ++i) {
        const PanelToken& k = tokens[i];
        if (!k.needle) continue;
        // Swings between 0 and 1, once in about 4.8 s (2 pi / 1.3); the index as phase keeps the
        // needles out of step.
        const double f = 0.5 + 0.5 * std::sin(t * 1.3 + double(i));
        live_.set_token(k.token, k.low + f * (k.high - k.low));
    }
}

double ViewBench::next_time() const
{
    if (done_) return 1e300;
    if (!started_) return start_;
    return std::min(next_click_, start_ + seconds_);
}

bool ViewBench::tick(double now, const std::function<void(double, double)>& click)
{
    if (done_) return true;
    if (!started_) {
        if (now < start_) return false;
        started_ = true;
        // The span runs from this call, which may come later than planned, so that wall_ and the
        // baselines below cover the same time.
        start_ = now;
        cpu_ = cpu_seconds();
        around_ = processes_around("bench-view");
        for (const UnixProcess& p : around_) around_start_.push_back(p.pid ? unix_cpu_seconds(p.pid) : -1.0);
        // The count at the start for now; the end of the span turns it into the updates run within
        // it.
        updates_ = live_.updates();
        pixels_ = 0;
        latencies_.clear();
        next_click_ = now + 0.5;
    }
    // Checked before the clicks, so none is sent once the span is over; one still unanswered then
    // enters no count.
    if (now - start_ >= seconds_) {
        done_ = true;
        wall_ = now - start_;
        cpu_used_ = cpu_seconds() - cpu_;
        for (size_t i = 0; i < around_.size(); ++i) {
            const double end = around_[i].pid ? unix_cpu_seconds(around_[i].pid) : -1.0;
            // -1 where either reading is lacking, so that report can tell unknown from no CPU
            // used.
            around_used_.push_back(end >= 0 && around_start_[i] >= 0 ? end - around_start_[i] : -1.0);
        }
        updates_ = live_.updates() - updates_;
        return true;
    }
    if (!targets_.empty() && now >= next_click_) {
        // Still set: shown has not seen that click's gauge change, and its time is overwritten
        // below.
        if (click_posted_ >= 0) ++unchanged_clicks_;
        next_click_ = now + 1.0;
        const Target& t = targets_[next_target_++ % targets_.size()];
        click_gauge_ = t.gauge;
        click_posted_ = seconds_now();
        // The click's own update is the next one: with 100 run so far, a change shown at 101 goes
        // to latencies_, at 102 to later_.
        click_update_ = live_.updates() + 1;
        click(t.x, t.y);
    }
    return false;
}

void ViewBench::shown(const std::vector<Box>& boxes)
{
    if (!started_ || done_) return;
    for (const Box& b : boxes) pixels_ += double(b.area());
    if (click_posted_ < 0 || click_gauge_ < 0) return;
    // The gauge's place in picture pixels, at the zoom.
    const PanelGauge& g = live_.panel().gauges()[click_gauge_];
    const double z = live_.zoom();
    // Rounded outwards to take in partly covered pixels: x 11, width 5 at zoom 1.5 spans 16.5 to
    // 24 and becomes 16 to 24.
    const Box at{int(std::floor(g.x * z)), int(std::floor(g.y * z)), int(std::ceil((g.x + g.width) * z)),
                 int(std::ceil((g.y + g.height) * z))};
    for (const Box& b : boxes) {
        if (!b.meet(at).empty()) {
            (live_.updates() <= click_update_ ? latencies_ : later_).push_back(seconds_now() - click_posted_);
            // One click gives one figure: later changes of the gauge are not timed.
            click_posted_ = -1;
            return;
        }
    }
}

void ViewBench::report(std::ostream& out) const
{
    const double wall = wall_;
    const Panel& p = live_.panel();
    out << "bench-view " << p.file().path << ": " << p.width() << " x " << p.height() << " pixels, " << p.gauges().size()
        << " gauges, every needle's token swept\n";
    out << printed("%.1f s, %llu updates (%.2f per second, asked %g)\n", wall, static_cast<unsigned long long>(updates_),
                   updates_ / wall, live_.rate());
    out << printed("%.0f panel pixels presented per update on average\n",
                   updates_ ? pixels_ / double(updates_) : 0.0);
    // Everything the window costs: this process, its supervising parent and
    // the wineserver; the X server's share beside it.
    out << printed("CPU, %% of one core over the span: the window's process %.2f %%", 100.0 * cpu_used_ / wall);
    double all = cpu_used_;
    bool whole = true;
    for (size_t i = 0; i < around_.size(); ++i) {
        const UnixProcess& p = around_[i];
        // Left out of the sum, and so printed after it.
        if (p.role == "X server") continue;
        if (around_used_[i] < 0) {
            out << ", " << p.role << " " << (p.pid ? "gone" : p.why);
            whole = false;
            continue;
        }
        out << printed(", %s %.2f %%", p.role.c_str(), 100.0 * around_used_[i] / wall);
        all += around_used_[i];
    }
    out << printed("; in all %s%.2f %% (goal: under 2 %%)", whole ? "" : "at least ", 100.0 * all / wall);
    for (size_t i = 0; i < around_.size(); ++i) {
        const UnixProcess& p = around_[i];
        if (p.role != "X server") continue;
        if (around_used_[i] < 0) out << "; X server " << (p.pid ? "gone" : p.why);
        else out << printed("; beside it the X server %.2f %%", 100.0 * around_used_[i] / wall);
    }
    out << "\n";
    std::vector<double> soon = latencies_, late = later_;
    if (!soon.empty()) {
        std::sort(soon.begin(), soon.end());
        // With an even count the median is the upper of the middle two: of 4, the third.
        out << printed("click to changed pixels presented, %zu clicks shown by the update the click runs: min %.2f ms, "
                       "median %.2f ms, max %.2f ms (update interval %.1f ms)\n",
                       soon.size(), soon.front() * 1e3, soon[soon.size() / 2] * 1e3, soon.back() * 1e3,
                       1e3 / live_.rate());
    } else {
        out << "click to changed pixels: no click on an area that sends an event changed the screen\n";
    }
    if (!late.empty()) {
        std::sort(late.begin(), late.end());
        out << printed("%zu clicks shown one or more updates later, as their gauge draws them: max %.2f ms\n",
                       late.size(), late.back() * 1e3);
    }
    out << unchanged_clicks_ << " clicks changed nothing on screen within a second (an answer that was already so)\n";
    out.flush();
}
