// The feed from outside in: protocol and mapping files refused with their
// line, packets taken apart field by field, the real UDP path (a wrong
// source dropped, a standing clock ignored, values held, a restarted
// source waited for, the status and its threshold), key events on to
// FlightGear's input block (two panels' presses each once), recordings,
// and recorded FlightGear flights replayed into the example panel.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "commands/commands.h"
#include "base/error.h"
#include "feed/event_link.h"
#include "feed/feed.h"
#include "feed/feed_mapping.h"
#include "feed/feed_packet.h"
#include "feed/feed_recording.h"
#include "module_harness.h"
#include "panel/panel.h"
#include "panel/vocabulary.h"
#include "base/printed.h"
#include "feed/replayer.h"
#include "feed/udp_socket.h"

namespace {

const std::string source_dir = SOURCE_DIR;
const std::string modules = MODULE_DIR;

std::string out_path(const std::string& name)
{
    std::filesystem::create_directories(TEST_OUTPUT_DIR);
    return std::string(TEST_OUTPUT_DIR) + "/" + name;
}

// Five fields and a constant chunk: the clock, airspeed, a mode and two
// lamps that add up to one token.
const char* protocol_text = R"(<?xml version="1.0"?>
<PropertyList>
  <generic>
    <output>
      <line_separator>newline</line_separator>
      <var_separator>,</var_separator>
      <!-- <chunk><node>/commented/out</node></chunk> -->
      <chunk><node>/t</node><type>float</type></chunk>
      <chunk><node>/ias</node><type>float</type></chunk>
      <chunk><node>/mode</node><type>int</type></chunk>
      <chunk><node>/up</node><type>bool</type></chunk>
      <chunk><node>/dn</node><type>bool</type></chunk>
      <chunk><format>end</format></chunk>
    </output>
    <input>
      <var_separator>;</var_separator>
      <line_separator>newline</line_separator>
      <chunk><node>/panel-bridge/sender</node></chunk>
      <chunk><node>/panel-bridge/event</node></chunk>
      <chunk><node>/panel-bridge/serial</node></chunk>
    </input>
  </generic>
</PropertyList>
)";

const char* mapping_text = R"(
clock /t
/ias  airspeed_kt  within 0 400
/mode ap_heading_mode within 0 5 equals 2
/up   pitch_trim within 0 1
/dn   pitch_trim within 0 1 scale -1 add
)";

GenericProtocol fixture_protocol()
{
    return parse_generic_protocol("fx.xml", protocol_text);
}

FeedMapping fixture_mapping(const std::string& text = mapping_text)
{
    const GenericProtocol p = fixture_protocol();
    return parse_feed_mapping("fx.map", text, &p);
}

std::string refusal(const std::function<void()>& f)
{
    try {
        f();
    } catch (const HostError& e) {
        return e.what();
    }
    return "";
}

TEST(FeedFiles, ProtocolFieldsInOrderWithoutComments)
{
    const GenericProtocol p = fixture_protocol();
    ASSERT_EQ(p.fields.size(), 6u);
    EXPECT_EQ(p.fields[0].node, "/t");
    EXPECT_EQ(p.fields[0].line, 8);
    EXPECT_EQ(p.fields[5].node, "");
    EXPECT_EQ(p.var_separator, ",");
    EXPECT_EQ(p.line_separator, "\n");
    ASSERT_EQ(p.input.fields.size(), 3u);
    EXPECT_EQ(p.input.var_separator, ";");
}

TEST(FeedFiles, FaultsNameFileAndLine)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case protocol_cases[] = {
        {"<PropertyList/>", "p.xml:1: no <output> block"},
        {"<output>\n<binary_mode>true</binary_mode><var_separator>,</var_separator><chunk><node>/a</node></chunk></output>",
         "p.xml:1: a binary output block"},
        {"<output><chunk><node>/a</node></chunk></output>", "p.xml:1: no <var_separator> in <output>"},
        {"<output><var_separator>,</var_separator>\n</output>", "p.xml:1: an <output> block without chunks"},
        {"<output><var_separator>,</var_separator>\n<chunk><node>/a</node></chunk>\n<chunk><node>/a</node></chunk></output>",
         "p.xml:3: node \"/a\" twice in <output>"},
    };
    for (const Case& c : protocol_cases) {
        EXPECT_EQ(refusal([&] { parse_generic_protocol("p.xml", c.text); }).rfind(c.error, 0), 0u)
            << c.text << "\n -> " << refusal([&] { parse_generic_protocol("p.xml", c.text); });
    }
    const Case mapping_cases[] = {
        {"/ias airspeed_kt", "fx.map:1: no clock line"},
        {"clock /nowhere\n/ias airspeed_kt", "fx.map:1: \"/nowhere\" is not sent by fx.xml"},
        {"clock /t\n/elsewhere airspeed_kt", "fx.map:2: \"/elsewhere\" is not sent by fx.xml"},
        {"clock /t\n/ias airspeed", "fx.map:2: unknown token name \"airspeed\""},
        {"clock /t\n/ias 61", "fx.map:2: unknown token name \"61\""},
        {"clock /t\n/ias airspeed_kt twice 2", "fx.map:2: unknown step \"twice\""},
        {"clock /t\n/ias airspeed_kt scale", "fx.map:2: scale needs a number"},
        {"clock /t\n/ias airspeed_kt scale nan", "fx.map:2: scale needs a number"},
        {"clock /t\n/ias airspeed_kt within 5 1", "fx.map:2: within: the low end above the high end"},
        {"clock /t\n/ias airspeed_kt convert kt furlongs", "fx.map:2: unknown unit \"furlongs\""},
        {"clock /t\n/ias airspeed_kt convert kt degC", "fx.map:2: cannot convert \"kt\" (speed) to \"degC\" (temperature)"},
        {"clock /t\n/ias airspeed_kt table 0:0 0:1", "fx.map:2: table: X must rise"},
        {"clock /t\n/ias airspeed_kt table 0:0", "fx.map:2: table needs two points"},
        {"clock /t\n/ias airspeed_kt table 0:0 1:x", "fx.map:2: malformed table point \"1:x\""},
        {"clock /t\n/ias airspeed_kt\n/up airspeed_kt", "fx.map:3: airspeed_kt set by an earlier line"},
        {"clock /t\n/up pitch_trim add", "fx.map:2: add: no earlier line sets pitch_trim"},
        {"clock /t\nspeed airspeed_kt", "fx.map:2: \"speed\" is neither protocol, clock, on_hidden nor a property node"},
        {"clock /t\n/ias airspeed_kt when /mode", "fx.map:2: when needs a node and a number"},
        {"clock /t\n/ias airspeed_kt when /elsewhere 1", "fx.map:2: when: /elsewhere is not sent by fx.xml"},
        {"clock /t\n/ias airspeed_kt when /mode x", "fx.map:2: when needs a node and a number"},
        {"clock /t\non_hidden bellhurst 5", "fx.map:2: expected: on_hidden MODULE ELEMENT EVENT"},
        {"clock /t\non_hidden bellhurst five dme_normal", "fx.map:2: on_hidden: \"five\" is not an element number"},
        {"clock /t\non_hidden bellhurst -1 dme_normal", "fx.map:2: on_hidden: \"-1\" is not an element number"},
        {"clock /t\non_hidden bellhurst 5 dme_norm", "fx.map:2: unknown event name \"dme_norm\""},
        {"clock /t\non_hidden bellhurst 5 65834", "fx.map:2: unknown event name \"65834\""},
        {"clock /t\nclock /ias\n/ias airspeed_kt", "fx.map:2: a second clock line"},
        {"clock /t", "fx.map:1: no mapping lines"},
    };
    for (const Case& c : mapping_cases) {
        const std::string got = refusal([&] { fixture_mapping(c.text); });
        EXPECT_EQ(got.rfind(c.error, 0), 0u) << c.text << "\n -> " << got;
    }
    EXPECT_EQ(refusal([] { read_feed_mapping(out_path("no-such.map")); }).find("cannot read the mapping file"),
              out_path("no-such.map").size() + 2);
    // Input with a NUL, an escape or a bell, or far too long, is quoted and
    // cut: the fault stays in the line, whole, after it.
    const std::string hostile[] = {std::string("clock /t\nsp\0eed airspeed_kt", 29), "clock /t\nsp\x1B[2J\a airspeed_kt",
                                   "clock /t\n" + std::string(5000, 'x') + " airspeed_kt"};
    for (const std::string& text : hostile) {
        const std::string got = refusal([&] { fixture_mapping(text); });
        EXPECT_EQ(got.rfind("fx.map:2: \"sp", 0) == 0 || got.rfind("fx.map:2: \"xxx", 0) == 0, true) << got;
        EXPECT_NE(got.find(" is neither protocol, clock, "), std::string::npos) << got;
        EXPECT_LT(got.size(), 200u) << got;
        for (char c : got) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << got;
    }
}

