/*
 * Parses a mapping file into lines whose steps are ready to run, and runs those steps on one value
 * at a time. parse_feed_mapping resolves names as it reads, nodes to field numbers, units to a
 * factor and an offset, tokens and events to their numbers, and throws at the first fault. The
 * protocol must therefore be known before the first mapping line. map_value relies on what the
 * parser has checked, such as rising table points, and leaves the when steps to decode_packet.
 */
#include "feed/feed_mapping.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "base/file_path.h"
#include "base/input_file.h"
#include "base/error.h"
#include "base/error_line.h"
#include "base/printed.h"
#include "base/text_lines.h"
#include "panel/vocabulary.h"

namespace {

// Each unit as factor and offset to the base unit of its kind.
struct Unit {
    const char* name;
    // Only units of the same kind convert into each other; the parser compares these strings.
    const char* kind;
    // The base value is x * factor + offset: 32 degF is 32 * 5/9 + 255.372 = 273.15 K.
    double factor, offset;
};

constexpr Unit units[] = {
    {"kt", "speed", 1852.0 / 3600.0, 0}, {"m/s", "speed", 1, 0},          {"km/h", "speed", 1 / 3.6, 0},
    {"mph", "speed", 0.44704, 0},        {"degF", "temperature", 5.0 / 9.0, 459.67 * 5.0 / 9.0},
    {"degC", "temperature", 1, 273.15},  {"K", "temperature", 1, 0},      {"psi", "pressure", 6894.757293, 0},
    {"kPa", "pressure", 1000, 0},        {"hPa", "pressure", 100, 0},     {"bar", "pressure", 1e5, 0},
    {"inHg", "pressure", 3386.389, 0},   {"nm", "distance", 1852, 0},     {"km", "distance", 1000, 0},
    {"mi", "distance", 1609.344, 0},     {"ft", "distance", 0.3048, 0},   {"m", "distance", 1, 0},
    {"lb/h", "mass flow", 0.45359237 / 3600, 0}, {"kg/h", "mass flow", 1.0 / 3600, 0},
    {"hp", "power", 745.69987, 0},       {"kW", "power", 1000, 0},
};

// Names must match exactly, capitals included; an unknown one gives a null pointer, which the
// parser turns into a fault.
const Unit* unit(const std::string& name)
{
    for (const Unit& u : units) {
        if (name == u.name) return &u;
    }
    return nullptr;
}

std::string unit_names()
{
    std::string s;
    for (const Unit& u : units) s += (s.empty() ? "" : " ") + std::string(u.name);
    return s;
}

bool number(const std::string& text, double& v)
{
    char* end = nullptr;
    v = std::strtod(text.c_str(), &end);
    // The number must reach the end of the text, so "12kt" fails; isfinite refuses inf, nan and an
    // overflow such as 1e999. v may be written even when the result is false.
    return !text.empty() && *end == 0 && std::isfinite(v);
}

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

}  // namespace

