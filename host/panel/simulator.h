// The simulator stand-in: not a flight model. It keeps the variables (the
// values a scenario or a test sets pass through it) and answers the key
// events the gauges send, so that a click closes the loop back to a lamp or
// a readout:
//
//   ap_on                  ap_engaged = 1
//   ap_off                 ap_engaged and every mode = 0
//   ap_attitude, ap_heading, ap_altitude, yaw_damper_toggle, ap_nav,
//   ap_approach, ap_reverse
//                          toggle their mode; a mode switched on engages
//                          the autopilot
//   trim_down, trim_up     pitch_trim one step (1/16) down or up, within -1..1
//   nav_gps_toggle         nav_source_gps 0 <-> 1
//   dme_hold               dme_distance_nm and dme_speed_kt frozen
//   dme_normal             released: they show the values set meanwhile
//
// Every other event is logged as unknown and changes nothing. The names
// are the vocabulary's (docs/vocabulary.md).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runtime/variables.h"
#include "panel/vocabulary.h"


constexpr double trim_step = 1.0 / 16;

class Simulator {
public:
    // Answers the events sent through `variables` from now on.
    explicit Simulator(Variables& variables);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // A value from outside (scenario, test). While the DME is held, 31 and
    // 32 keep their frozen values and take the latest one on release.
    void set(uint32_t token, double value);
    // What the simulator holds for the token, frozen or not.
    double value(uint32_t token) const;
    bool dme_held() const { return dme_held_; }

    // Answers one event; false if the stand-in does not know it.
    bool answer(const KeyEvent& event);

    // One line per event: what it did, or that it was unknown; the first
    // max_log of them.
    static constexpr size_t max_log = 4096;
    const std::vector<std::string>& log() const { return log_; }
    // Called with each log line as it is written.
    std::function<void(const std::string&)> on_log;

private:
    void note(const std::string& line);
    void put(uint32_t token, double value);
    void toggle_mode(uint32_t token, const std::string& name);

    Variables& variables_;
    bool dme_held_ = false;
    std::map<uint32_t, double> held_;  // the latest value of 31 and 32 while held
    int trim_steps_ = 0;
    std::vector<std::string> log_;
};
