/*
 * Splits one datagram into the protocol's fields and works out the token values from them. A wrong
 * field count or an unreadable clock rejects the whole packet before any value is made, while
 * another bad field costs only the tokens that rest on it. For each mapping line the field is
 * read, its steps are run and its when conditions are applied, in that order, and the first
 * failure is the one reported.
 */
#include "feed/feed_packet.h"

#include <cmath>
#include <cstdlib>
#include <map>

#include "base/error_line.h"
#include "base/printed.h"

bool read_field(std::string_view text, double& value)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty() || text.size() > 64) return false;
    // Only what printf's %d and %f write: no nan, inf or hex from strtod.
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) return false;
    }
    const std::string s(text);
    char* end = nullptr;
    value = std::strtod(s.c_str(), &end);
    // The character test lets through text such as "1-2" or a lone "e"; strtod stops early on
    // these, so the end test refuses them. 1e999 fails as not finite.
    return *end == 0 && std::isfinite(value);
}

namespace {

// The line's when steps: the result stands while each field reads its
// number, else it is 0; false when such a field cannot be read.
bool conditions_hold(const MapLine& ml, const std::vector<std::string_view>& fields, double& value, std::string& why)
{
    for (const MapStep& s : ml.steps) {
        if (s.kind != MapStep::when) continue;
        double other;
        if (!read_field(fields[s.field], other)) {
            why = printed("\"%s\" (its when field) is not a number", std::string(fields[s.field].substr(0, 32)).c_str());
            return false;
        }
        // Acts on the finished result wherever the step stands in the line, so a later offset is
        // not added to the 0. The loop goes on, so an unreadable field in a later when step still
        // fails the line.
        if (other != s.a) value = 0.0;
    }
    return true;
}

}  // namespace

DecodedPacket decode_packet(const FeedMapping& m, std::string_view text)
{
    DecodedPacket p;
    const std::string& line_end = m.protocol.line_separator;
    if (!line_end.empty() && text.size() >= line_end.size() &&
        text.substr(text.size() - line_end.size()) == line_end) {
        text.remove_suffix(line_end.size());
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    std::vector<std::string_view> fields;
    const std::string& sep = m.protocol.var_separator;
    // A separator at the very end yields one more, empty field: "1,2," split at commas counts as
    // three.
    for (size_t at = 0;;) {
        const size_t next = text.find(sep, at);
        fields.push_back(text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        if (next == std::string_view::npos) break;
        at = next + sep.size();
    }
    // Past this test, the field numbers looked up in the protocol are valid indexes into fields.
    if (fields.size() != m.protocol.fields.size()) {
        p.fault = printed("%d fields, the protocol sends %d", int(fields.size()), int(m.protocol.fields.size()));
        return p;
    }
    if (!read_field(fields[m.clock_field], p.clock)) {
        p.fault = "the clock field " + quote_input(fields[m.clock_field], 32) + " is not a number";
        return p;
    }
    p.ok = true;
    // A token whose lines add up is set only when every one of them could be read.
    std::map<uint32_t, size_t> slot;
    // Runs parallel to p.values; slot gives a token's index in both, so lines that add 3 and 4 to
    // one token share an entry that ends as 7.
    std::vector<bool> spoiled;
    for (size_t i = 0; i < m.lines.size(); ++i) {
        const MapLine& ml = m.lines[i];
        auto [it, fresh] = slot.try_emplace(ml.token, p.values.size());
        if (fresh) {
            p.values.push_back({ml.token, 0.0});
            spoiled.push_back(false);
        }
        const std::string_view f = fields[ml.field];
        double raw, mapped;
        std::string why;
        if (!read_field(f, raw)) {
            p.bad.push_back({int(i), FieldFault::unparsable, quote_input(f, 32) + " is not a number"});
            spoiled[it->second] = true;
        } else if (!map_value(ml, raw, mapped, why)) {
            p.bad.push_back({int(i), FieldFault::out_of_range, why});
            spoiled[it->second] = true;
        } else if (!conditions_hold(ml, fields, mapped, why)) {
            p.bad.push_back({int(i), FieldFault::unparsable, why});
            spoiled[it->second] = true;
        } else {
            p.values[it->second].second += mapped;
        }
    }
    std::vector<std::pair<uint32_t, double>> kept;
    // Spoiled tokens are dropped only after the last line, because removing one earlier would
    // shift the indexes held in slot.
    for (size_t k = 0; k < p.values.size(); ++k) {
        if (!spoiled[k]) kept.push_back(p.values[k]);
    }
    p.values = std::move(kept);
    return p;
}