FeedMapping parse_feed_mapping(const std::string& path, const std::string& text, const GenericProtocol* protocol)
{
    FeedMapping m;
    m.path = path;
    bool have_protocol = protocol != nullptr;
    if (protocol) m.protocol = *protocol;
    std::string clock_node;
    int clock_line = 0;
    auto fault_at = [&](int line, const std::string& what) {
        return HostError(escape_input(path, 200) + ":" + std::to_string(line) + ": " + what);
    };
    for (const TextLine& tl : meaningful_lines(text)) {
        const std::vector<std::string> w = words(tl.text);
        auto bad = [&](const std::string& what) { return fault_at(tl.number, what); };
        if (w[0] == "protocol") {
            if (w.size() != 2) throw bad("expected: protocol FILE");
            if (have_protocol && !protocol) throw bad("a second protocol line");
            // A protocol given by the caller wins: the file's own protocol line is then checked
            // for its form but not read.
            if (!protocol) {
                // An absolute FILE replaces the folder of the mapping file, as the path operator /
                // does.
                const std::filesystem::path beside = path_of(path).parent_path() / path_of(w[1]);
                m.protocol = read_generic_protocol(utf8_of(beside.generic_wstring()));
            }
            have_protocol = true;
            continue;
        }
        if (w[0] == "clock") {
            if (w.size() != 2) throw bad("expected: clock NODE");
            if (!clock_node.empty()) throw bad("a second clock line");
            clock_node = w[1];
            // Kept for the fault message, because the node is looked up only after the last line:
            // a clock line may stand before the protocol line.
            clock_line = tl.number;
            continue;
        }
        if (w[0] == "on_hidden") {
            MapWatch watch;
            watch.line = tl.number;
            if (w.size() != 4) throw bad("expected: on_hidden MODULE ELEMENT EVENT");
            watch.module = w[1];
            // "asi.gau" becomes "asi"; a bare ".gau" is left as it is, so the module name cannot
            // become empty here.
            if (watch.module.size() > 4 && watch.module.substr(watch.module.size() - 4) == ".gau") {
                watch.module.resize(watch.module.size() - 4);
            }
            double element;
            // Read as a double and tested with floor, so 3.5 is refused rather than cut to 3; the
            // limits keep the cast to int exact.
            if (!number(w[2], element) || element < 0 || element > 10000 || element != std::floor(element)) {
                throw bad("on_hidden: " + quote_input(w[2]) + " is not an element number");
            }
            watch.element = int(element);
            const EventName* e = find_event(w[3]);
            if (!e || w[3] != e->name) throw bad("unknown event name " + quote_input(w[3]));
            watch.event = e->id;
            m.watches.push_back(watch);
            continue;
        }
        if (w[0][0] != '/') {
            throw bad(quote_input(w[0]) + " is neither protocol, clock, on_hidden nor a property node (/...)");
        }
        if (!have_protocol) throw bad("a mapping before the protocol line");
        if (w.size() < 2) throw bad("expected: NODE TOKEN [STEP...]");
        MapLine ml;
        ml.line = tl.number;
        ml.node = w[0];
        ml.field = m.protocol.field_of(ml.node);
        if (ml.field < 0) throw bad(quote_input(ml.node) + " is not sent by " + escape_input(m.protocol.path, 200));
        ml.token_name = w[1];
        // By name only: a mapping file says what it means.
        const Quantity* q = find_quantity(w[1]);
        if (!q || w[1] != q->name) throw bad("unknown token name " + quote_input(w[1]) + " (" + token_names() + ")");
        ml.token = q->token;
        for (size_t i = 2; i < w.size(); ++i) {
            const std::string& k = w[i];
            // Reads the word after the current one and moves i onto it. Each step must leave i on
            // its own last word, because the loop then moves on to the next step's name.
            auto arg = [&](const char* what) -> double {
                double v;
                if (i + 1 >= w.size() || !number(w[i + 1], v)) throw bad(k + " needs " + what);
                ++i;
                return v;
            };
            MapStep s{};
            if (k == "add") {
                // A mark on the whole line, not a step, so nothing is pushed; this is why it may
                // stand anywhere among the steps.
                ml.add = true;
                continue;
            } else if (k == "within") {
                s.kind = MapStep::within;
                s.a = arg("a low and a high number");
                s.b = arg("a low and a high number");
                // Equal ends are allowed: within 5 5 takes exactly 5.
                if (!(s.a <= s.b)) throw bad("within: the low end above the high end");
            } else if (k == "convert") {
                if (i + 2 >= w.size()) throw bad("convert needs two units (" + unit_names() + ")");
                const Unit* from = unit(w[i + 1]);
                const Unit* to = unit(w[i + 2]);
                if (!from || !to) throw bad("unknown unit " + quote_input(w[!from ? i + 1 : i + 2]) + " (" + unit_names() + ")");
                if (std::string(from->kind) != to->kind) {
                    throw bad("cannot convert " + quote_input(w[i + 1]) + " (" + from->kind + ") to " + quote_input(w[i + 2]) + " (" + to->kind + ")");
                }
                i += 2;
                s.kind = MapStep::convert;  // x * f + o: through the base unit
                // From degF to degC the factor is 5/9 and the offset (255.372 - 273.15) / 1 =
                // -17.778, so 212 becomes 117.778 - 17.778 = 100.
                s.a = from->factor / to->factor;
                s.b = (from->offset - to->offset) / to->factor;
            } else if (k == "scale" || k == "offset" || k == "equals") {
                s.kind = k == "scale" ? MapStep::scale : k == "offset" ? MapStep::offset : MapStep::equals;
                s.a = arg("a number");
            } else if (k == "when") {
                if (i + 2 >= w.size()) throw bad("when needs a node and a number");
                s.kind = MapStep::when;
                s.field = m.protocol.field_of(w[i + 1]);
                if (s.field < 0) throw bad("when: " + w[i + 1] + " is not sent by " + m.protocol.path);
                // Moves onto the node, so that arg reads the number behind it.
                ++i;
                s.a = arg("a node and a number");
            } else if (k == "table") {
                s.kind = MapStep::table;
                // Points run on while the next word has a colon; the first word without one is
                // taken as the next step's name.
                while (i + 1 < w.size() && w[i + 1].find(':') != std::string::npos) {
                    const std::string& p = w[++i];
                    const size_t colon = p.find(':');
                    double x, y;
                    if (!number(p.substr(0, colon), x) || !number(p.substr(colon + 1), y)) {
                        throw bad("malformed table point " + quote_input(p) + " (expected X:Y)");
                    }
                    // A strict rise keeps the divisor in map_value's interpolation above zero and
                    // lets its search go upward.
                    if (!s.points.empty() && x <= s.points.back().first) throw bad("table: X must rise, " + quote_input(p));
                    s.points.push_back({x, y});
                }
                if (s.points.size() < 2) throw bad("table needs two points or more");
            } else {
                throw bad("unknown step " + quote_input(k) + " (within, convert, scale, offset, table, equals, when, add)");
            }
            ml.steps.push_back(std::move(s));
        }
        // The first line of a token must set it and each later one must say add, so a token mapped
        // twice by mistake is caught. Tested after the steps, since add may be the last word.
        bool earlier = false;
        for (const MapLine& o : m.lines) earlier = earlier || o.token == ml.token;
        if (earlier && !ml.add) throw bad(ml.token_name + " set by an earlier line: add it, or drop one");
        if (!earlier && ml.add) throw bad("add: no earlier line sets " + ml.token_name);
        m.lines.push_back(std::move(ml));
    }
    if (!have_protocol) throw fault_at(1, "no protocol line");
    if (clock_node.empty()) throw fault_at(1, "no clock line: packets from a stopped simulation could not be told");
    m.clock_field = m.protocol.field_of(clock_node);
    if (m.clock_field < 0) throw fault_at(clock_line, quote_input(clock_node) + " is not sent by " + escape_input(m.protocol.path, 200));
    if (m.lines.empty()) throw fault_at(1, "no mapping lines");
    return m;
}