TEST(FeedFiles, ValueSteps)
{
    struct Case {
        const char* steps;
        double in;
        bool ok;
        double out;
    };
    const Case cases[] = {
        {"convert degF degC", 212, true, 100},
        {"convert degF degC", -40, true, -40},
        {"convert kt km/h", 100, true, 185.2},
        {"convert psi kPa", 1, true, 6.894757},
        {"convert lb/h kg/h", 100, true, 45.359237},
        // And back: factor and offset each taken the other way.
        {"convert degC degF", 100, true, 212},
        {"convert degC degF", -40, true, -40},
        {"convert K degF", 0, true, -459.67},
        {"convert km/h kt", 185.2, true, 100},
        {"convert kPa psi", 6.894757293, true, 1},
        {"convert kg/h lb/h", 45.359237, true, 100},
        {"convert inHg hPa", 29.92, true, 1013.2075888},
        {"scale 2 offset 1", 3, true, 7},
        {"offset 1 scale 2", 3, true, 8},
        {"table 0:0 10:100 20:400", 5, true, 50},
        {"table 0:0 10:100 20:400", 15, true, 250},
        {"table 0:0 10:100 20:400", -3, true, 0},
        {"table 0:0 10:100 20:400", 25, true, 400},
        {"table 0:0 10:100 20:400", 0, true, 0},      // at each point exactly
        {"table 0:0 10:100 20:400", 10, true, 100},
        {"table 0:0 10:100 20:400", 20, true, 400},
        {"table 0:0 10:100 20:400", 19.9, true, 397},
        {"table 0:0 10:100 20:400", 20.5, true, 400},  // just past its last point
        {"table 5:50 10:0", 4.9, true, 50},          // falling, below its first point
        {"table 5:50 10:0", 1e300, true, 0},         // far above its last
        {"within 0 1", 0, true, 0},
        {"within 0 1", -0.0001, false, 0},
        {"equals 2", 2, true, 1},
        {"equals 2", 3, true, 0},
        {"within 0 1", 1, true, 1},
        {"within 0 1", 1.0001, false, 0},
        {"within 0 1 scale 100", -0.5, false, 0},
        {"scale 100 within 0 1", 0.5, false, 0},  // a step checks the value where it stands
        {"scale 1e308 scale 10", 1, false, 0},    // no infinity reaches a token
    };
    for (const Case& c : cases) {
        const FeedMapping m = fixture_mapping(std::string("clock /t\n/ias airspeed_kt ") + c.steps);
        double out = 0;
        std::string why;
        EXPECT_EQ(map_value(m.lines[0], c.in, out, why), c.ok) << c.steps << " on " << c.in;
        if (c.ok) EXPECT_NEAR(out, c.out, 1e-6) << c.steps << " on " << c.in;
        if (!c.ok) EXPECT_FALSE(why.empty());
    }
}

// Tokens of the fixture mapping.
constexpr uint32_t airspeed = 61, heading = 0x6A, trim = 0x78;

TEST(FeedPackets, FieldsTakenApart)
{
    const FeedMapping m = fixture_mapping();
    struct Case {
        const char* packet;
        bool ok;
        std::map<uint32_t, double> values;
        int unparsable, out_of_range;
    };
    const Case cases[] = {
        {"1.5,101.25,2,0,1,end\n", true, {{airspeed, 101.25}, {heading, 1}, {trim, -1}}, 0, 0},
        {"1.5,101.25,3,1,0,end", true, {{airspeed, 101.25}, {heading, 0}, {trim, 1}}, 0, 0},  // no newline
        {"1.5,101.25,3,1,0,end\r\n", true, {{airspeed, 101.25}, {heading, 0}, {trim, 1}}, 0, 0},
        {"1.5, 99 ,2,1,1,end\n", true, {{airspeed, 99}, {heading, 1}, {trim, 0}}, 0, 0},
        // a field that is not a number leaves its token alone, and only it
        {"1.5,12x,2,0,0,end\n", true, {{heading, 1}, {trim, 0}}, 1, 0},
        {"1.5,,2,0,0,end\n", true, {{heading, 1}, {trim, 0}}, 1, 0},
        {"1.5,nan,2,0,0,end\n", true, {{heading, 1}, {trim, 0}}, 1, 0},
        {"1.5,inf,2,0,0,end\n", true, {{heading, 1}, {trim, 0}}, 1, 0},
        {"1.5,0x40,2,0,0,end\n", true, {{heading, 1}, {trim, 0}}, 1, 0},
        {"1.5,1e999,2,0,0,end\n", true, {{heading, 1}, {trim, 0}}, 1, 0},
        // out of range: the same
        {"1.5,612,2,0,0,end\n", true, {{heading, 1}, {trim, 0}}, 0, 1},
        {"1.5,-3,9,0,0,end\n", true, {{trim, 0}}, 0, 2},
        // one bad part of a sum keeps the whole token
        {"1.5,100,2,1,7,end\n", true, {{airspeed, 100}, {heading, 1}}, 0, 1},
        {"1.5,100,2,?,0,end\n", true, {{airspeed, 100}, {heading, 1}}, 1, 0},
        // the packet as a whole
        {"1.5,100,2,1,0\n", false, {}, 0, 0},
        {"1.5,100,2,1,0,end,extra\n", false, {}, 0, 0},
        {"", false, {}, 0, 0},
        {"now,100,2,1,0,end\n", false, {}, 0, 0},
    };
    for (const Case& c : cases) {
        const DecodedPacket p = decode_packet(m, c.packet);
        EXPECT_EQ(p.ok, c.ok) << c.packet << ": " << p.fault;
        if (!c.ok) {
            EXPECT_FALSE(p.fault.empty());
            continue;
        }
        EXPECT_DOUBLE_EQ(p.clock, 1.5);
        std::map<uint32_t, double> got(p.values.begin(), p.values.end());
        EXPECT_EQ(got, c.values) << c.packet;
        int unparsable = 0, range = 0;
        for (const BadField& b : p.bad) (b.fault == FieldFault::unparsable ? unparsable : range)++;
        EXPECT_EQ(unparsable, c.unparsable) << c.packet;
        EXPECT_EQ(range, c.out_of_range) << c.packet;
    }
    // A NUL inside a field is not a number's end.
    const DecodedPacket nul = decode_packet(m, std::string_view("1.5,10\0" "0,2,0,0,end\n", 19));
    EXPECT_TRUE(nul.ok);
    ASSERT_EQ(nul.bad.size(), 1u);
    EXPECT_EQ(nul.bad[0].fault, FieldFault::unparsable);
    // Bytes of every value, none of which may crash or set anything out of range.
    for (int b = 0; b < 256; ++b) {
        std::string packet = "1.5,";
        packet += char(b);
        packet += ",2,0,0,end\n";
        const DecodedPacket p = decode_packet(m, packet);
        for (auto [token, v] : p.values) {
            if (token == airspeed) EXPECT_TRUE(v >= 0 && v <= 9) << b;
        }
    }
}

