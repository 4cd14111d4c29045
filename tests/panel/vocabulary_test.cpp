// The vocabulary: names and numbers read alike, messages echo the user's
// form, and what each gauge of the example panel reads and sends is found
// in its records (and, for function areas, by clicking them).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "base/error.h"
#include "panel/panel.h"
#include "panel/panel_uses.h"
#include "base/printed.h"
#include "panel/vocabulary.h"

namespace {

// One spelling a user may type and what reading it must give. Where ok is false, token and spoken
// are only fillers, because the test returns before comparing them.
struct Reading {
    const char* text;
    bool ok;
    uint32_t token;
    const char* spoken;  // as a message echoes it
};

class TokenReading : public ::testing::TestWithParam<Reading> {};

TEST_P(TokenReading, NamesAndNumbersAlike)
{
    const Reading& c = GetParam();
    uint32_t token = 0;
    // Fatal on a mismatch, so the checks below never look at a token that was not filled in.
    ASSERT_EQ(read_token(c.text, token), c.ok) << c.text;
    if (!c.ok) return;
    EXPECT_EQ(token, c.token) << c.text;
    // The echo needs both the typed text and the number: it leads with the user's own form and
    // puts the other one in brackets. A number without a name, such as 99999, comes back alone.
    EXPECT_EQ(spoken_token(c.text, token), c.spoken);
}

// 4294967296 is 2^32, one more than a uint32_t holds, so it must be refused rather than wrap round
// to 0. The base of a bracketed number belongs to the quantity: 61 is shown in decimal, 0x8A in
// hex.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenReading,
    ::testing::Values(Reading{"airspeed_kt", true, 61, "airspeed_kt (61)"},
                      Reading{"61", true, 61, "61 (airspeed_kt)"},
                      Reading{"0x3D", true, 61, "0x3D (airspeed_kt)"},
                      Reading{"0x148", true, 0x148, "0x148 (flaps_position_raw)"},
                      Reading{"fuel_flow_pph", true, 0x8A, "fuel_flow_pph (0x8A)"},
                      Reading{"99999", true, 99999, "99999"},  // any number still goes
                      Reading{"16", true, 16, "16"},
                      Reading{"airspeed", false, 0, ""},      // no such name
                      Reading{"Airspeed_kt", false, 0, ""},   // names are written one way
                      Reading{"61kt", false, 0, ""},
                      Reading{"0x", false, 0, ""},
                      Reading{"4294967296", false, 0, ""},
                      Reading{"-1", false, 0, ""}));

TEST(Vocabulary, EventsAndFailureKeysByNameOrNumber)
{
    uint32_t id = 0;
    ASSERT_TRUE(read_event("ap_on", id));
    EXPECT_EQ(id, 0x10100u);
    // 65834 is 65536 + 298, which is 0x1012A, so the decimal form must reach the same event as the
    // hex one.
    ASSERT_TRUE(read_event("65834", id));
    EXPECT_EQ(id, 0x1012Au);
    EXPECT_EQ(spoken_event("65834", id), "65834 (dme_normal)");
    // With no typed text to echo, the name comes first; an id without a name is given as bare hex.
    EXPECT_EQ(describe_event(0x10347), "nav_gps_toggle (0x10347)");
    EXPECT_EQ(describe_event(0x12345), "0x12345");
    EXPECT_FALSE(read_event("ap_engaged", id));  // a token, not an event
    uint32_t key = 0;
    ASSERT_TRUE(read_failure_key("instrument_failure", key));
    EXPECT_EQ(key, 1u);
    EXPECT_EQ(describe_token(0x67), "ap_engaged (0x67)");
    EXPECT_EQ(describe_token(643), "shaft_power_pct (643)");
}

