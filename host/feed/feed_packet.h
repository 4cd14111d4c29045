// One packet of the feed's text protocol, taken apart through a mapping:
// the simulation clock, the token values it sets, and the fields that
// could not be used (they leave their tokens as they were).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "feed/feed_mapping.h"

enum class FieldFault { unparsable, out_of_range };

struct BadField {
    int mapping_line;  // index in FeedMapping::lines
    FieldFault fault;
    std::string detail;  // "\"12x\"" or "612 outside 0 to 400"
};

struct DecodedPacket {
    bool ok = false;      // the right number of fields, and the clock read
    std::string fault;    // why not
    double clock = 0.0;
    std::vector<std::pair<uint32_t, double>> values;  // in mapping order, each token once
    std::vector<BadField> bad;
};

DecodedPacket decode_packet(const FeedMapping& mapping, std::string_view text);

// A field's text as a number: decimal, finite, nothing else around it.
bool read_field(std::string_view text, double& value);
