// A FlightGear generic protocol file, as far as the feed needs it: the
// output block's fields in order (the property each chunk sends) and the
// separators between fields and after a packet; and the input block's
// fields, for what is sent back. Not a general XML reader:
// comments, elements and the five entities, nothing else.
#pragma once

#include <string>
#include <vector>

// The largest protocol file read.
constexpr size_t max_protocol_file = 16u << 20;

struct ProtocolField {
    std::string node;  // "/instrumentation/dme/indicated-distance-nm"; empty for a constant chunk
    int line = 0;      // where its chunk starts
};

struct ProtocolBlock {
    std::vector<ProtocolField> fields;
    std::string var_separator;
    std::string line_separator;
};

struct GenericProtocol {
    std::string path;
    // What FlightGear sends, and (when the file has an input block) what it takes.
    std::vector<ProtocolField> fields;
    std::string var_separator;
    std::string line_separator;
    ProtocolBlock input;

    // The field sending `node`, -1 for none.
    int field_of(const std::string& node) const;
};

// Throws HostError "FILE:LINE: fault" for a file that cannot be read, is
// binary, or has no output block or no chunks.
GenericProtocol read_generic_protocol(const std::string& path);
GenericProtocol parse_generic_protocol(const std::string& path, const std::string& text);
