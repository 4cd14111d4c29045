/*
 * Holds the tables that tie names to the numbers of variables, key events, failure keys and mouse
 * areas, and translates between the two. Input text goes through the find_ and read_ functions,
 * which try a name first and a number second. Output goes through describe_, which leads with the
 * name, or spoken_, which leads with what was written. The lookup templates serve the first three
 * tables, each with its own key lambda; mouse areas are looked up separately, together with their
 * gauge. The unknown_ functions only build the text of an error.
 */
#include "panel/vocabulary.h"

#include "base/error_line.h"
#include "base/nearest_names.h"
#include "base/printed.h"
#include "runtime/variables.h"

namespace {

// Ranges are what the dials and readouts make of a value; a gauge limits
// whatever lies outside.
constexpr Quantity quantity_list[] = {
    {"fuel_flow_pph", token_fuel_flow, "pounds per hour", "0 to 1800 on the dial (marked 0 to 8, LB/HR x 100)",
     "engine fuel flow", true},
    {"oil_pressure_raw", token_oil_pressure, "raw", "0 to 16383 over 0 to 200 psi, not linear: 4096 reads 50, 9500 100, 13500 150",
     "engine oil pressure", true},
    {"oil_temperature_raw", token_oil_temperature, "raw",
     "0 to 16383 over the scale marked 20 to 120 degrees C, not linear: 7110 reads 60", "engine oil temperature",
     true},
    {"shaft_power_pct", token_shaft_power, "percent", "0 to 100 (100 reads about 3760 horsepower)", "engine shaft power", false},
    {"dme_distance_nm", token_dme_distance, "nautical miles", "0 to 99.9 shown with one decimal", "distance to the DME station",
     false},
    {"dme_speed_kt", token_dme_speed, "knots", "0 to 999; with the distance gives the minutes to the station",
     "ground speed toward the DME station", false},
    {"dme_spare", token_dme_spare, "none", "any: read by the DME readouts, never used", "a third input of the DME readouts",
     false},
    {"ap_engaged", token_ap_engaged, "0/1", "0 off, 1 on (AP lamp)", "autopilot engaged", true},
    {"ap_heading_mode", token_ap_hdg, "0/1", "0 off, 1 on (HDG lamp)", "autopilot heading mode", true},
    {"ap_attitude_mode", token_ap_att, "0/1", "0 off, 1 on (ATT lamp)", "autopilot attitude mode", true},
    {"ap_nav_mode", token_ap_nav, "0/1", "0 off, 1 on (NAV lamp)", "autopilot navigation mode", true},
    {"ap_altitude_mode", token_ap_alt, "0/1", "0 off, 1 on (ALT lamp)", "autopilot altitude hold", true},
    {"ap_approach_mode", token_ap_apr, "0/1", "0 off, 1 on (APR lamp)", "autopilot approach mode", true},
    {"ap_reverse_mode", token_ap_rev, "0/1", "0 off, 1 on (REV lamp)", "autopilot back-course mode", true},
    {"yaw_damper", token_ap_yd, "0/1", "0 off, 1 on (YD lamp)", "yaw damper engaged", true},
    {"pitch_trim", token_pitch_trim, "sign", "-1 to 1: below 0 lights TRIM DN, above 0 TRIM UP, 0 neither",
     "pitch trim running", true},
    {"airspeed_kt", token_airspeed, "knots", "0 to 330 on the dial; the readout shows whole knots in three digits", "indicated airspeed", false},
    {"airspeed_spare", token_airspeed_spare, "none", "any: read by the airspeed readout, never used",
     "a second input of the airspeed readout", false},
    {"flaps_position_raw", token_flaps_position, "raw", "0 retracted to 16383 full (40 degrees)", "flap position", true},
    {"flaps_power", token_flaps_power, "non-zero", "0: the flaps indicator is unpowered, its needle parked",
     "power to the flaps indicator", true},
    {"flaps_enabled", token_flaps_enabled, "non-zero", "0: the flaps indicator is switched off, its needle parked",
     "flaps indicator switched on", true},
    {"nav_source_gps", token_nav_source, "0/1", "0 NAV, non-zero GPS", "navigation source", false},
};

// event_name_list() gives the names in this order. They have to be unique, as by_text() stops at
// the first match.
constexpr EventName event_list[] = {
    {"ap_on", event_ap_on, "autopilot on"},
    {"ap_off", event_ap_off, "autopilot off"},
    {"ap_attitude", event_ap_att, "autopilot attitude mode, toggled"},
    {"ap_heading", event_ap_hdg, "autopilot heading mode, toggled"},
    {"ap_altitude", event_ap_alt, "autopilot altitude hold, toggled"},
    {"yaw_damper_toggle", event_ap_yd, "yaw damper, toggled"},
    {"ap_nav", event_ap_nav, "autopilot navigation mode, toggled"},
    {"ap_approach", event_ap_apr, "autopilot approach mode, toggled"},
    {"ap_reverse", event_ap_rev, "autopilot back-course mode, toggled"},
    {"trim_down", event_trim_down, "pitch trim, nose down"},
    {"trim_up", event_trim_up, "pitch trim, nose up"},
    {"nav_gps_toggle", event_nav_gps, "navigation source NAV/GPS, toggled"},
    {"dme_hold", event_dme_hold, "DME hold on"},
    {"dme_normal", event_dme_normal, "DME mode or hold changed (not holding)"},
};

// The numbers start again at 1 for each gauge, so area_name_of() has to compare gauge and number
// together.
constexpr AreaName area_list[] = {
    {"kestle", 1, "on_button", "autopilot ON button"},
    {"kestle", 2, "off_button", "autopilot OFF button"},
    {"kestle", 3, "att_button", "ATT button"},
    {"kestle", 4, "hdg_button", "HDG button"},
    {"kestle", 5, "alt_button", "ALT button"},
    {"kestle", 6, "yd_button", "YD button"},
    {"kestle", 7, "trim_down_button", "trim DN button"},
    {"kestle", 8, "trim_up_button", "trim UP button"},
    {"kestle", 9, "nav_button", "NAV button"},
    {"kestle", 10, "apr_button", "APR button"},
    {"kestle", 11, "rev_button", "REV button"},
    {"Velden DME 1", 1, "mode_knob", "mode knob: OFF to MIN, then MIN and KTS in turn"},
    {"Velden DME 1", 2, "mode_off", "the mode knob's OFF position"},
    {"Velden DME 1", 3, "hold_switch", "HOLD/NORM switch"},
    {"hasketon", 1, "source_lever", "NAV/GPS source lever"},
};

// Key 0 can't be given a name here: it ends a failure list.
constexpr FailureName failure_list[] = {
    {"instrument_failure", 1, "needles freeze, readouts go blank, lamps go dark"},
};

// Linear search. key picks the numeric member, which is called token, id or key depending on the
// type. The result points into the table, or is null when no entry has the number.
template <class T, size_t N, class Key>
const T* by_number(const T (&list)[N], uint32_t number, Key key)
{
    for (const T& item : list) {
        if (key(item) == number) return &item;
    }
    return nullptr;
}

// Names win over numbers and must match exactly, case included. Null comes back both for text that
// is neither and for a good number without an entry; the read_ functions tell these two apart.
// number is left unset until parse_number() succeeds, so it is used only then.
template <class T, size_t N, class Key>
const T* by_text(const T (&list)[N], std::string_view text, Key key)
{
    for (const T& item : list) {
        if (text == item.name) return &item;
    }
    uint32_t number;
    return parse_number(text, number) ? by_number(list, number, key) : nullptr;
}

constexpr auto token_key = [](const Quantity& q) { return q.token; };
constexpr auto event_key = [](const EventName& e) { return e.id; };
constexpr auto failure_key = [](const FailureName& f) { return f.key; };

// "61 (airspeed_kt)" or "airspeed_kt (61)".
std::string spoken(std::string_view written, const char* name, const std::string& number)
{
    // A number without a name is repeated as written. Anything written other than the name itself
    // gets the name behind it, so 0x3d becomes "0x3d (airspeed_kt)".
    if (!name) return std::string(written);
    if (written == name) return std::string(written) + " (" + number + ")";
    return std::string(written) + " (" + name + ")";
}

// The separator goes in front of each name but the first, which is recognised by the text still
// being empty.
template <size_t N, class T>
std::string names(const T (&list)[N])
{
    std::string text;
    for (const T& item : list) text += (text.empty() ? "" : ", ") + std::string(item.name);
    return text;
}

}  // namespace

