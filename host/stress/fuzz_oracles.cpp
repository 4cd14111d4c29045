// Built with SSE arithmetic (see CMakeLists.txt): every product here is an
// IEEE double, as the modules compute it, with no excess x87 precision.
#include "fuzz_oracles.h"

#include <cmath>
#include <cstdio>

namespace {

// ---------------------------------------------------------------- helpers

std::string formatted(const char* format, int a, int b = 0)
{
    // Text longer than 31 characters would be cut here, but the longest use, two ints around a
    // point, needs at most 23. A format with one conversion ignores b.
    char text[32];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string cut(const std::string& text, size_t char_count)
{
    return text.size() > char_count ? text.substr(0, char_count) : text;
}

// Sets has_text even for an empty string, so a readout that must be blank is still an expectation
// and differs from a callback that has no text.
void text(Expected& out, const std::string& s)
{
    out.has_text = true;
    out.text = s;
}

// Truncation toward zero held inside [low, high]; NaN is 0.
int64_t truncated_within(double v, int64_t low, int64_t high)
{
    if (std::isnan(v)) {
        return 0;
    }
    const double t = std::trunc(v);
    // The bounds are compared as doubles before the cast, because converting an out-of-range
    // double to an integer is undefined. Infinities end at the bounds here too. The callers'
    // bounds, up to ten times the 32-bit ends, are exact as doubles.
    if (t <= static_cast<double>(low)) {
        return low;
    }
    if (t >= static_cast<double>(high)) {
        return high;
    }
    return static_cast<int64_t>(t);
}

int32_t whole_32(double v)
{
    return static_cast<int32_t>(truncated_within(v, INT32_MIN, INT32_MAX));
}

// The three needles limited to a dial from 0: above the top the top, below
// zero or NaN zero, else the value.
double dial(double v, double top)
{
    // NaN fails both comparisons and so falls to the last 0.0.
    return v > top ? top : v >= 0.0 ? v : 0.0;
}

void pass_through(double x, Expected& out)
{
    out.value = x;
    out.var_value = x;
}

// ---------------------------------------------------------------- fuel flow

void fuel_flow_needle(double x, OracleState&, Expected& out)
{
    // Only the top is bounded: negative values pass unchanged, and so does NaN, because its
    // comparison is false. The capped value is also what must be left in the variable.
    const double capped = x > 1810.0 ? 1810.0 : x;
    out.value = capped;
    out.var_value = capped;
}

// ---------------------------------------------------------------- oil

void oil_needle(double x, OracleState&, Expected& out)
{
    const double bounded = x > 16383.0 ? 16383.0 : x >= 0.0 ? x : 0.0;
    // The variable keeps the fraction and the result loses it: 100.7 leaves 100.7 in the variable
    // and returns 100.
    out.var_value = bounded;
    out.value = std::floor(bounded);  // bounded is never negative: floor truncates
}

// ---------------------------------------------------------------- power

void power_needle(double x, OracleState&, Expected& out)
{
    pass_through(x, out);
}

// ---------------------------------------------------------------- DME

enum : int { dme_off = 0, dme_min = 1, dme_kts = 2 };  // the phases, in order

// Stores the whole miles in every phase, OFF included, because dme_speed_time reads them later;
// the distance must therefore be evaluated first. 12.34 gives whole 12 and tenths 123, so tenth 3
// and the text "12.3".
void dme_distance(double miles, OracleState& s, Expected& out)
{
    pass_through(miles, out);
    const int32_t whole = whole_32(miles);
    // Tenths of the product as a double, held at ten times the ends of the
    // whole miles, so a held distance shows tenth 0.
    const double product = miles * 10.0;
    const int64_t tenths = truncated_within(product, 10 * int64_t{INT32_MIN}, 10 * int64_t{INT32_MAX});
    const int tenth = static_cast<int>(tenths - 10 * int64_t{whole});
    s.dme_miles = whole;
    // The cut to four characters can end on the point or inside a negative tenth: 123.4 shows
    // "123.", and -1.5 has tenth -5, so "-1.-5" becomes "-1.-".
    text(out, s.phase == dme_off ? std::string() : cut(formatted("%2d.%1d", whole, tenth), 4));
}

void dme_speed_time(double speed, OracleState& s, Expected& out)
{
    pass_through(speed, out);
    const int32_t knots = whole_32(speed);
    switch (s.phase) {
    case dme_kts:
        text(out, cut(formatted("%3d", knots), 3));
        break;
    case dme_min:
        out.context = "after whole miles " + std::to_string(s.dme_miles);
        // Zero knots would divide by zero below. NaN and any speed strictly between -1 and 1
        // truncate to 0 and show the dashes as well.
        if (knots == 0) {
            text(out, "---");
        } else {
            // Unsigned arithmetic makes negative or huge operands wrap modulo 2^32 instead of
            // overflowing. Whole hours are dropped by the last remainder: 90 miles at 60 knots is
            // 5400 / 60 = 90 minutes, shown as " 30".
            const uint32_t minutes =
                static_cast<uint32_t>(s.dme_miles) * 60u / static_cast<uint32_t>(knots) % 60u;
            text(out, formatted("%3d", static_cast<int>(minutes)));
        }
        break;
    default:
        text(out, "");
    }
}

// ---------------------------------------------------------------- autopilot trim lamps

void trim_down_lamp(double trim, OracleState&, Expected& out)
{
    // Written as "not at or above zero" so that NaN lights this lamp, while trim_up_lamp stays
    // dark for it. At either zero both lamps are dark.
    out.value = trim >= 0.0 ? 0.0 : 1.0;
    out.var_value = trim;  // the lamps only read the trim variable
}

void trim_up_lamp(double trim, OracleState&, Expected& out)
{
    out.value = trim > 0.0 ? 1.0 : 0.0;
    out.var_value = trim;
}

// ---------------------------------------------------------------- airspeed

void airspeed_needle(double x, OracleState&, Expected& out)
{
    // Only the needle's result is bounded; the variable must still hold the raw input.
    out.value = dial(x, 330.0);
    out.var_value = x;
}

void airspeed_readout(double x, OracleState&, Expected& out)
{
    pass_through(x, out);
    // The low 32 bits of the 64-bit truncation; outside the 64-bit range 0.
    int32_t low = 0;
    // The cast to int64_t is defined only inside this range. 2^63 itself is excluded because the
    // largest int64_t is one less, and NaN fails the test and leaves 0.
    if (x >= -0x1p63 && x < 0x1p63) {
        // Going through unsigned types keeps the low bits without signed overflow: 4294967301,
        // which is 2^32 + 5, gives 5 and reads "005".
        low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(x))));
    }
    text(out, cut(formatted("%03d", low), 3));
}