// The c172p's autopilot lamps: a mode only armed (the KAP140 still flies
// the heading or wings level) leaves its lamp dark until captured.
TEST(FeedPackets, ArmedModesLeaveTheirLampsDark)
{
    const FeedMapping m = read_feed_mapping(source_dir + "/feeds/c172p.map");
    const std::vector<std::string> nodes = field_nodes(m.protocol);
    auto packet = [&](const std::map<std::string, std::string>& set) {
        std::string text;
        for (const std::string& n : nodes) {
            const auto it = set.find(n);
            text += (text.empty() ? "" : ",") + (it != set.end() ? it->second : std::string("0"));
        }
        return text + "\n";
    };
    const std::string roll = "/autopilot/KAP140/locks/roll-mode", arm = "/autopilot/KAP140/locks/roll-arm";
    struct Case {
        const char* roll;
        const char* arm;
        std::map<std::string, double> lamps;  // the lamps' tokens as set; one missing: held
    };
    const Case cases[] = {
        {"2", "0", {{"ap_heading_mode", 1}, {"ap_nav_mode", 0}}},
        {"3", "1", {{"ap_heading_mode", 0}, {"ap_nav_mode", 0}}},  // NAV armed
        {"3", "0", {{"ap_nav_mode", 1}}},                          // captured
        {"4", "3", {{"ap_reverse_mode", 0}}},
        {"4", "0", {{"ap_reverse_mode", 1}}},
        {"5", "2", {{"ap_approach_mode", 0}, {"ap_nav_mode", 0}}},
        {"5", "0", {{"ap_approach_mode", 1}}},
        {"1", "1", {{"ap_attitude_mode", 1}, {"ap_nav_mode", 0}}},
        {"3", "x", {{"ap_heading_mode", 0}}},  // an unreadable arm: the lamps it decides hold
    };
    for (const Case& c : cases) {
        const DecodedPacket p = decode_packet(m, packet({{roll, c.roll}, {arm, c.arm}, {"/sim/time/elapsed-sec", "1"}}));
        ASSERT_TRUE(p.ok) << p.fault;
        std::map<uint32_t, double> got(p.values.begin(), p.values.end());
        for (const auto& [name, value] : c.lamps) {
            const uint32_t token = find_quantity(name)->token;
            ASSERT_TRUE(got.count(token)) << name << " at roll " << c.roll << " arm " << c.arm;
            EXPECT_EQ(got[token], value) << name << " at roll " << c.roll << " arm " << c.arm;
        }
        if (std::string(c.arm) == "x") {
            for (const char* held : {"ap_nav_mode", "ap_reverse_mode", "ap_approach_mode"}) {
                EXPECT_EQ(got.count(find_quantity(held)->token), 0u) << held;
            }
            EXPECT_EQ(p.bad.size(), 3u);
        }
    }
}

// A feed on a free port, and a sender on 127.0.0.1 (or elsewhere).
struct Wire {
    Feed feed{fixture_mapping(), 0};
    UdpSocket sender;
    Variables variables;
    std::vector<std::string> warnings;
    double now = 0;

    Wire() { feed.on_warning = [this](const std::string& w) { warnings.push_back(w); }; }

    // Sends and polls until the feed has received it (Wine may hand a
    // datagram over a moment later).
    void send(const std::string& packet, UdpSocket* from = nullptr)
    {
        const FeedCounts before = feed.counts();
        (from ? *from : sender).send_to(packet, feed.port());
        for (int i = 0; i < 500; ++i) {
            feed.poll(now, variables);
            const FeedCounts& c = feed.counts();
            if (c.received != before.received || c.wrong_source != before.wrong_source) return;
            Sleep(2);
        }
        ADD_FAILURE() << "never arrived: " << packet;
    }
};