// These views point at constant tables that last as long as the program, so callers may keep them.
std::span<const Quantity> quantities() { return quantity_list; }
std::span<const EventName> event_names() { return event_list; }
std::span<const FailureName> failure_names() { return failure_list; }

// by_text() and the read_ functions both parse numbers through this, so they accept the same
// spellings. A change here changes what counts as a number for tokens, events and failure keys
// alike.
bool parse_number(std::string_view text, uint32_t& value)
{
    return parse_token(std::string(text), value);
}

// Null doesn't have to mean that the text is bad: a number with no entry in the table gives null
// as well. To accept such numbers, use the read_ functions.
const Quantity* find_quantity(std::string_view t) { return by_text(quantity_list, t, token_key); }
const EventName* find_event(std::string_view t) { return by_text(event_list, t, event_key); }
const FailureName* find_failure(std::string_view t) { return by_text(failure_list, t, failure_key); }
// The way back, from number to entry, used by the describing functions; null for a number without
// a name.
const Quantity* quantity_of(uint32_t token) { return by_number(quantity_list, token, token_key); }
const EventName* event_of(uint32_t id) { return by_number(event_list, id, event_key); }
const FailureName* failure_of(uint32_t key) { return by_number(failure_list, key, failure_key); }

// find_quantity() returns null for a number the table doesn't list, so the text is parsed once
// more here, and unnamed variables stay usable by number. False means neither a known name nor a
// number.
bool read_token(std::string_view text, uint32_t& token)
{
    if (const Quantity* q = find_quantity(text)) {
        token = q->token;
        return true;
    }
    return parse_number(text, token);
}

