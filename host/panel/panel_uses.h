// What the gauges of a panel read, send and list, found in their records:
// the variables of their elements, the variables they bind themselves,
// their failure lists and their mouse areas. An area that calls a mouse
// function says what it sends only when clicked, so probe() clicks them on
// a panel that is thrown away afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/gauge.h"
#include "panel/panel.h"

struct AreaUse {
    int record = 0;              // index in the gauge's mouse records
    PixelBox box{};              // background pixels
    uint32_t event = 0;          // sent by the host; 0 for a function area
    bool function = false;
    std::vector<uint32_t> sent;  // what a function sent while probed
};

struct GaugeUses {
    std::string name;                    // "mymodule!My Gauge"
    std::vector<uint32_t> tokens;        // first seen first
    std::vector<uint32_t> own_tokens;    // of those, bound by the gauge itself
    std::vector<uint32_t> failure_keys;
    std::vector<AreaUse> areas;
    bool probed = false;

    bool reads(uint32_t token) const;
    bool sends(uint32_t event) const;
    bool lists(uint32_t key) const;
};

// An installed gauge's uses; `name` labels it in listings.
GaugeUses uses_of(const Gauge& gauge, const std::string& name);
// Clicks every function area of the gauge many times in a fixed mixed
// order, keeping what each sent. Changes the gauge's state for good.
bool probe(Gauge& gauge, Variables& variables, GaugeUses& uses);

struct PanelUses {
    std::vector<GaugeUses> gauges;  // in panel order

    // The gauges that read the token, send the event, list the key.
    std::vector<std::string> readers(uint32_t token) const;
    std::vector<std::string> senders(uint32_t event) const;
    std::vector<std::string> listers(uint32_t key) const;
    // Every token read, event sent, key listed, in ascending order.
    std::vector<uint32_t> tokens() const;
    std::vector<uint32_t> events() const;
    std::vector<uint32_t> failure_keys() const;
};

// "mymodule!My Gauge": the module file without .gau, '!', the gauge name.
std::string gauge_title(const PanelGauge& g);

// After one frame; probe=true also clicks the function areas, so the
// panel is good for nothing but listing afterwards. Throws HostError when
// a gauge faults.
PanelUses uses_of(Panel& panel, bool probe_functions);
