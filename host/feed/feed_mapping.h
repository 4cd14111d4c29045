// A mapping file: which field of a FlightGear generic protocol sets which
// panel token, and how its value is turned into the token's unit.
//
//   protocol flightgear/Protocol/panelfeed.xml    the protocol, beside this file
//   clock /sim/time/elapsed-sec                    the field that shows the simulation runs
//   NODE TOKEN STEP...                             one token from one field
//
// The steps work on the value in the order written:
//   within LOW HIGH    the value must lie here, else the field counts as out of range
//   convert FROM TO    units: kt m/s km/h mph, degF degC K, psi kPa hPa bar inHg,
//                      nm km mi ft m, lb/h kg/h, hp kW
//   scale K            times K
//   offset C           plus C
//   table X:Y X:Y...   piecewise linear through the points (X rising), held at the ends
//   equals N           1 when the value is N, else 0
//   when NODE N        the line's result stands while field NODE reads N,
//                      else it is 0 (an armed mode is not an engaged one)
//   add                (alone, anywhere) adds to the token's earlier lines
//                      instead of setting it
// A token is named as the vocabulary names it (airspeed_kt, ...).
//
//   on_hidden MODULE ELEMENT EVENT
// sends EVENT to the simulator when element ELEMENT of a gauge of MODULE
// goes from shown to hidden: for a switch whose gauge sends nothing when
// it is turned back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "feed/generic_protocol.h"

// The largest mapping file read.
constexpr size_t max_mapping_file = 1u << 20;

struct MapStep {
    enum Kind { within, convert, scale, offset, table, equals, when } kind;
    double a = 0.0, b = 0.0;  // within: low, high; convert: factor, then offset; scale; offset; equals; when
    int field = -1;           // when: the field it reads
    std::vector<std::pair<double, double>> points;  // table
};

struct MapLine {
    int line = 0;
    std::string node;
    int field = -1;  // in the protocol
    std::string token_name;
    uint32_t token = 0;
    bool add = false;
    std::vector<MapStep> steps;
};

struct MapWatch {
    int line = 0;
    std::string module;  // as written, without ".gau"
    int element = 0;
    uint32_t event = 0;
};

struct FeedMapping {
    std::string path;
    GenericProtocol protocol;
    int clock_field = -1;
    std::vector<MapLine> lines;
    std::vector<MapWatch> watches;
};

// Throws HostError "FILE:LINE: fault". Without a protocol given, the file
// must name one, read relative to the mapping file.
FeedMapping read_feed_mapping(const std::string& path);
FeedMapping parse_feed_mapping(const std::string& path, const std::string& text, const GenericProtocol* protocol);

// The line's steps on one value; false (and `why`) when a within step
// refuses it or the result is not a finite number. `when` steps read other
// fields: decode_packet applies them.
bool map_value(const MapLine& line, double value, double& result, std::string& why);