// An event the table doesn't list is still accepted by number, even if Simulator::answer() would
// log it as unknown.
bool read_event(std::string_view text, uint32_t& id)
{
    if (const EventName* e = find_event(text)) {
        id = e->id;
        return true;
    }
    return parse_number(text, id);
}

// Key 0 isn't singled out here; parse_scenario() makes that test itself for fail and repair.
bool read_failure_key(std::string_view text, uint32_t& key)
{
    if (const FailureName* f = find_failure(text)) {
        key = f->key;
        return true;
    }
    return parse_number(text, key);
}

namespace {

// Decimal only for a listed quantity whose hex flag is off: airspeed_kt gives 61. A token the
// table doesn't list comes out in hex.
std::string token_number(uint32_t token)
{
    const Quantity* q = quantity_of(token);
    return q && !q->hex ? std::to_string(token) : hex(token);
}

}  // namespace

// Gives "airspeed_kt (61)" for a listed token and the bare number for another.
std::string describe_token(uint32_t token)
{
    const Quantity* q = quantity_of(token);
    return q ? std::string(q->name) + " (" + token_number(token) + ")" : token_number(token);
}

// Events have no flag to choose the notation and are shown in hex throughout.
std::string describe_event(uint32_t id)
{
    const EventName* e = event_of(id);
    return e ? std::string(e->name) + " (" + hex(id) + ")" : hex(id);
}

// Failure keys are shown in decimal: key 1 gives "instrument_failure (1)".
std::string describe_failure(uint32_t key)
{
    const FailureName* f = failure_of(key);
    return f ? std::string(f->name) + " (" + std::to_string(key) + ")" : std::to_string(key);
}