TEST(FeedWire, StandingClockIgnoredValuesHeldStatusFollows)
{
    Wire w;
    EXPECT_EQ(w.feed.status(0), FeedStatus::waiting);
    // Before the simulation runs its values stand still: nothing set.
    w.send("7.25,0,0,0,0,end\n");
    w.variables.set(airspeed, -1);
    w.send("7.25,55,2,0,0,end\n");
    EXPECT_EQ(w.variables.get(airspeed), -1);
    EXPECT_EQ(w.feed.status(w.now), FeedStatus::waiting);
    EXPECT_EQ(w.feed.clock(), 0.0) << "the clock of what was applied, and nothing was";
    EXPECT_EQ(w.feed.counts().not_running, 2);
    // It runs.
    w.now = 1.0;
    w.send("7.30,101,2,0,0,end\n");
    EXPECT_EQ(w.variables.get(airspeed), 101);
    EXPECT_EQ(w.variables.get(heading), 1);
    EXPECT_EQ(w.feed.status(w.now), FeedStatus::live);
    EXPECT_DOUBLE_EQ(w.feed.clock(), 7.30);
    // A bad field holds its token, is counted each time and said once.
    w.now = 1.1;
    w.send("7.35,10#,3,0,0,end\n");
    w.send("7.40,10#,3,0,0,end\n");
    w.send("7.45,999,3,0,0,end\n");
    EXPECT_EQ(w.variables.get(airspeed), 101);
    EXPECT_EQ(w.variables.get(heading), 0);
    EXPECT_EQ(w.feed.counts().unparsable, 2);
    EXPECT_EQ(w.feed.counts().out_of_range, 1);
    ASSERT_EQ(w.warnings.size(), 2u);
    EXPECT_NE(w.warnings[0].find("fx.map:3: /ias: \"10#\" is not a number; airspeed_kt keeps its value"), std::string::npos)
        << w.warnings[0];
    EXPECT_NE(w.warnings[1].find("999 outside 0 to 400"), std::string::npos) << w.warnings[1];
    // A broken packet changes nothing, is said once.
    w.send("7.50,120,2\n");
    w.send("garbage\n");
    EXPECT_EQ(w.variables.get(airspeed), 101);
    EXPECT_EQ(w.feed.counts().malformed, 2);
    EXPECT_EQ(w.warnings.size(), 3u);
    // Paused: the clock stands, the values it sends are not taken.
    w.send("7.50,130,2,0,0,end\n");
    w.send("7.50,140,2,0,0,end\n");
    EXPECT_EQ(w.variables.get(airspeed), 130);
    // Nothing more: live for half a second, then stopped, the values held.
    EXPECT_EQ(w.feed.status(1.1 + Feed::stop_after_least), FeedStatus::live);
    EXPECT_EQ(w.feed.status(1.1 + Feed::stop_after_least + 0.01), FeedStatus::stopped);
    w.feed.poll(5.0, w.variables);
    EXPECT_EQ(w.variables.get(airspeed), 130);
    EXPECT_EQ(w.feed.status(5.0), FeedStatus::stopped);
    w.now = 5.0;
    w.send("8.00,131,2,0,0,end\n");
    EXPECT_EQ(w.feed.status(5.0), FeedStatus::live);
}

TEST(FeedWire, OnlyLoopbackOneSourceTaken)
{
    Wire w;
    w.send("1,0,0,0,0,end\n");
    w.send("2,90,0,0,0,end\n");
    ASSERT_EQ(w.variables.get(airspeed), 90);
    // Another address of the loopback network is not 127.0.0.1. (Wine
    // sends from 127.0.0.1 whatever a socket is bound to, so the sender's
    // address is handed over as the socket would give it; tools/fly_check.py
    // sends from 127.0.0.2 for real.)
    w.feed.receive("3,250,2,0,0,end\n", 0x7F000002, 40000, w.now, w.variables);
    w.feed.receive("4,260,2,0,0,end\n", 0x0A000001, 40001, w.now, w.variables);
    EXPECT_EQ(w.variables.get(airspeed), 90);
    EXPECT_EQ(w.feed.counts().wrong_source, 2);
    EXPECT_EQ(w.feed.counts().received, 2);
    ASSERT_EQ(w.warnings.size(), 1u);
    EXPECT_NE(w.warnings[0].find("a packet from 127.0.0.2:40000 dropped"), std::string::npos) << w.warnings[0];
    // No socket of the host listens, or sends, anywhere but loopback.
    EXPECT_NE(refusal([] { UdpSocket s(0, 0xC0A80001); }).find("192.168.0.1 is not a loopback address"),
              std::string::npos);
    EXPECT_NE(refusal([] { UdpSocket s(0, 0); }).find("0.0.0.0 is not a loopback address"), std::string::npos);
}

// A simulator started afresh: its clock starts again (a replay of it comes
// from the same port) or it sends from a port of its own; either way its
// first, frozen packets set nothing, as at the very first start.
TEST(FeedWire, RestartIsANewSourceWaitedFor)
{
    Wire w;
    w.send("10.00,0,0,0,0,end\n");
    w.now = 1.0;
    w.send("10.05,100,2,0,0,end\n");
    ASSERT_EQ(w.variables.get(airspeed), 100);
    ASSERT_EQ(w.feed.status(w.now), FeedStatus::live);
    // The clock goes back: frozen values of a start, not a clock that moved.
    w.now = 1.2;
    w.send("0.00,0,0,0,0,end\n");
    w.send("0.00,0,0,0,0,end\n");
    EXPECT_EQ(w.variables.get(airspeed), 100);
    EXPECT_EQ(w.variables.get(heading), 1);
    EXPECT_EQ(w.feed.status(w.now), FeedStatus::waiting);
    EXPECT_EQ(w.feed.counts().new_sources, 1);
    EXPECT_EQ(w.feed.counts().not_running, 3);
    EXPECT_EQ(w.feed.new_source_reason(), "its clock went back from 10.050 to 0.000 s");
    // While it loads its clock ticks by whole seconds, the values those of
    // a standing start: not yet a clock that moves with its packets.
    w.send("1.00,0,0,0,0,end\n");
    w.send("2.00,0,0,0,0,end\n");
    w.send("2.93,0,0,0,0,end\n");
    w.send("2.98,0,0,0,0,end\n");
    w.send("3.03,0,0,0,0,end\n");
    EXPECT_EQ(w.variables.get(airspeed), 100);
    EXPECT_EQ(w.feed.status(w.now), FeedStatus::waiting);
    // Three steps in a row: it runs.
    w.send("3.08,90,0,0,0,end\n");
    EXPECT_EQ(w.variables.get(airspeed), 90);
    EXPECT_EQ(w.feed.status(w.now), FeedStatus::live);
    EXPECT_EQ(w.feed.counts().not_running, 8);
    // Once it runs, a pause and the clock going on are as ever.
    w.send("3.08,91,0,0,0,end\n");
    w.send("3.13,92,0,0,0,end\n");
    EXPECT_EQ(w.variables.get(airspeed), 92);
    // Another port, its clock ahead but frozen: waited for as well.
    UdpSocket other;
    w.now = 2.0;
    w.send("500.00,0,0,0,0,end\n", &other);
    w.send("500.00,0,0,0,0,end\n", &other);
    EXPECT_EQ(w.variables.get(airspeed), 92);
    EXPECT_EQ(w.feed.status(w.now), FeedStatus::waiting);
    EXPECT_EQ(w.feed.counts().new_sources, 2);
    EXPECT_NE(w.feed.new_source_reason().find(printed("packets from port %d, not %d", other.port(), w.sender.port())),
              std::string::npos)
        << w.feed.new_source_reason();
    w.send("500.05,80,0,0,0,end\n", &other);
    w.send("500.10,81,0,0,0,end\n", &other);
    EXPECT_EQ(w.variables.get(airspeed), 92);
    w.send("500.15,82,0,0,0,end\n", &other);
    EXPECT_EQ(w.variables.get(airspeed), 82);
    EXPECT_EQ(w.feed.counts().applied, 4);
}