TEST(Vocabulary, NamesAndNumbersAreEachGivenOnce)
{
    auto q = quantities();
    for (size_t i = 0; i < q.size(); ++i) {
        // Starting at i + 1 compares each pair once and never an entry with itself.
        for (size_t j = i + 1; j < q.size(); ++j) {
            EXPECT_NE(q[i].token, q[j].token) << q[i].name << " " << q[j].name;
            // Compares the characters; EXPECT_NE on two C strings would compare addresses and let
            // a repeated name through.
            EXPECT_STRNE(q[i].name, q[j].name);
        }
        EXPECT_EQ(find_event(q[i].name), nullptr) << q[i].name << " names an event too";
    }
    auto e = event_names();
    for (size_t i = 0; i < e.size(); ++i) {
        for (size_t j = i + 1; j < e.size(); ++j) EXPECT_NE(e[i].id, e[j].id) << e[i].name << " " << e[j].name;
    }
}

// docs/vocabulary.md lists every name with its number, and no other name.
TEST(Vocabulary, DocsListEveryNameWithItsNumber)
{
    // If the file cannot be opened, doc stays empty and the row searches below fail, so a missing
    // document cannot pass unnoticed.
    std::ifstream in(std::string(SOURCE_DIR) + "/docs/vocabulary.md", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string doc = text.str();
    // Builds the exact table cell text: ap_on with 0x10100 in hex gives 0x10100 (65792), the same
    // number printed twice. The closing bar keeps 61 from matching a row for 610, and the quotes
    // round the name keep it from matching inside a longer one.
    auto row = [](const char* name, uint32_t number, bool in_hex) {
        return std::string("| `") + name + "` | " +
               (in_hex ? printed("0x%X (%u)", number, number) : std::to_string(number)) + " |";
    };
    size_t rows = 0;
    for (const Quantity& q : quantities()) {
        EXPECT_NE(doc.find(row(q.name, q.token, q.hex)), std::string::npos) << row(q.name, q.token, q.hex);
        ++rows;
    }
    for (const EventName& e : event_names()) {
        EXPECT_NE(doc.find(row(e.name, e.id, true)), std::string::npos) << row(e.name, e.id, true);
        ++rows;
    }
    for (const FailureName& f : failure_names()) {
        EXPECT_NE(doc.find(row(f.name, f.key, false)), std::string::npos) << row(f.name, f.key, false);
        ++rows;
    }
    for (const AreaName& a : area_names()) {
        // An area number counts only within its gauge, so the row carries both.
        const std::string r = std::string("| `") + a.name + "` | " + a.gauge + " area " + std::to_string(a.area) + " | " +
                              a.meaning + " |";
        EXPECT_NE(doc.find(r), std::string::npos) << r;
        ++rows;
    }
    size_t named_rows = 0;
    // Counts lines that start with a quoted name. The search resumes at at + 1, since resuming at
    // at would find the same row for ever.
    for (size_t at = doc.find("\n| `"); at != std::string::npos; at = doc.find("\n| `", at + 1)) ++named_rows;
    // Every expected row was looked for above, so a higher count here means the document has a
    // name the tables lack, or lists one twice.
    EXPECT_EQ(named_rows, rows);
}

// Loads a fresh panel for each caller, which owns it, so clicks made while probing in one test do
// not carry over to another.
std::unique_ptr<Panel> example_panel()
{
    return Panel::load(std::string(SOURCE_DIR) + "/panels/turboprop.ini", MODULE_DIR);
}

TEST(PanelUses, EveryTokenEventAndKeyTheGaugesUseHasANameAndItsGauges)
{
    std::unique_ptr<Panel> panel = example_panel();
    // True has the function areas clicked to learn what they send. The sender checks for 0x1012F
    // below depend on it: with false that list is empty.
    const PanelUses uses = uses_of(*panel, true);
    for (uint32_t t : uses.tokens()) EXPECT_NE(quantity_of(t), nullptr) << "token " << t << " has no name";
    for (uint32_t e : uses.events()) EXPECT_NE(event_of(e), nullptr) << "event " << e << " has no name";
    for (uint32_t k : uses.failure_keys()) EXPECT_NE(failure_of(k), nullptr) << "key " << k << " has no name";
    // And every name is used by some gauge of the example.
    for (const Quantity& q : quantities()) EXPECT_FALSE(uses.readers(q.token).empty()) << q.name;
    for (const EventName& e : event_names()) EXPECT_FALSE(uses.senders(e.id).empty()) << e.name;

    struct Case {
        const char* name;
        const char* gauge;
    } cases[] = {
        {"airspeed_kt", "fallowby!fallowby"},
        {"pitch_trim", "elsmere!kestle"},            // bound by the gauge itself
        {"flaps_enabled", "greythorn!greythorn"},    // the same
        {"dme_spare", "bellhurst!Velden DME 1"},
        {"nav_source_gps", "hasketon!hasketon"},
    };
    for (const Case& c : cases) {
        // The lookup result is dereferenced at once, so a case may only use a name from the
        // quantity table.
        const auto readers = uses.readers(find_quantity(c.name)->token);
        // Fatal, because readers[0] needs an entry. A case therefore fits only a quantity that
        // exactly one gauge of the example reads.
        ASSERT_EQ(readers.size(), 1u) << c.name;
        EXPECT_EQ(readers[0], c.gauge) << c.name;
    }
    // The DME sends both of its events from mouse functions: found by clicking.
    EXPECT_EQ(uses.senders(0x1012F), std::vector<std::string>{"bellhurst!Velden DME 1"});
    EXPECT_EQ(uses.senders(0x1012A), std::vector<std::string>{"bellhurst!Velden DME 1"});
    EXPECT_EQ(uses.senders(0x10347), std::vector<std::string>{"hasketon!hasketon"});
    EXPECT_TRUE(uses.readers(99999).empty());
}

// Every clickable area of the example's gauges has exactly one name, every
// name stands for a clickable area, and no name is also an event's: a
// scenario's `click GAUGE NAME` can mean only one thing.
TEST(AreaNames, EachClickableAreaNamedOnce)
{
    std::unique_ptr<Panel> panel = example_panel();
    const PanelUses uses = uses_of(*panel, false);
    size_t clickable = 0;
    for (size_t gi = 0; gi < uses.gauges.size(); ++gi) {
        // The uses are matched to the panel's gauges by position, so both lists must keep the same
        // order.
        const std::string gauge = panel->gauges()[gi].gauge->name();
        for (const AreaUse& a : uses.gauges[gi].areas) {
            ++clickable;
            EXPECT_NE(area_name_of(gauge, a.record), nullptr) << gauge << " area " << a.record << " has no name";
        }
    }
    // Each area was found to have a name above; equal counts then rule out a second name for an
    // area and a name for no area.
    EXPECT_EQ(area_names().size(), clickable);
    for (const AreaName& a : area_names()) {
        EXPECT_EQ(find_event(a.name), nullptr) << a.name << " names an event too";
        EXPECT_EQ(find_quantity(a.name), nullptr) << a.name << " names a token too";
        // Compares addresses: if a gauge had the same name twice, the lookup would return one
        // entry for both and the other would fail. This needs the list and the lookup to share one
        // table, and a to be a reference.
        EXPECT_EQ(find_area_name(a.gauge, a.name), &a) << a.name << " given twice for " << a.gauge;
    }
}

TEST(PanelUses, WithoutProbingFunctionAreasSayNothingSent)
{
    std::unique_ptr<Panel> panel = example_panel();
    const PanelUses uses = uses_of(*panel, false);
    EXPECT_TRUE(uses.senders(0x1012F).empty());
    // This sender is found without any clicking, so leaving out the probe loses only what mouse
    // functions send.
    EXPECT_EQ(uses.senders(0x10100), std::vector<std::string>{"elsmere!kestle"});
}

}  // namespace