FeedMapping read_feed_mapping(const std::string& path)
{
    return parse_feed_mapping(path, read_input_file(path, "mapping file", max_mapping_file), nullptr);
}

bool map_value(const MapLine& line, double v, double& result, std::string& why)
{
    // The steps change the local copy v, each working on what the step before left; result is
    // written only on success.
    for (const MapStep& s : line.steps) {
        switch (s.kind) {
        case MapStep::within:
            // Put as a negation so that a nan left by earlier steps is refused too.
            if (!(v >= s.a && v <= s.b)) {
                why = printed("%g outside %g to %g", v, s.a, s.b);
                return false;
            }
            break;
        case MapStep::convert: v = v * s.a + s.b; break;
        case MapStep::scale: v *= s.a; break;
        case MapStep::offset: v += s.a; break;
        // An exact comparison, with no tolerance: 0.999 does not equal 1.
        case MapStep::equals: v = v == s.a ? 1.0 : 0.0; break;
        case MapStep::when: break;
        case MapStep::table: {
            const auto& p = s.points;
            // The ends are handled first, so the search below always finds a point at or above v
            // before the list runs out.
            if (v <= p.front().first) {
                v = p.front().second;
            } else if (v >= p.back().first) {
                v = p.back().second;
            } else {
                size_t k = 1;
                while (p[k].first < v) ++k;
                // With points 0:0, 10:100 and 20:120, a value of 15 stops at k = 2, f is 0.5 and
                // the result is 100 + 0.5 * 20 = 110.
                const double f = (v - p[k - 1].first) / (p[k].first - p[k - 1].first);
                v = p[k - 1].second + f * (p[k].second - p[k - 1].second);
            }
            break;
        }
        }
    }
    // Steps can overflow even from a finite field, for example a large scale; such a result must
    // not reach a token.
    if (!std::isfinite(v)) {
        why = "not a finite number after its steps";
        return false;
    }
    result = v;
    return true;
}