// The stopped threshold follows the source: half a second for one that
// sends 20 a second, more for a slow one or one that stalls now and then,
// and back once its stalls lie a minute behind.
TEST(FeedWire, StoppedThresholdFollowsTheSource)
{
    Wire w;
    double clock = 1.0;
    auto packets = [&](double from, double every, int n) {
        for (int i = 0; i < n; ++i) {
            clock += every;
            w.now = from + i * every;
            w.feed.receive(printed("%.3f,100,0,0,0,end\n", clock), loopback_address, 5000, w.now, w.variables);
        }
        return w.now;
    };
    w.feed.receive("1.000,100,0,0,0,end\n", loopback_address, 5000, 0, w.variables);
    double last = packets(0.0, 0.05, 100);
    EXPECT_DOUBLE_EQ(w.feed.stop_after(), Feed::stop_after_least);
    EXPECT_EQ(w.feed.status(last + 0.51), FeedStatus::stopped);
    // One stall of 0.7 s: stopped once, then twice its length allowed.
    last = packets(last + 0.7, 0.05, 20);
    EXPECT_NEAR(w.feed.stop_after(), 1.4, 1e-9);
    EXPECT_EQ(w.feed.status(last + 1.3), FeedStatus::live);
    EXPECT_EQ(w.feed.status(last + 1.5), FeedStatus::stopped);
    // A minute of 20 a second later the stall is forgotten.
    last = packets(last + 0.05, 0.05, 1300);
    EXPECT_DOUBLE_EQ(w.feed.stop_after(), Feed::stop_after_least);
    // Five a second: four gaps.
    last = packets(last + 0.2, 0.2, 400);
    EXPECT_NEAR(w.feed.stop_after(), 0.8, 1e-6);
    EXPECT_EQ(w.feed.status(last + 0.75), FeedStatus::live);
    EXPECT_EQ(w.feed.status(last + 0.85), FeedStatus::stopped);
    // A long stall is allowed no more than the most.
    packets(last + 30.0, 0.05, 2);
    EXPECT_DOUBLE_EQ(w.feed.stop_after(), Feed::stop_after_most);
    // A new source starts from the least again.
    w.feed.receive("0.000,100,0,0,0,end\n", loopback_address, 5000, w.now, w.variables);
    EXPECT_DOUBLE_EQ(w.feed.stop_after(), Feed::stop_after_least);
}

// A key event's datagram as the bridge reads it: sender;event;serial.
struct BridgeDatagram {
    unsigned long sender = 0, event = 0, serial = 0;
};

BridgeDatagram read_datagram(const std::string& d)
{
    BridgeDatagram b;
    const size_t one = d.find(';'), two = d.find(';', one + 1);
    if (one == std::string::npos || two == std::string::npos) return b;
    b.sender = std::stoul(d.substr(0, one));
    b.event = std::stoul(d.substr(one + 1, two - one - 1));
    b.serial = std::stoul(d.substr(two + 1));
    return b;
}

// Every datagram waiting at a socket, in order.
std::vector<std::string> datagrams(UdpSocket& at, size_t at_least)
{
    std::vector<std::string> out;
    std::string data;
    uint32_t from;
    int port;
    for (int i = 0; i < 500 && out.size() < at_least; ++i) {
        while (at.receive(data, from, port)) out.push_back(data);
        if (out.size() < at_least) Sleep(2);
    }
    Sleep(20);
    while (at.receive(data, from, port)) out.push_back(data);
    return out;
}

TEST(FeedWire, KeyEventsToTheInputBlock)
{
    const GenericProtocol p = fixture_protocol();
    UdpSocket simulator;
    EventLink link(p, simulator.port());
    EXPECT_EQ(link.packet(0x10106, 41), std::to_string(link.sender()) + ";65798;41\n");
    auto take = [&] {
        const std::vector<std::string> got = datagrams(simulator, 1);
        return got.size() == 1 ? got[0] : "got " + std::to_string(got.size());
    };
    link.send({0x10106, 0}, 10.0);
    const BridgeDatagram first = read_datagram(take());
    link.send({0x1012F, 0}, 10.1);
    const std::string second = take();
    EXPECT_EQ(first.sender, unsigned(link.sender()));
    EXPECT_EQ(first.event, 0x10106u);
    EXPECT_EQ(read_datagram(second).event, 0x1012Fu);
    EXPECT_EQ(read_datagram(second).serial, first.serial + 1);
    // The last one again after half a second, not before, and the same.
    link.poll(10.5);
    EXPECT_TRUE(datagrams(simulator, 0).empty());
    link.poll(10.61);
    EXPECT_EQ(take(), second);
    // Four times, then no more: a FlightGear started afresh would take it again.
    for (int i = 2; i <= 4; ++i) {
        link.poll(10.6 + 0.51 * i);
        EXPECT_EQ(take(), second) << i;
    }
    link.poll(20.0);
    EXPECT_TRUE(datagrams(simulator, 0).empty());

    const std::string text(protocol_text);
    const size_t input = text.find("<input>"), input_end = text.find("</input>") + 8;
    struct Case {
        const char* input;
    };
    const Case cases[] = {
        {""},
        {"<input><var_separator>;</var_separator><chunk><node>/panel-bridge/event</node></chunk>"
         "<chunk><node>/panel-bridge/serial</node></chunk></input>"},
        {"<input><var_separator>;</var_separator><chunk><node>/panel-bridge/event</node></chunk>"
         "<chunk><node>/panel-bridge/serial</node></chunk><chunk><node>/panel-bridge/sender</node></chunk></input>"},
        {"<input><var_separator>;</var_separator><chunk><node>/panel-bridge/event</node></chunk>"
         "<chunk><node>/panel-bridge/sender</node></chunk><chunk><node>/panel-bridge/other</node></chunk>"
         "<chunk><node>/panel-bridge/serial</node></chunk></input>"},
    };
    for (const Case& c : cases) {
        const std::string changed = std::string(text).replace(input, input_end - input, c.input);
        EXPECT_NE(refusal([&] { EventLink l(parse_generic_protocol("p.xml", changed), 1); })
                      .find("p.xml: the <input> block must send /panel-bridge/event, /panel-bridge/sender and "
                            "/panel-bridge/serial (the serial last), nothing else"),
                  std::string::npos)
            << c.input;
    }
}

// Two panels on one FlightGear input, their clicks interleaved and every
// datagram sent again: what reaches the bridge, taken by its rule (a press
// is a serial new for its sender), is each press exactly once.
TEST(FeedWire, TwoPanelsEachPressOnce)
{
    const GenericProtocol p = fixture_protocol();
    UdpSocket simulator;
    EventLink a(p, simulator.port()), b(p, simulator.port());
    ASSERT_NE(a.sender(), b.sender());
    const uint32_t yaw_damper = 0x10101, nav_gps = 0x10347;
    std::map<std::pair<unsigned long, unsigned long>, int> pressed;  // (sender, event): presses
    std::map<unsigned long, unsigned long> last_serial;
    size_t received = 0;
    auto bridge = [&] {
        for (const std::string& d : datagrams(simulator, 1)) {
            ++received;
            const BridgeDatagram g = read_datagram(d);
            auto it = last_serial.find(g.sender);
            if (it != last_serial.end() && it->second == g.serial) continue;
            last_serial[g.sender] = g.serial;
            ++pressed[{g.sender, g.event}];
        }
    };
    double now = 0;
    for (int round = 0; round < 3; ++round) {
        a.send({yaw_damper, 0}, now);
        bridge();
        b.send({yaw_damper, 0}, now += 0.1);
        bridge();
        b.send({nav_gps, 0}, now += 0.1);
        bridge();
        // Each resends its last, turn about, four times.
        for (int i = 0; i < 4; ++i) {
            a.poll(now += 0.35);
            bridge();
            b.poll(now += 0.35);
            bridge();
        }
    }
    EXPECT_EQ(received, 3u * (3 + 8));
    const std::map<std::pair<unsigned long, unsigned long>, int> expected = {
        {{a.sender(), yaw_damper}, 3}, {{b.sender(), yaw_damper}, 3}, {{b.sender(), nav_gps}, 3}};
    EXPECT_EQ(pressed, expected);
}