// ---------------------------------------------------------------- flaps

void flap_needle(double x, OracleState&, Expected& out)
{
    out.value = dial(x, 16383.0);
    out.var_value = x;
}

// ---------------------------------------------------------------- NAV/GPS

void nav_gps_switch(double x, OracleState&, Expected& out)
{
    // NaN needs its own test because it never equals 0.0; negative zero does.
    out.value = (x == 0.0 || std::isnan(x)) ? 1.0 : 0.0;
    out.var_value = x;
}

// Mouse areas of the DME: the mode switch steps OFF, MIN, KTS; OFF has its own.
const PixelPoint dme_mode_click = {148, 162};
// Each DME phase starts with this click, so the mode clicks after it count from a known position:
// one for MIN, two for KTS.
const PixelPoint dme_off_click = {148, 181};

// The DME phases must stay in the order of the dme_ constants, which its oracles compare with the
// phase. Where two callbacks share a token, another field separates them: the two trim icons by
// resource_id, the airspeed needle and readout by element_type.
std::vector<GaugeRules> make_rules()
{
    return {
        {"Tolvar Zemk Fuel Flow 1", {},
         {{"fuel flow needle, capped above 1810", element_type_needle, 0x8A, 0, 0, fuel_flow_needle}}},
        {"Tolvar Zemk Oil Pressure Gauge.1", {},
         {{"oil pressure needle, 0..16383 truncated", element_type_needle, 0x94, 0, 0, oil_needle},
          {"oil temperature needle, 0..16383 truncated", element_type_needle, 0x93, 0, 0, oil_needle}}},
        {"ardwick", {}, {{"power needle, passed through", element_type_needle, 643, 0, 0, power_needle}}},
        {"Velden DME 1",
         {{"OFF", {dme_off_click}},
          {"MIN", {dme_off_click, dme_mode_click}},
          {"KTS", {dme_off_click, dme_mode_click, dme_mode_click}}},
         {{"distance readout", element_type_string, 31, 0, 0, dme_distance},
          {"speed/time readout", element_type_string, 32, 0, 0, dme_speed_time}}},
        {"kestle", {},
         {{"TRIM DN lamp, lit below 0 and for NaN", element_type_icon, 0, 0x2500, 0x78, trim_down_lamp},
          {"TRIM UP lamp, lit above 0", element_type_icon, 0, 0x2600, 0x78, trim_up_lamp}}},
        {"fallowby", {},
         {{"airspeed needle, 0..330", element_type_needle, 61, 0, 0, airspeed_needle},
          {"airspeed readout, %03d", element_type_string, 61, 0, 0, airspeed_readout}}},
        {"greythorn", {}, {{"flap needle, 0..16383", element_type_needle, 0x148, 0, 0, flap_needle}}},
        {"hasketon", {}, {{"NAV/GPS switch, 1 for 0 and NaN", element_type_icon, 848, 0, 0, nav_gps_switch}}},
    };
}

// The element type decides which record the header belongs to, so it must be tested before the
// cast. A string element has several source variables and is known by the first; any other type
// gives 0.
uint32_t first_token(const ElementHeader* e)
{
    switch (e->element_type) {
    case element_type_needle:
        return reinterpret_cast<const NeedleElement*>(e)->source_var.var_id;
    case element_type_icon:
        return reinterpret_cast<const IconElement*>(e)->source_var.var_id;
    case element_type_string:
        return reinterpret_cast<const StringElement*>(e)->source_var[0].var_id;
    default:
        return 0;
    }
}

}  // namespace

const std::vector<GaugeRules>& all_gauge_rules()
{
    // Built on the first call and kept until the program ends, so the pointers gauge_rules and
    // rule_for hand out from it stay valid.
    static const std::vector<GaugeRules> rules = make_rules();
    return rules;
}

const GaugeRules* gauge_rules(const std::string& gauge_name)
{
    for (const GaugeRules& r : all_gauge_rules()) {
        if (gauge_name == r.gauge_name) {
            return &r;
        }
    }
    return nullptr;
}

const CallbackRule* rule_for(const GaugeRules& rules, const ElementHeader* element)
{
    for (const CallbackRule& r : rules.callbacks) {
        // The first match wins, and a resource_id of 0 accepts any element, so a rule for one
        // resource has to stand before a general one with the same type and token.
        if (r.element_type == element->element_type && r.token == first_token(element) &&
            (r.resource_id == 0 || r.resource_id == element->resource_id)) {
            return &r;
        }
    }
    return nullptr;
}

bool same_value(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}
