// Built with SSE arithmetic (see host/CMakeLists.txt): every product here is
// an IEEE double, as the modules compute it, with no excess x87 precision.
#include "rules/rule_helpers.h"

#include <cmath>
#include <cstdio>

#include "runtime/gauge.h"
#include "panel/panel.h"
#include "base/printed.h"

// The result holds at most 31 characters, since the last byte of the buffer is for the NUL. A
// format with a single conversion ignores b.
std::string formatted(const char* format, int a, int b)
{
    char text[32];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string cut(const std::string& text, size_t char_count)
{
    return text.size() > char_count ? text.substr(0, char_count) : text;
}

void expect_text(Expected& out, const std::string& text)
{
    out.has_text = true;
    out.text = text;
}

int64_t truncated_within(double v, int64_t low, int64_t high)
{
    // NaN has to go first: it would fail both range tests below and reach the integer cast, which
    // is undefined for it.
    if (std::isnan(v)) {
        return 0;
    }
    const double t = std::trunc(v);
    if (t <= static_cast<double>(low)) {
        return low;
    }
    // Compared as doubles, before the cast. INT64_MAX rounds up to 2^63 as a double, so >= also
    // stops 2^63 itself, which the cast could not hold.
    if (t >= static_cast<double>(high)) {
        return high;
    }
    return static_cast<int64_t>(t);
}

int32_t whole_32(double v)
{
    return static_cast<int32_t>(truncated_within(v, INT32_MIN, INT32_MAX));
}

double dial(double v, double top)
{
    // NaN fails both comparisons and so ends at 0.0.
    return v > top ? top : v >= 0.0 ? v : 0.0;
}

void pass_through(double x, Expected& out)
{
    out.value = x;
    out.var_value = x;
}

bool zero_or_nan(double v)
{
    return v == 0.0 || std::isnan(v);
}

int find_element(const Gauge& g, uint32_t type, uint32_t resource_id, int nth)
{
    const auto& elements = g.layout().elements;
    for (size_t i = 0; i < elements.size(); ++i) {
        const ElementHeader* e = elements[i].record;
        // nth counts down only on a match, since && skips the decrement otherwise. With nth 1 the
        // first match lowers it to 0 and the second is returned.
        if (e->element_type == type && (resource_id == 0 || e->resource_id == resource_id) && nth-- == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const Gauge& gauge_of(const Panel& panel, int index)
{
    return *panel.gauges()[index].gauge;
}

bool element_shown(const Panel& panel, int gauge, int element)
{
    return (gauge_of(panel, gauge).layout().elements[element].record->image_flags & image_flag_hidden) == 0;
}

const char* shown_word(bool shown)
{
    return shown ? "shown" : "hidden";
}

std::string number(double v)
{
    // Seventeen significant digits tell any two different doubles apart, so a report shows the
    // exact input.
    return printed("%.17g", v);
}