TEST(FeedRecordings, WrittenAndReadBack)
{
    const GenericProtocol p = fixture_protocol();
    const std::string path = out_path("round.rec");
    {
        FeedRecorder r(path, p);
        r.write(100.0, "1,2,3,0,0,end\n");
        r.write(100.25, "odd\\packet\twith\rcontrols\n\n");
        ASSERT_TRUE(r.ok());
        std::string fault;
        ASSERT_TRUE(r.commit(fault)) << fault;
    }
    {
        // Never committed, as in a run that failed: nothing left behind.
        std::filesystem::remove(out_path("uncommitted.rec"));
        FeedRecorder r(out_path("uncommitted.rec"), p);
        r.write(100.0, "1,2,3,0,0,end\n");
    }
    EXPECT_FALSE(std::filesystem::exists(out_path("uncommitted.rec")));
    {
        // Full at its limit: the packets after it are not written, and what
        // was written reads back whole.
        FeedRecorder r(out_path("full.rec"), p, 400);
        int written = 0;
        while (written < 1000 && r.write(written * 0.05, "1,2,3,0,0,end\n")) ++written;
        EXPECT_TRUE(r.full());
        EXPECT_LT(written, 1000);
        EXPECT_FALSE(r.write(99.0, "1,2,3,0,0,end\n"));
        std::string fault;
        ASSERT_TRUE(r.commit(fault)) << fault;
        EXPECT_LE(std::filesystem::file_size(out_path("full.rec")), 400u);
        EXPECT_EQ(read_recording(out_path("full.rec")).packets.size(), size_t(written));
    }
    const Recording back = read_recording(path);
    EXPECT_EQ(back.fields, field_nodes(p));
    ASSERT_EQ(back.packets.size(), 2u);
    EXPECT_DOUBLE_EQ(back.packets[0].time, 0.0);
    EXPECT_EQ(back.packets[0].text, "1,2,3,0,0,end");
    EXPECT_DOUBLE_EQ(back.packets[1].time, 0.25);
    EXPECT_EQ(back.packets[1].text, "odd\\packet\twith\rcontrols\n");

    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"0.0 1,2\n", "bad.rec:1: a packet before the fields line"},
        {"fields /a\n0.5 x\n0.4 y\n", "bad.rec:3: time goes back"},
        {"fields /a\nsoon x\n", "bad.rec:2: expected: SECONDS PACKET"},
        {"fields /a\n-1 x\n", "bad.rec:2: expected: SECONDS PACKET"},
        {"fields /a\n0.1 a\\qb\n", "bad.rec:2: a backslash"},
        {"fields /a\nfields /b\n", "bad.rec:2: a second fields line"},
        {"# nothing\n", "bad.rec: not a feed recording"},
        {"fields /a\n", "bad.rec: a recording without packets"},
    };
    const std::string bad = out_path("bad.rec");
    for (const Case& c : cases) {
        std::ofstream(bad, std::ios::binary) << c.text;
        const std::string got = refusal([&] { read_recording(bad); });
        EXPECT_NE(got.find(std::string(c.error).substr(7)), std::string::npos) << c.text << " -> " << got;
    }
    // A recording of other fields is not replayed into this protocol.
    std::ofstream(bad, std::ios::binary) << "fields /t,/ias\n0 1,2\n";
    EXPECT_NE(refusal([&] { Replayer r(read_recording(bad), p, 1); }).find("recorded with other fields than fx.xml"),
              std::string::npos);
}

// The flight recorded by tools/fly-check.sh (panelhost run --record):
// about a minute of the c172p with the DME on NAV1, heading mode engaged
// from the panel at 20 s, flaps to 10 degrees at about 30 s.
const std::string flight = source_dir + "/tests/data/c172p_flight.rec";

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> out;
    std::string s = text;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    for (size_t at = 0;;) {
        const size_t comma = s.find(',', at);
        out.push_back(s.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) return out;
        at = comma + 1;
    }
}

int gauge_named(const Panel& panel, const std::string& name)
{
    for (size_t i = 0; i < panel.gauges().size(); ++i) {
        if (panel.gauges()[i].gauge->name() == name) return int(i);
    }
    return -1;
}

