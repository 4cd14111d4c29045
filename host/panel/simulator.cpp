/*
 * Stands between a scenario and the variables: values from outside come in through set(), and key
 * events sent by the gauges arrive through the variables' sink at answer(), which changes
 * variables in return. Both write through put(). While the DME is held, set() diverts its two
 * tokens to held_, and the variables keep the frozen values until the release copies the latest
 * ones back. An answered event ends in note(), which feeds log_ and on_log.
 */
#include "panel/simulator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/printed.h"
#include "panel/vocabulary.h"

namespace {

std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

bool dme_token(uint32_t token)
{
    return token == token_dme_distance || token == token_dme_speed;
}

// "(31, 32)"
std::string dme_tokens()
{
    return printed("(%u, %u)", unsigned(token_dme_distance), unsigned(token_dme_speed));
}

// ap_off clears them all, the yaw damper and the engaged flag included.
const uint32_t mode_tokens[] = {token_ap_engaged, token_ap_hdg, token_ap_att, token_ap_nav,
                                token_ap_alt,     token_ap_apr, token_ap_rev, token_ap_yd};

}  // namespace

Simulator::Simulator(Variables& variables) : variables_(variables)
{
    // The lambda holds this, so the destructor has to empty the sink. A sink set before is
    // replaced.
    variables_.key_event_sink = [this](const KeyEvent& e) { answer(e); };
}

Simulator::~Simulator()
{
    variables_.key_event_sink = nullptr;
}

void Simulator::note(const std::string& line)
{
    // A long run keeps only its start, as the gauges' service logs do.
    if (log_.size() < max_log) log_.push_back(line);
    // Outside the limit above: the listener still gets lines once log_ is full at 4096.
    if (on_log) on_log(line);
}

void Simulator::put(uint32_t token, double value)
{
    variables_.set(token, value);
}

void Simulator::set(uint32_t token, double value)
{
    if (dme_held_ && dme_token(token)) {
        held_[token] = value;
        return;
    }
    // A value of 0.3 is 4.8 steps and rounds to 5, so the next trim up gives 6/16 = 0.375.
    // Non-finite input counts as 0 steps, since lround has no defined result for it. The value
    // itself is passed on unrounded.
    if (token == token_pitch_trim) {
        // Trim steps go on from wherever the trim was put.
        trim_steps_ = static_cast<int>(std::lround(std::isfinite(value) ? value / trim_step : 0.0));
    }
    put(token, value);
}

// Returns the diverted value during a hold, so a ramp begun then starts from the latest value
// instead of the frozen one.
double Simulator::value(uint32_t token) const
{
    if (dme_held_ && dme_token(token)) {
        auto it = held_.find(token);
        if (it != held_.end()) return it->second;
    }
    return variables_.get(token);
}

void Simulator::toggle_mode(uint32_t token, const std::string& name)
{
    // Any non-zero value counts as on. Switching a mode off leaves the autopilot engaged.
    const bool on = variables_.get(token) == 0.0;
    put(token, on ? 1.0 : 0.0);
    std::string line = name + (on ? " on" : " off") + " (" + hex(token) + " = " + (on ? "1" : "0") + ")";
    if (on && variables_.get(token_ap_engaged) == 0.0) {
        put(token_ap_engaged, 1.0);
        line += ", autopilot engaged (" + hex(token_ap_engaged) + " = 1)";
    }
    note(line);
}

bool Simulator::answer(const KeyEvent& e)
{
    const std::string head = describe(e) + ": ";
    switch (e.id) {
    case event_ap_on:
        put(token_ap_engaged, 1.0);
        note(head + "autopilot engaged (" + hex(token_ap_engaged) + " = 1)");
        return true;
    case event_ap_off:
        for (uint32_t t : mode_tokens) put(t, 0.0);
        note(head + "autopilot off, every mode released (" + hex(token_ap_engaged) + " to " + hex(token_ap_yd) +
             " = 0)");
        return true;
    case event_ap_att: toggle_mode(token_ap_att, head + "ATT"); return true;
    case event_ap_hdg: toggle_mode(token_ap_hdg, head + "HDG"); return true;
    case event_ap_alt: toggle_mode(token_ap_alt, head + "ALT"); return true;
    case event_ap_yd: toggle_mode(token_ap_yd, head + "YD"); return true;
    case event_ap_nav: toggle_mode(token_ap_nav, head + "NAV"); return true;
    case event_ap_apr: toggle_mode(token_ap_apr, head + "APR"); return true;
    case event_ap_rev: toggle_mode(token_ap_rev, head + "REV"); return true;
    case event_trim_down:
    case event_trim_up: {
        // This makes 16 steps each way. Counting whole steps lets trimming up and down return to
        // the same values; a count set beyond the limit is pulled back at the next trim event.
        const int limit = static_cast<int>(std::lround(1.0 / trim_step));
        trim_steps_ += e.id == event_trim_up ? 1 : -1;
        trim_steps_ = std::max(-limit, std::min(limit, trim_steps_));
        put(token_pitch_trim, trim_steps_ * trim_step);
        note(head + "pitch trim " + (e.id == event_trim_up ? "up" : "down") + " (" + hex(token_pitch_trim) + " = " +
             number(trim_steps_ * trim_step) + ")");
        return true;
    }
    case event_nav_gps: {
        const double source = variables_.get(token_nav_source) == 0.0 ? 1.0 : 0.0;
        put(token_nav_source, source);
        note(head + "navigation source " + (source != 0.0 ? "GPS" : "NAV") + " (" +
             std::to_string(token_nav_source) + " = " + number(source) + ")");
        return true;
    }
    case event_dme_hold:
        // A second hold must not refill held_: that would replace the latest values with the
        // frozen ones.
        if (!dme_held_) {
            dme_held_ = true;
            held_[token_dme_distance] = variables_.get(token_dme_distance);
            held_[token_dme_speed] = variables_.get(token_dme_speed);
        }
        note(head + "DME hold: distance and ground speed " + dme_tokens() + " frozen at " +
             number(variables_.get(token_dme_distance)) + ", " + number(variables_.get(token_dme_speed)));
        return true;
    case event_dme_normal:
        if (dme_held_) {
            dme_held_ = false;
            // Held at 12.5 with 11 set meanwhile, the distance jumps to 11 here.
            put(token_dme_distance, held_[token_dme_distance]);
            put(token_dme_speed, held_[token_dme_speed]);
            held_.clear();
        }
        note(head + "DME normal: distance and ground speed " + dme_tokens() + " live at " +
             number(variables_.get(token_dme_distance)) + ", " + number(variables_.get(token_dme_speed)));
        return true;
    default:
        note(head + "unknown to the simulator stand-in, nothing changed");
        return false;
    }
}
