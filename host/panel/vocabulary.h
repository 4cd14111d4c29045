// The names of the quantities the gauges read and of the key events they
// send: one list, used wherever a token, an event or a failure key is
// written (command lines, scenarios, mapping files, the window). Numbers
// stay valid everywhere a name is; messages echo what the user wrote with
// the name beside it.
//
// Which gauge reads or sends what is not kept here: it is found on the
// loaded panel (panel_uses.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/variables.h"

// The numbers the simulator stand-in answers to, by name for code.
enum : uint32_t {
    event_ap_on = 0x10100,
    event_ap_off = 0x100FF,
    event_ap_att = 0x100BA,
    event_ap_hdg = 0x10106,
    event_ap_alt = 0x10107,
    event_ap_yd = 0x10101,
    event_ap_nav = 0x100C1,
    event_ap_apr = 0x100BC,
    event_ap_rev = 0x100C0,
    event_trim_down = 0x10167,
    event_trim_up = 0x10166,
    event_nav_gps = 0x10347,
    event_dme_hold = 0x1012F,
    event_dme_normal = 0x1012A,
};

enum : uint32_t {
    token_ap_engaged = 0x67,
    token_ap_hdg = 0x6A,
    token_ap_att = 0x6E,
    token_ap_nav = 0x69,
    token_ap_alt = 0x6C,
    token_ap_apr = 0x70,
    token_ap_rev = 0x71,
    token_ap_yd = 0x72,
    token_pitch_trim = 0x78,
    token_nav_source = 848,
    token_dme_distance = 31,
    token_dme_speed = 32,
    token_dme_spare = 30,
    token_fuel_flow = 0x8A,
    token_oil_pressure = 0x94,
    token_oil_temperature = 0x93,
    token_shaft_power = 643,
    token_airspeed = 61,
    token_airspeed_spare = 1,
    token_flaps_position = 0x148,
    token_flaps_power = 0x0A,
    token_flaps_enabled = 0x301,
};

struct Quantity {
    const char* name;     // "airspeed_kt"
    uint32_t token;
    const char* unit;     // "knots", "raw", "0/1"
    const char* range;    // the values that mean something, and the raw scale
    const char* meaning;  // what it is, in a few words
    bool hex;             // written 0x.. by habit
};

struct EventName {
    const char* name;  // "ap_on"
    uint32_t id;
    const char* meaning;
};

struct FailureName {
    const char* name;
    uint32_t key;
    const char* meaning;
};

// A gauge's mouse area by a name of our own, so scenarios, logs and the
// window speak of "hold_switch", not "area 3". Kept here with the names of
// what the areas send; which areas a gauge has is read from its records.
struct AreaName {
    const char* gauge;  // the gauge's name in its module: "Velden DME 1"
    int area;           // index in its mouse records
    const char* name;   // "hold_switch"
    const char* meaning;
};

std::span<const Quantity> quantities();
std::span<const AreaName> area_names();
// The name of area `area` of the gauge named `gauge`; nullptr for none.
const AreaName* area_name_of(std::string_view gauge, int area);
// The area of that gauge named `name`; nullptr for none.
const AreaName* find_area_name(std::string_view gauge, std::string_view name);
// Whether any gauge has an area of that name.
bool is_area_name(std::string_view name);
// "area 3 (hold_switch)", or "area 3" when it has no name.
std::string describe_area(std::string_view gauge, int area);
std::span<const EventName> event_names();
std::span<const FailureName> failure_names();

// By name, or by a number (decimal or 0x hex) that the list holds;
// nullptr otherwise.
const Quantity* find_quantity(std::string_view name_or_number);
const EventName* find_event(std::string_view name_or_number);
const FailureName* find_failure(std::string_view name_or_number);
const Quantity* quantity_of(uint32_t token);
const EventName* event_of(uint32_t id);
const FailureName* failure_of(uint32_t key);

// A 32-bit number, decimal or 0x hex, nothing else.
bool parse_number(std::string_view text, uint32_t& value);

// A name from the list or any number; false for anything else (an unknown
// name, a malformed number).
bool read_token(std::string_view text, uint32_t& token);
bool read_event(std::string_view text, uint32_t& id);
bool read_failure_key(std::string_view text, uint32_t& key);

// The same words for a name not found, wherever it was written (a
// scenario, --set, --fail): "unknown token \"airspeedkt\" (nearest:
// airspeed_kt; a name from panelhost tokens, or a number, decimal or 0x hex)".
std::string unknown_token(std::string_view written);
std::string unknown_event(std::string_view written);
std::string unknown_failure(std::string_view written);

// "NAME=VALUE" or "NUMBER=VALUE"; `written` gets the part before '='.
bool read_assignment(std::string_view text, std::string& written, uint32_t& token, double& value);

// For messages about a number nobody wrote: "airspeed_kt (61)", or the
// bare number in hex when the list does not hold it.
std::string describe_token(uint32_t token);
std::string describe_event(uint32_t id);
std::string describe_failure(uint32_t key);
// "key event ap_heading (0x10106) value 0": every log names the event.
std::string describe(const KeyEvent& event);

// What the user wrote, with the name or number beside it:
// "61 (airspeed_kt)", "airspeed_kt (61)", "0x3D (airspeed_kt)", "999".
std::string spoken_token(std::string_view written, uint32_t token);
std::string spoken_event(std::string_view written, uint32_t id);
std::string spoken_failure(std::string_view written, uint32_t key);

// The names the list offers, for "unknown name" messages: "a, b, c".
std::string token_names();
std::string event_name_list();