// Through the real UDP path into the example panel: each frame, what the
// gauges show against the packet the feed took last, read here on its own.
TEST(FeedReplay, RecordedFlightDrivesTheExamplePanel)
{
    std::unique_ptr<Panel> panel = Panel::load(source_dir + "/panels/turboprop.ini", modules);
    const FeedMapping mapping = read_feed_mapping(source_dir + "/feeds/c172p.map");
    Feed feed(mapping, 0);
    std::vector<std::string> warnings;
    feed.on_warning = [&](const std::string& w) { warnings.push_back(w); };
    Replayer replayer(read_recording(flight), mapping.protocol, feed.port());
    const Recording& rec = replayer.recording();
    auto column = [&](const std::string& node) {
        for (size_t i = 0; i < rec.fields.size(); ++i) {
            if (rec.fields[i] == node) return int(i);
        }
        ADD_FAILURE() << node << " not recorded";
        return 0;
    };
    const int ias = column("/instrumentation/airspeed-indicator/indicated-speed-kt");
    const int dme = column("/instrumentation/dme/indicated-distance-nm");
    const int flaps = column("/fdm/jsbsim/fcs/flap-pos-deg");
    const int roll = column("/autopilot/KAP140/locks/roll-mode");
    const int engaged = column("/autopilot/KAP140/locks/roll-axis");
    const int arm = column("/autopilot/KAP140/locks/roll-arm");

    const int airspeed_gauge = gauge_named(*panel, "fallowby");
    const int flaps_gauge = gauge_named(*panel, "greythorn");
    const int autopilot = gauge_named(*panel, "kestle");
    const int dme_gauge = gauge_named(*panel, "Velden DME 1");
    ASSERT_TRUE(airspeed_gauge >= 0 && flaps_gauge >= 0 && autopilot >= 0 && dme_gauge >= 0);
    const Gauge& asi = *panel->gauges()[airspeed_gauge].gauge;
    const Gauge& flap = *panel->gauges()[flaps_gauge].gauge;
    const Gauge& ap = *panel->gauges()[autopilot].gauge;
    const Gauge& dme_g = *panel->gauges()[dme_gauge].gauge;
    // Elements: the airspeed readout, the first flaps needle, the AP and HDG
    // lamps, the DME distance readout.
    constexpr int asi_text = 2, flap_needle = 2, ap_lamp = 1, hdg_lamp = 3, dme_text = 1;
    // The roll lamps: ATT, NAV, APR, REV and the roll mode each stands for,
    // lit only when the mode is engaged, not while it is armed.
    struct RollLamp {
        int element, mode;
    };
    constexpr RollLamp roll_lamps[] = {{2, 1}, {6, 3}, {7, 5}, {8, 4}};
    std::map<int, long> armed_dark;  // roll-arm: updates

    long frames = 0, airspeed_checked = 0, dme_checked = 0, lamps_checked = 0;
    double flaps_up_angle = NAN, flaps_10_angle = NAN, flaps_10_value = NAN;
    bool saw_hdg = false, saw_no_hdg = false;
    const double rate = 30.0;
    for (long k = 0; k / rate <= replayer.length() + 1.0; ++k) {
        const double t = k / rate;
        const int sent = replayer.send_due(t);
        // Wine may hand a datagram over a moment later: wait for this frame's.
        for (int i = 0; i < 500 && feed.counts().received < long(replayer.sent()); ++i) {
            feed.poll(t, panel->variables());
            if (feed.counts().received < long(replayer.sent())) Sleep(1);
        }
        if (sent == 0) feed.poll(t, panel->variables());
        if (k == 30) ASSERT_TRUE(panel->click(488, 354)) << panel->error();  // DME from OFF to MIN
        ASSERT_TRUE(panel->frame()) << panel->error();
        ++frames;
        if (feed.status(t) != FeedStatus::live) continue;
        const std::vector<std::string> f = split(feed.last_packet());
        ASSERT_EQ(f.size(), rec.fields.size());

        // The readout: whole knots of what FlightGear sent.
        EXPECT_EQ(asi.state(asi_text).shown_text, printed("%03d", int(std::stod(f[ias])))) << "at " << t << " s";
        ++airspeed_checked;
        // The DME in MIN: the distance cut to tenths.
        const std::string& d = dme_g.state(dme_text).shown_text;
        if (k > 30) {
            const double miles = std::stod(f[dme]);
            EXPECT_EQ(d, printed("%2d.%1d", int(miles), int(miles * 10) % 10)) << "at " << t << " s";
            ++dme_checked;
        }
        // The lamps: FlightGear's autopilot.
        EXPECT_EQ(ap.icon_image(ap_lamp), std::stoi(f[engaged])) << "at " << t << " s";
        EXPECT_EQ(ap.icon_image(hdg_lamp), std::stoi(f[roll]) == 2 ? 1 : 0) << "at " << t << " s";
        (std::stoi(f[roll]) == 2 ? saw_hdg : saw_no_hdg) = true;
        for (const RollLamp& l : roll_lamps) {
            EXPECT_EQ(ap.icon_image(l.element), std::stoi(f[roll]) == l.mode && std::stoi(f[arm]) == 0 ? 1 : 0)
                << "lamp " << l.element << " at " << t << " s";
        }
        if (std::stoi(f[arm]) != 0) ++armed_dark[std::stoi(f[arm])];
        ++lamps_checked;
        // The flaps needle, settled, retracted and at 10 degrees.
        const double deg = std::stod(f[flaps]);
        // The indicator has its supply and is not failed: the first needle shows.
        EXPECT_EQ(flap.layout().elements[flap_needle].record->image_flags & 0x40000000u, 0u) << "at " << t << " s";
        if (flap.settled() && deg == 0.0) flaps_up_angle = flap.state(flap_needle).angle;
        if (flap.settled() && deg == 10.0) {
            flaps_10_angle = flap.state(flap_needle).angle;
            flaps_10_value = flap.state(flap_needle).value;
        }
    }
    EXPECT_GT(feed.counts().applied, 1000);
    EXPECT_EQ(feed.counts().malformed + feed.counts().unparsable + feed.counts().out_of_range, 0);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_GT(airspeed_checked, 1500);
    EXPECT_GT(dme_checked, 1500);
    EXPECT_TRUE(saw_hdg && saw_no_hdg) << "the flight engages heading mode on the way";
    // NAV, APR and REV (roll-arm 1, 2, 3) each armed for a while on the way.
    EXPECT_GT(armed_dark[1], 30);
    EXPECT_GT(armed_dark[2], 30);
    EXPECT_GT(armed_dark[3], 30);
    // RET and the 10 degree mark, seen from the pivot: about 89 degrees apart.
    ASSERT_FALSE(std::isnan(flaps_up_angle));
    ASSERT_FALSE(std::isnan(flaps_10_angle));
    EXPECT_NEAR(flaps_10_value, 8190.0, 1.0);
    EXPECT_NEAR(flaps_10_angle - flaps_up_angle, 89.0, 2.0);
    // After the last packet: stopped within half a second, the gauges held.
    const double end = replayer.length() + 1.0;
    EXPECT_EQ(feed.status(end), FeedStatus::stopped);
    EXPECT_EQ(asi.state(asi_text).shown_text,
              printed("%03d", int(std::stod(split(rec.packets.back().text)[ias]))));
}

// Recorded by tools/fly-panels.sh: two panels' presses, then FlightGear
// stopped and started again on the same ports. Its frozen first packets,
// and those of its clock ticking by whole seconds while it loads, must
// never show; the gauges hold until the new flight's clock runs.
const std::string restart_flight = source_dir + "/tests/data/c172p_restart.rec";