// written should be the text that token was read from; nothing here checks that the two belong
// together.
std::string spoken_token(std::string_view written, uint32_t token)
{
    const Quantity* q = quantity_of(token);
    return spoken(written, q ? q->name : nullptr, token_number(token));
}

std::string spoken_event(std::string_view written, uint32_t id)
{
    const EventName* e = event_of(id);
    return spoken(written, e ? e->name : nullptr, hex(id));
}

std::string spoken_failure(std::string_view written, uint32_t key)
{
    const FailureName* f = failure_of(key);
    return spoken(written, f ? f->name : nullptr, std::to_string(key));
}

std::string token_names() { return names(quantity_list); }
std::string event_name_list() { return names(event_list); }

namespace {

// Keeps the names separate for nearest_hint(), where names() joins them into one text.
template <class T, size_t N>
std::vector<std::string> names_of(const T (&list)[N])
{
    std::vector<std::string> names;
    for (const T& item : list) names.push_back(item.name);
    return names;
}

const char* name_or_number = "a name from panelhost tokens, or a number, decimal or 0x hex";

}  // namespace

// Returns the message and leaves it to the caller to throw or print it. written is quoted as
// given, followed by a hint drawn from the names in the table.
std::string unknown_token(std::string_view written)
{
    return "unknown token " + quote_input(written) + nearest_hint(written, names_of(quantity_list), name_or_number);
}

std::string unknown_event(std::string_view written)
{
    return "unknown event " + quote_input(written) + nearest_hint(written, names_of(event_list), name_or_number);
}

std::string unknown_failure(std::string_view written)
{
    return "unknown failure key " + quote_input(written) + nearest_hint(written, names_of(failure_list), name_or_number);
}

// Splits at the first equals sign: "61=160" gives written 61 and value 160. Spaces aren't removed,
// so "airspeed_kt =160" looks up a name with a trailing blank, which matches no entry. written is
// filled before the token is read, so a caller can quote it after a failure; without an equals
// sign it stays untouched. The value is parsed only once the token has been read.
bool read_assignment(std::string_view text, std::string& written, uint32_t& token, double& value)
{
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) return false;
    written = std::string(text.substr(0, eq));
    return read_token(written, token) && parse_value(std::string(text.substr(eq + 1)), value);
}

std::span<const AreaName> area_names() { return area_list; }

// Gauge names are compared in full, case included. Null means the area has no name, and
// describe_area() then shows the number alone.
const AreaName* area_name_of(std::string_view gauge, int area)
{
    for (const AreaName& a : area_list) {
        if (a.gauge == gauge && a.area == area) return &a;
    }
    return nullptr;
}

// Takes names only: unlike by_text(), it doesn't try the text as a number.
const AreaName* find_area_name(std::string_view gauge, std::string_view name)
{
    for (const AreaName& a : area_list) {
        if (a.gauge == gauge && a.name == name) return &a;
    }
    return nullptr;
}

// Ignores the gauge, so true says only that some gauge has an area of this name. Use
// find_area_name() to learn whether a given gauge has it.
bool is_area_name(std::string_view name)
{
    for (const AreaName& a : area_list) {
        if (a.name == name) return true;
    }
    return false;
}

// Area 3 named hold_switch gives "area 3 (hold_switch)"; without a name it is just "area 3".
std::string describe_area(std::string_view gauge, int area)
{
    const AreaName* a = area_name_of(gauge, area);
    return "area " + std::to_string(area) + (a ? std::string(" (") + a->name + ")" : std::string());
}

// A listed event is shown by name and hex, an unlisted one in hex and decimal. Simulator::answer()
// starts its log lines with this text, so a change here shows up in scenario logs too.
std::string describe(const KeyEvent& event)
{
    const std::string id = event_of(event.id) ? describe_event(event.id)
                                              : hex(event.id) + " (" + std::to_string(event.id) + ")";
    return "key event " + id + " value " + std::to_string(event.value);
}
