// Simulator variables by token, the binding of ModuleVars to them, and the
// key events the gauges send.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/gauge_records.h"

struct KeyEvent {
    uint32_t id;
    uint32_t value;
};

class Variables {
public:
    double get(uint32_t token) const;  // 0 for a token never set
    void set(uint32_t token, double value);
    // The cell a bound ModuleVar's var_ptr points at; its address is stable.
    double* cell(uint32_t token);

    // Records the event and hands it to the sink (a simulator stand-in may
    // answer it by changing variables).
    void send_key_event(uint32_t id, uint32_t value);
    const std::vector<KeyEvent>& key_events() const { return events_; }
    void clear_key_events() { events_.clear(); }
    std::function<void(const KeyEvent&)> key_event_sink;

private:
    std::map<uint32_t, double> values_;
    std::vector<KeyEvent> events_;
};

// Binds the record to its token (var_ptr, var_type) and loads var_value.
void bind_var(ModuleVar& var, Variables& variables);
// var_old takes the last value, var_value the current one.
void refresh_var(ModuleVar& var, Variables& variables);
// Puts the host fields back as stored.
void unbind_var(ModuleVar& var);

// Tokens: decimal or 0x hex, 32 bits. Values: decimal floating point,
// including nan and inf.
bool parse_token(const std::string& text, uint32_t& token);
bool parse_value(const std::string& text, double& value);
// "TOKEN=VALUE"
bool parse_assignment(const std::string& text, uint32_t& token, double& value);