TEST(FeedReplay, FlightGearStartedAgainIsWaitedFor)
{
    std::unique_ptr<Panel> panel = Panel::load(source_dir + "/panels/turboprop.ini", modules);
    const FeedMapping mapping = read_feed_mapping(source_dir + "/feeds/c172p.map");
    Feed feed(mapping, 0);
    Replayer replayer(read_recording(restart_flight), mapping.protocol, feed.port());
    const Recording& rec = replayer.recording();
    // Where the clock goes back: FlightGear's new start.
    double restart_at = -1, old_clock = 0;
    for (size_t i = 1; i < rec.packets.size() && restart_at < 0; ++i) {
        const double before = std::stod(split(rec.packets[i - 1].text)[0]), now = std::stod(split(rec.packets[i].text)[0]);
        if (now < before) restart_at = rec.packets[i].time, old_clock = before;
    }
    ASSERT_GT(restart_at, 0) << "the recording holds a restart";
    const Gauge& asi = *panel->gauges()[gauge_named(*panel, "fallowby")].gauge;
    constexpr int asi_text = 2;
    std::vector<FeedStatus> changes;
    FeedStatus shown = FeedStatus::waiting;
    long held = 0, new_flight = 0;
    for (long k = 0; k / 30.0 <= replayer.length() + 1.0; ++k) {
        const double t = k / 30.0;
        replayer.send_due(t);
        for (int i = 0; i < 500 && feed.counts().received < long(replayer.sent()); ++i) {
            feed.poll(t, panel->variables());
            if (feed.counts().received < long(replayer.sent())) Sleep(1);
        }
        feed.poll(t, panel->variables());
        ASSERT_TRUE(panel->frame()) << panel->error();
        if (feed.status(t) != shown) changes.push_back(shown = feed.status(t));
        if (t < restart_at) continue;
        // Never a standing start's 000 knots.
        EXPECT_GE(std::stoi(asi.state(asi_text).shown_text), 20) << "at " << t << " s";
        if (feed.status(t) == FeedStatus::live) {
            if (new_flight++ == 0) EXPECT_LT(feed.clock(), 10.0) << "the new flight's clock, at " << t << " s";
            EXPECT_EQ(asi.state(asi_text).shown_text,
                      printed("%03d", int(std::stod(split(feed.last_packet())[1])))) << "at " << t << " s";
        } else if (new_flight == 0) {
            EXPECT_DOUBLE_EQ(feed.clock(), old_clock) << "held, at " << t << " s";
            ++held;
        }
    }
    EXPECT_EQ(feed.counts().new_sources, 1);
    EXPECT_GT(held, 30);
    EXPECT_GT(new_flight, 600);
    // Live, stopped when FlightGear went, waiting for the new one, live.
    ASSERT_GE(changes.size(), 4u);
    EXPECT_EQ(std::count(changes.begin(), changes.end(), FeedStatus::waiting), 1);
    const auto waiting = std::find(changes.begin(), changes.end(), FeedStatus::waiting);
    EXPECT_EQ(*(waiting - 1), FeedStatus::stopped);
    EXPECT_EQ(*(waiting + 1), FeedStatus::live);

    // Through the command line: the first panel's scenario (its lamps
    // following both panels' presses), the restart said in one line.
    std::ostringstream out, err;
    const std::string dir = out_path("restart_run");
    EXPECT_EQ(run_cli({"run", source_dir + "/panels/turboprop.ini", source_dir + "/scenarios/two_panels_a.scenario",
                       "--out", dir, "--modules", modules, "--feed", "replay:" + restart_flight, "--mapping",
                       source_dir + "/feeds/c172p.map", "--replay-speed", "max"},
                      out, err),
              0)
        << err.str() << out.str();
    EXPECT_NE(out.str().find(" 1 new sources; status live"), std::string::npos) << out.str();
    std::ifstream log(dir + "/events.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    const std::string said = "feed waiting: a new source (its clock went back from ";
    EXPECT_NE(text.find(said), std::string::npos) << text;
    EXPECT_EQ(text.find(said), text.rfind(said));
}

// The same flight through the command line, at full speed: the flight
// scenario's expectations (heading mode lit from the recording) hold.
TEST(FeedReplay, RunCommandReplaysAFlight)
{
    std::ostringstream out, err;
    const std::string dir = out_path("replay_run");
    const int status = run_cli({"run", source_dir + "/panels/turboprop.ini", source_dir + "/scenarios/flightgear.scenario",
                                "--out", dir, "--modules", modules, "--feed", "replay:" + flight, "--mapping",
                                source_dir + "/feeds/c172p.map", "--replay-speed", "max"},
                               out, err);
    EXPECT_EQ(status, 0) << err.str() << out.str();
    std::ifstream scenario(source_dir + "/scenarios/flightgear.scenario");
    int expectations = 0;
    for (std::string line; std::getline(scenario, line);) expectations += line.find(" expect ") != std::string::npos;
    EXPECT_GE(expectations, 4);
    EXPECT_NE(out.str().find(printed("%d of %d expectations met", expectations, expectations)), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find(" 0 malformed, 0 fields unreadable, 0 out of range"), std::string::npos) << out.str();
    std::ifstream log(dir + "/events.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("not sent, a replay takes nothing back"), std::string::npos);
    EXPECT_NE(text.find("feed live, simulation clock"), std::string::npos);
    // The DME's switch back to NORM sends nothing itself: the mapping's
    // on_hidden line does, once, when the HOLD knob hides again.
    const std::string norm = "key event dme_normal (0x1012A) value 0 (gauge03 element 5 hidden, ";
    EXPECT_NE(text.find(norm), std::string::npos) << text;
    EXPECT_EQ(text.find(norm), text.rfind(norm));
    // A watched element the gauge does not have is a fault of the mapping.
    const std::string watch_map = out_path("watch.map");
    std::ofstream(watch_map) << "protocol " << source_dir << "/feeds/flightgear/Protocol/panelfeed.xml\n"
                             << "clock /sim/time/elapsed-sec\n"
                             << "/instrumentation/airspeed-indicator/indicated-speed-kt airspeed_kt\n"
                             << "on_hidden bellhurst 9 dme_normal\n";
    std::ostringstream wo, we;
    EXPECT_EQ(run_cli({"run", source_dir + "/panels/turboprop.ini", source_dir + "/scenarios/flightgear.scenario", "--out",
                       dir, "--modules", modules, "--feed", "replay:" + flight, "--mapping", watch_map, "--replay-speed",
                       "max"},
                      wo, we),
              2);
    EXPECT_NE(we.str().find("watch.map:4: bellhurst.gau has no element 9 (6 elements)"), std::string::npos) << we.str();

    struct Case {
        std::vector<std::string> extra;
        const char* error;
    };
    const Case cases[] = {
        {{"--feed", "telepathy"}, "malformed --feed \"telepathy\""},
        {{"--feed", "flightgear:0"}, "malformed --feed \"flightgear:0\""},
        {{"--feed", "replay:"}, "malformed --feed \"replay:\""},
        {{"--record", "x.rec"}, "go with --feed"},
        {{"--feed", "replay:" + flight, "--events-port", "5000"}, "a replay takes nothing back"},
        {{"--feed", "flightgear", "--replay-speed", "2"}, "a live feed keeps its own pace"},
        {{"--feed", "replay:" + flight, "--replay-speed", "0"}, "malformed --replay-speed"},
        {{"--feed", "replay:" + out_path("missing.rec")}, "cannot read the recording"},
    };
    // A port that is taken is a fault of the run (1), not of its files.
    UdpSocket taken;
    std::ostringstream o1, e1;
    EXPECT_EQ(run_cli({"run", source_dir + "/panels/turboprop.ini", source_dir + "/scenarios/flightgear.scenario",
                       "--out", dir, "--modules", modules, "--mapping", source_dir + "/feeds/c172p.map", "--feed",
                       "flightgear:" + std::to_string(taken.port())},
                      o1, e1),
              1);
    EXPECT_NE(e1.str().find(printed("cannot listen on UDP 127.0.0.1:%d (in use)", taken.port())), std::string::npos)
        << e1.str();
    for (const Case& c : cases) {
        std::vector<std::string> args = {"run", source_dir + "/panels/turboprop.ini",
                                         source_dir + "/scenarios/flightgear.scenario", "--out", dir, "--modules",
                                         modules, "--mapping", source_dir + "/feeds/c172p.map"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        std::ostringstream o, e;
        EXPECT_EQ(run_cli(args, o, e), 2) << c.error;
        EXPECT_NE(e.str().find(c.error), std::string::npos) << e.str();
    }
}

}  // namespace
