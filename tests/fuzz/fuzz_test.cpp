// The callback fuzz: its rules against the gauges' worked examples, its value
// stream, and the driver finding each kind of fault in fixture modules that
// misbehave on purpose. The real modules are fuzzed by the fuzz_modules test.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <sstream>

#include "commands/commands.h"
#include "base/error.h"
#include "stress/fuzz.h"
#include "stress/fuzz_rules.h"
#include "stress/fuzz_values.h"
#include "stress/gauge_rules.h"
#include "runtime/gauge.h"
#include "runtime/loader.h"
#include "rules/rules_table.h"
#include "runtime/services.h"

namespace {

const double nan = std::nan("");
const double inf = INFINITY;

std::string fixture(const std::string& name)
{
    return std::string(FIXTURE_DIR) + "/" + name + ".gau";
}

// ---------------------------------------------------------------- rules

const CallbackRule* find_rule(const char* gauge, bool string, uint32_t token, uint32_t resource_id = 0)
{
    const GaugeRules* rules = find_rules(gauge_rule_table(), gauge);
    if (!rules) {
        return nullptr;
    }
    for (const CallbackRule& r : rules->callbacks) {
        if ((r.element_type == element_kind_text) == string && r.token == token && r.resource_id == resource_id) {
            return &r;
        }
    }
    return nullptr;
}

struct ValueCase {
    const char* gauge;
    uint32_t token;
    uint32_t resource_id;
    // The input goes in, value is what the callback must return, and var_value is what its
    // variable must hold afterwards. They can all differ: oil token 0x94 given 16383.5 returns
    // 16383 and leaves 16383, but given 9500.7 it returns 9500 and leaves 9500.7.
    double input;
    double value;
    double var_value;
};

// GoogleTest prints a parameter through this operator when a case fails; without it the case would
// show as raw bytes.
std::ostream& operator<<(std::ostream& out, const ValueCase& c)
{
    return out << c.gauge << " token " << c.token << " input " << c.input;
}

class ValueRules : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueRules, ResultAndVariableLeftBehind)
{
    const ValueCase& c = GetParam();
    const CallbackRule* rule = find_rule(c.gauge, false, c.token, c.resource_id);
    // An assertion rather than an expectation, since the rule is called through this pointer
    // below.
    ASSERT_NE(rule, nullptr);
    OracleState state;
    Expected e;
    rule->expect(c.input, state, e);
    // Several cases expect NaN, which is unequal even to itself, so a plain EXPECT_EQ would fail
    // on a correct result.
    EXPECT_TRUE(same_value(e.value, c.value)) << e.value;
    EXPECT_TRUE(same_value(e.var_value, c.var_value)) << e.var_value;
    // A rule for a callback that returns a number must not claim a text.
    EXPECT_FALSE(e.has_text);
}

const char* const fuel = "Tolvar Zemk Fuel Flow 1";
const char* const oil = "Tolvar Zemk Oil Pressure Gauge.1";

// NaN separates rules that look alike: fuel passes it on while oil 0x93 turns it into 0, and
// kestle returns 1 for it at 0x2500 but 0 at 0x2600. The 1e-300 cases need comparisons made in
// double, because narrowed to float the value would become 0 and hasketon would return 1 for it.
INSTANTIATE_TEST_SUITE_P(
    Gauges, ValueRules,
    ::testing::Values(
        // capped above only, written back
        ValueCase{fuel, 0x8A, 0, 1810.0, 1810.0, 1810.0}, ValueCase{fuel, 0x8A, 0, 1810.25, 1810.0, 1810.0},
        ValueCase{fuel, 0x8A, 0, 1805.5, 1805.5, 1805.5}, ValueCase{fuel, 0x8A, 0, -5.0, -5.0, -5.0},
        ValueCase{fuel, 0x8A, 0, nan, nan, nan}, ValueCase{fuel, 0x8A, 0, inf, 1810.0, 1810.0},
        // bounded and written back with the fraction, returned truncated
        ValueCase{oil, 0x94, 0, 16383.0, 16383.0, 16383.0}, ValueCase{oil, 0x94, 0, 16383.5, 16383.0, 16383.0},
        ValueCase{oil, 0x94, 0, 9500.7, 9500.0, 9500.7}, ValueCase{oil, 0x93, 0, -0.5, 0.0, 0.0},
        ValueCase{oil, 0x93, 0, nan, 0.0, 0.0}, ValueCase{oil, 0x93, 0, -inf, 0.0, 0.0},
        // passed through
        ValueCase{"ardwick", 643, 0, 150.0, 150.0, 150.0}, ValueCase{"ardwick", 643, 0, nan, nan, nan},
        // needles held on their dials, the variable untouched
        ValueCase{"fallowby", 61, 0, 400.0, 330.0, 400.0}, ValueCase{"fallowby", 61, 0, -0.5, 0.0, -0.5},
        ValueCase{"fallowby", 61, 0, nan, 0.0, nan}, ValueCase{"fallowby", 61, 0, 120.0, 120.0, 120.0},
        ValueCase{"greythorn", 0x148, 0, 16384.0, 16383.0, 16384.0},
        ValueCase{"greythorn", 0x148, 0, 4095.5, 4095.5, 4095.5}, ValueCase{"greythorn", 0x148, 0, -1.0, 0.0, -1.0},
        ValueCase{"greythorn", 0x148, 0, nan, 0.0, nan},
        // lamps and switch: exactly 0 or 1
        ValueCase{"kestle", 0, 0x2500, -1e-300, 1.0, -1e-300}, ValueCase{"kestle", 0, 0x2500, 0.0, 0.0, 0.0},
        ValueCase{"kestle", 0, 0x2500, nan, 1.0, nan}, ValueCase{"kestle", 0, 0x2500, 5.0, 0.0, 5.0},
        ValueCase{"kestle", 0, 0x2600, 1e-300, 1.0, 1e-300}, ValueCase{"kestle", 0, 0x2600, -0.0, 0.0, -0.0},
        ValueCase{"kestle", 0, 0x2600, nan, 0.0, nan}, ValueCase{"kestle", 0, 0x2600, -3.0, 0.0, -3.0},
        ValueCase{"hasketon", 848, 0, 0.0, 1.0, 0.0}, ValueCase{"hasketon", 848, 0, nan, 1.0, nan},
        ValueCase{"hasketon", 848, 0, 1.0, 0.0, 1.0}, ValueCase{"hasketon", 848, 0, -1.0, 0.0, -1.0},
        ValueCase{"hasketon", 848, 0, 1e-300, 0.0, 1e-300}));

struct TextCase {
    const char* gauge;
    uint32_t token;
    int phase;      // DME: 0 OFF, 1 MIN, 2 KTS
    double miles;   // DME: the distance the readout before it stored
    double input;
    const char* text;
};

std::ostream& operator<<(std::ostream& out, const TextCase& c)
{
    return out << c.gauge << " token " << c.token << " phase " << c.phase << " input " << c.input;
}

class TextRules : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextRules, TextAndArgumentReturned)
{
    const TextCase& c = GetParam();
    const CallbackRule* rule = find_rule(c.gauge, true, c.token);
    ASSERT_NE(rule, nullptr);
    OracleState state;
    state.phase = c.phase;
    Expected e;
    // Only the DME cases use token 32, so the token alone decides here; for the other cases miles
    // has no effect.
    if (c.token == 32) {
        // Token 32 works out its time from the distance that token 31 stored, so both must run on
        // the same state and in this order. In phase 1, 45.8 miles is stored as 45, and at 180.9
        // truncated to 180 that makes 45 * 60 / 180 = 15 minutes. The result left in e is replaced
        // by the next call.
        find_rule(c.gauge, true, 31)->expect(c.miles, state, e);
    }
    rule->expect(c.input, state, e);
    // Checked before the text, so that a rule which sets no text fails here and is not mistaken
    // for an empty readout, which is what OFF expects.
    ASSERT_TRUE(e.has_text);
    EXPECT_EQ(e.text, c.text);
    // A string callback is expected to hand back its argument unchanged, NaN included, whatever it
    // printed.
    EXPECT_TRUE(same_value(e.value, c.input));
}

const char* const dme = "Velden DME 1";

// The fallowby cases agree with keeping the low 32 bits of a 64-bit integer and then cutting the
// text to three characters: 4294967338 is 2^32 + 42 and gives 042, and 2147483648 becomes
// -2147483648 and gives -21. The DME distance stops at the 32-bit limit, so infinity gives 2147.
// Its minutes fit unsigned 32-bit arithmetic, shown modulo 60: 95 miles at 60 gives 35, and -10
// miles at 60 gives (2^32 - 600) / 60 = 71582778, which leaves 18.
INSTANTIATE_TEST_SUITE_P(
    Gauges, TextRules,
    ::testing::Values(
        TextCase{"fallowby", 61, 0, 0, 0.0, "000"}, TextCase{"fallowby", 61, 0, 0, 5.9, "005"},
        TextCase{"fallowby", 61, 0, 0, 345.9, "345"}, TextCase{"fallowby", 61, 0, 0, -7.5, "-07"},
        TextCase{"fallowby", 61, 0, 0, -12.0, "-12"}, TextCase{"fallowby", 61, 0, 0, -0.5, "000"},
        TextCase{"fallowby", 61, 0, 0, nan, "000"}, TextCase{"fallowby", 61, 0, 0, 1000.0, "100"},
        TextCase{"fallowby", 61, 0, 0, 2147483648.0, "-21"}, TextCase{"fallowby", 61, 0, 0, 4294967338.0, "042"},
        TextCase{"fallowby", 61, 0, 0, 0x1p63, "000"}, TextCase{"fallowby", 61, 0, 0, -0x1p63, "000"},
        TextCase{"fallowby", 61, 0, 0, -inf, "000"},
        // distance: both parts truncated, cut to four characters, empty when OFF
        TextCase{dme, 31, 1, 0, 0.04, " 0.0"}, TextCase{dme, 31, 1, 0, 9.96, " 9.9"},
        TextCase{dme, 31, 2, 0, 7.4, " 7.4"}, TextCase{dme, 31, 2, 0, 12.0, "12.0"},
        TextCase{dme, 31, 1, 0, 123.45, "123."}, TextCase{dme, 31, 1, 0, 45.8, "45.8"},
        TextCase{dme, 31, 1, 0, nan, " 0.0"}, TextCase{dme, 31, 1, 0, inf, "2147"},
        TextCase{dme, 31, 1, 0, -inf, "-214"}, TextCase{dme, 31, 1, 0, -7.4, "-7.-"},
        TextCase{dme, 31, 0, 0, 7.4, ""},
        // speed in KTS, time in MIN from the stored whole miles, nothing when OFF
        TextCase{dme, 32, 2, 0, 180.9, "180"}, TextCase{dme, 32, 2, 0, 0.9, "  0"},
        TextCase{dme, 32, 2, 0, 1234.0, "123"}, TextCase{dme, 32, 2, 0, -inf, "-21"},
        TextCase{dme, 32, 1, 45.8, 180.9, " 15"}, TextCase{dme, 32, 1, 95.0, 60.0, " 35"},
        TextCase{dme, 32, 1, 200.0, 100.0, "  0"}, TextCase{dme, 32, 1, 45.8, 0.9, "---"},
        TextCase{dme, 32, 1, 45.8, nan, "---"}, TextCase{dme, 32, 1, -10.0, 60.0, " 18"},
        TextCase{dme, 32, 1, 10.0, -1.0, "  0"}, TextCase{dme, 32, 1, 1e300, 1.0, " 16"},
        TextCase{dme, 32, 0, 45.8, 180.9, ""}));

TEST(Rules, EveryGaugeHasRulesForItsCallbacks)
{
    // The list is kept by hand, so a gauge added to the rule table is covered here only once its
    // name is added too.
    for (const char* gauge : {"ardwick", dme, fuel, oil, "kestle", "fallowby", "greythorn", "hasketon"}) {
        const GaugeRules* rules = find_rules(gauge_rule_table(), gauge);
        ASSERT_NE(rules, nullptr) << gauge;
        EXPECT_FALSE(rules->callbacks.empty()) << gauge;
    }
    // The driver tests below give their own rules this name, and the real table must not answer to
    // it.
    EXPECT_EQ(find_rules(gauge_rule_table(), "fixture"), nullptr);
    const GaugeRules* d = find_rules(gauge_rule_table(), dme);
    // The phase numbers 0, 1 and 2 of the DME text cases need these three phases. This is an
    // assertion of the count only, not of the order.
    ASSERT_EQ(d->phases.size(), 3u) << "OFF, MIN and KTS";
}

// ---------------------------------------------------------------- values

// The special values of a run over the real gauges.
Specials all_specials()
{
    // The edges are read from the rule table, so a limit changed in a rule moves the special
    // values with it.
    return special_values(table_edges(gauge_rule_table()));
}

TEST(Values, SpecialsComeFirstAndHoldEveryKindOfEdge)
{
    const Specials all = all_specials();
    // This refers into the list held by all, which therefore has to live as long as the reference
    // is used.
    const std::vector<double>& specials = *all;
    // Bit patterns are compared because 0.0 == -0.0 would merge the two zeros, and a NaN has no
    // place in the ordering of a set of doubles.
    std::set<uint64_t> bits;
    for (double v : specials) {
        bits.insert(bits_of(v));
    }
    // The first rows hold the zeros, the infinities, the smallest and largest subnormals, the
    // smallest normal and the limits of 32-bit and 64-bit integers. The rest are limits of the
    // gauges with neighbouring doubles: the next double above 1810 is the smallest value that a
    // cap at 1810 has to change.
    const double required[] = {
        0.0, -0.0, inf, -inf, 0x1p-1074, -0x1p-1074, 0x1p-1022 - 0x1p-1074, 0x1p-1022,
        2147483647.0, 2147483648.0, -2147483648.0, -2147483649.0, 4294967295.0, 4294967296.0,
        0x1p63, std::nextafter(0x1p63, 0.0), -0x1p63, std::nextafter(-0x1p63, -inf), 0x1p64,
        1810.0, std::nextafter(1810.0, inf), std::nextafter(1810.0, 0.0), 16383.0, std::nextafter(16383.0, inf),
        330.0, std::nextafter(330.0, inf), std::nextafter(0.0, -inf), 1800.0, 16384.0,
    };
    for (double r : required) {
        EXPECT_EQ(bits.count(bits_of(r)), 1u) << r;
    }
    int nans = 0;
    for (double v : specials) {
        // NaNs have many bit patterns, so they are counted instead of being looked up by one of
        // them.
        nans += std::isnan(v);
    }
    EXPECT_GE(nans, 3) << "quiet, signalling and negative NaNs";

    // The stream hands out the whole special list in order before anything else. The driver tests
    // rely on this when they expect a fault on a particular special within a limited number of
    // calls.
    FuzzValues v = fuzz_values(7, all);
    for (size_t i = 0; i < specials.size(); ++i) {
        // An assertion, because once the stream is out of step every later index would fail as
        // well.
        ASSERT_EQ(bits_of(next_value(v)), bits_of(specials[i])) << i;
    }
}

TEST(Values, SameSeedSameStreamAndTheMixReachesEveryRange)
{
    // The first two streams share all three parts of the seed. The third changes only the run's
    // seed and the fourth only the callback's number, so each part is shown to matter by itself.
    FuzzValues a = fuzz_values(stream_seed(1, "greythorn", 2), all_specials());
    FuzzValues b = fuzz_values(stream_seed(1, "greythorn", 2), all_specials());
    FuzzValues c = fuzz_values(stream_seed(2, "greythorn", 2), all_specials());
    FuzzValues d = fuzz_values(stream_seed(1, "greythorn", 3), all_specials());
    int differ_c = 0, differ_d = 0, nans = 0, gauge_range = 0, beyond_64 = 0, fractions_near_whole = 0;
    for (int i = 0; i < 100000; ++i) {
        const double x = next_value(a);
        ASSERT_EQ(bits_of(x), bits_of(next_value(b))) << i;
        // All the streams open with the same specials, so they cannot differ in every one of the
        // 100000 draws; the bound of 90000 below leaves room for that.
        differ_c += bits_of(x) != bits_of(next_value(c));
        differ_d += bits_of(x) != bits_of(next_value(d));
        nans += std::isnan(x);
        // NaN fails both comparisons and is not counted. Whole numbers are left out because they
        // cannot show whether a fraction is kept or dropped.
        gauge_range += x > -20000.0 && x < 20000.0 && x != std::trunc(x);
        // From 2^64 up no 64-bit integer can hold the value. Infinity is excluded so that it does
        // not help to fill the count.
        beyond_64 += std::fabs(x) >= 0x1p64 && std::isfinite(x);
        // These values tell truncating from rounding: a hair below 331 prints as 330 when
        // truncated and 331 when rounded. Values of magnitude 1 or less are left out, or the tiny
        // numbers around zero would count too.
        fractions_near_whole += x != std::trunc(x) && std::fabs(x - std::round(x)) < 1e-6 && std::fabs(x) > 1.0;
    }
    EXPECT_GT(differ_c, 90000) << "another seed, another stream";
    EXPECT_GT(differ_d, 90000) << "another callback, another stream";
    EXPECT_GT(nans, 50);
    EXPECT_GT(gauge_range, 10000);
    EXPECT_GT(beyond_64, 10000);
    EXPECT_GT(fractions_near_whole, 1000);
}

// ---------------------------------------------------------------- driver

struct Outcome {
    // The tests expect 0 when no fault was found, 1 when there were faults or a module could not
    // be opened, and 2 when the command line was wrong.
    int status;
    std::string out, err;
};

Outcome fuzz(std::vector<std::string> args)
{
    // The arguments are taken by value, so the command word goes into this function's own copy.
    args.insert(args.begin(), "fuzz");
    std::ostringstream out, err;
    int status = run_cli(args, out, err);
    return {status, out.str(), err.str()};
}

// Counts lines, not occurrences: a line that holds the part twice still counts once, which lets
// one line stand for one fault.
size_t lines_with(const std::string& text, const std::string& part)
{
    size_t n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        n += line.find(part) != std::string::npos;
    }
    return n;
}

// The fixture misbehaves by its own variable 0x502: 1 the needle callback
// crashes, 3 the readout writes past its buffer, 4 it leaves no NUL, 8 it
// writes one byte just past its buffer.
struct Misbehaviour {
    // The mode is kept as text because it is pasted into a --set argument, as in 0x502=3.
    const char* mode;
    const char* routine;
    const char* fault;
};

class FaultKinds : public ::testing::TestWithParam<Misbehaviour> {};

TEST_P(FaultKinds, EachCallIsCaughtReportedWithInputAndCounted)
{
    const Misbehaviour& m = GetParam();
    // The mode stays the same for the whole run, so each of the 300 calls to the named callback
    // faults. The fixture has no rules in the table, so only the checks for crashes and buffers
    // are at work.
    Outcome r = fuzz({fixture("fx_good"), "--calls", "300", "--set", std::string("0x502=") + m.mode});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::string start = std::string("fx_good.gau: ") + m.routine + ": input ";
    // The error stream shows only the first five faults of a callback, while the summary on the
    // output stream counts all 300.
    EXPECT_EQ(lines_with(r.err, start), 5u) << "the first five of each callback\n" << r.err;
    EXPECT_EQ(lines_with(r.err, m.fault), 5u) << r.err;
    EXPECT_EQ(lines_with(r.out, std::string(m.routine) + ": 300 calls, 300 faults"), 1u) << r.out;
    EXPECT_EQ(lines_with(r.out, ": 300 calls, 0 faults"), 1u) << "the other callback is sound\n" << r.out;
    // The total also stands at 300, so nothing was charged to the other callback or counted twice.
    EXPECT_NE(r.out.find(", 300 faults, "), std::string::npos) << r.out;
}

// The buffer has 5 bytes, 4 characters and the NUL. Mode 8 goes over by a single byte and must
// give the same report as mode 3, so the check has to notice even the first byte past the end.
INSTANTIATE_TEST_SUITE_P(
    Fixture, FaultKinds,
    ::testing::Values(
        Misbehaviour{"1", "needle callback of element 3 (needle)", "crashed: access violation writing 0x00000010"},
        Misbehaviour{"3", "string callback of element 4 (string)",
                     "wrote past its text buffer of 5 bytes (char_count 4 + 1)"},
        Misbehaviour{"4", "string callback of element 4 (string)", "left its text without a NUL in 5 bytes"},
        Misbehaviour{"8", "string callback of element 4 (string)",
                     "wrote past its text buffer of 5 bytes (char_count 4 + 1)"}));

TEST(Driver, ACallbackStopsAtTheFaultLimit)
{
    Outcome r = fuzz({fixture("fx_good"), "--calls", "5000", "--set", "0x502=1"});
    EXPECT_EQ(r.status, 1);
    // The limit belongs to one callback: the needle is given up after 1000 faults, while the
    // readout still gets its full 5000 calls.
    EXPECT_EQ(lines_with(r.out, "1000 calls, 1000 faults (stopped at 1000)"), 1u) << r.out;
    EXPECT_EQ(lines_with(r.out, "5000 calls, 0 faults"), 1u) << r.out;
}

TEST(Driver, SoundFixturesPassWithCrashAndBufferChecksOnly)
{
    Outcome r = fuzz({fixture("fx_good"), fixture("fx_v800"), "--calls", "2000"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(lines_with(r.out, "no rules for this gauge"), 2u) << r.out;
    // Two callbacks in fx_good and one in fx_v800, at 2000 calls each, make 6000.
    EXPECT_NE(r.out.find("3 callbacks and phases, 6000 calls, 0 faults"), std::string::npos) << r.out;
}

// A gauge, installed as panelhost does it, to fuzz with rules of the test's own.
struct Installed {
    std::unique_ptr<Module> module;
    Variables variables;
    Failures failures;
    // Declared last so that it is destroyed first: the gauge is built on the module, the variables
    // and the failures above and must not outlive them.
    std::unique_ptr<Gauge> gauge;

    explicit Installed(const std::string& path, const std::vector<std::pair<uint32_t, double>>& sets = {})
    {
        // The variables are set before the gauge is installed, so a mode chosen by a test is
        // already in place when the fixture first runs.
        for (auto [token, value] : sets) {
            variables.set(token, value);
        }
        module = Module::open(path);
        gauge = std::make_unique<Gauge>(*module, module->find_gauge(""), variables, failures);
        module->connect(host_services());
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // install is recorded here and the test goes on.
        EXPECT_TRUE(gauge->install()) << gauge->error();
    }
};

void capped_at_50(double x, OracleState&, Expected& out)
{
    // The variable is expected to keep the input even when the result is capped. NaN is not above
    // 50, so it is expected back as it is.
    out.value = x > 50.0 ? 50.0 : x;
    out.var_value = x;
}

void always_question_marks(double x, OracleState&, Expected& out)
{
    out.value = x;
    out.var_value = x;
    out.has_text = true;
    out.text = "????";
}

// The fixture's needle returns its variable and reads the fixture's own
// variable 0x502, on which it crashes at 1.
void needle_untouched(double x, OracleState&, Expected& out)
{
    // The input goes to 0x502 here, so the needle returns 0x501, which the test never sets and
    // which stays at 0.
    out.value = 0.0;
    out.var_value = x;
}

// The fixture's needle passes its value through and its readout prints it:
// rules that say otherwise must be reported with what came back.
TEST(Driver, ResultsAndTextsAgainstRules)
{
    Installed g(fixture("fx_good"));
    const GaugeRules rules = {"fixture", {},
                              {{"needle capped at 50", element_kind_needle, 0x501, 0, 0, capped_at_50},
                               {"readout of question marks", element_kind_text, 0x503, 0, 0, always_question_marks},
                               {"lamp that is not there", element_kind_icon, 0x999, 0, 0, capped_at_50}}};
    FuzzOptions options;
    options.calls = 2000;
    options.fault_limit = options.calls;
    options.specials = all_specials();
    std::ostringstream out, err;
    FuzzTally t = fuzz_gauge(*g.module, *g.gauge, g.variables, &rules, options, out, err);
    EXPECT_EQ(lines_with(err.str(), "fx_good.gau: needle callback of element 3 (needle): input "), 5u) << err.str();
    EXPECT_NE(err.str().find("input 59 (0x404D800000000000): returned 59, expected 50"), std::string::npos)
        << "59 is the first special above 50\n" << err.str();
    EXPECT_EQ(lines_with(err.str(), "fx_good.gau: string callback of element 4 (string): input "), 5u) << err.str();
    EXPECT_NE(err.str().find("input 0 (0x0000000000000000): wrote \"   0\", expected \"????\""), std::string::npos)
        << err.str();
    EXPECT_EQ(lines_with(err.str(), "fx_good.gau: no element callback for the lamp that is not there"), 1u)
        << err.str();
    EXPECT_GT(t.faults, 2000u) << "every readout call and the needle calls above 50";
    EXPECT_LT(t.faults, 4001u) << "the needle's values up to 50 pass";
    EXPECT_EQ(t.calls, 4000u);
    EXPECT_EQ(t.callbacks, 2u);
}

TEST(Driver, InputsForAGaugesOwnVariableGoThere)
{
    Installed g(fixture("fx_good"));
    const GaugeRules rules = {"fixture", {},
                              {{"needle on the mode", element_kind_needle, 0x501, 0, 0x502, needle_untouched},
                               {"readout on an unbound variable", element_kind_text, 0x503, 0, 0x777,
                                needle_untouched}}};
    FuzzOptions options;
    options.calls = 2000;
    std::ostringstream out, err;
    FuzzTally t = fuzz_gauge(*g.module, *g.gauge, g.variables, &rules, options, out, err);
    EXPECT_NE(err.str().find("needle callback of element 3 (needle): input 1 (0x3FF0000000000000): crashed"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(lines_with(err.str(), "crashed"), t.faults - 1) << err.str();
    EXPECT_EQ(lines_with(err.str(),
                         "fx_good.gau: string callback of element 4 (string): the gauge bound no variable of its own"
                         " with token 0x777"),
              1u)
        << err.str();
    EXPECT_EQ(t.calls, 2000u) << "only the needle is fuzzed";
}

// The fixture's needle keeps these rules as built; each mode breaks one.
void passed_through(double x, OracleState&, Expected& out)
{
    out.value = x;
    out.var_value = x;
}

// With the input in the fixture's own mode variable: the needle returns its
// own variable, held at 5, and the mode keeps the input.
void reads_its_five(double x, OracleState&, Expected& out)
{
    // The 5 comes from the case's own setting of 0x501. With input 10 the mode becomes 10, which
    // negates that variable, so the needle returns -5 and the rule is broken.
    out.value = 5.0;
    out.var_value = x;
}

struct BrokenPromise {
    // This also becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    // Applied before the install, and only to the first of the two runs; the second run leaves
    // them out.
    std::vector<std::pair<uint32_t, double>> sets;
    CallbackRule rule;
    const char* reported;  // a piece of a fault line
};

std::ostream& operator<<(std::ostream& out, const BrokenPromise& c)
{
    return out << c.name;
}

class BrokenPromises : public ::testing::TestWithParam<BrokenPromise> {};

TEST_P(BrokenPromises, AreReportedWithTheInput)
{
    const BrokenPromise& c = GetParam();
    Installed g(fixture("fx_good"), c.sets);
    const GaugeRules rules = {"fixture", {}, {c.rule}};
    FuzzOptions options;
    options.calls = 1000;
    // Every fault is printed, since the line looked for may come after the first five.
    options.shown_faults = options.calls;
    options.specials = all_specials();
    std::ostringstream out, err;
    FuzzTally t = fuzz_gauge(*g.module, *g.gauge, g.variables, &rules, options, out, err);
    EXPECT_GT(t.faults, 0u);
    EXPECT_NE(err.str().find(c.reported), std::string::npos) << err.str();
    if (c.rule.own_token) {
        return;  // the input is the mode: there is no sound run
    }
    // The same rule holds for the fixture as built.
    Installed sound(fixture("fx_good"));
    std::ostringstream out2, err2;
    // The same rules and options run on a fresh fixture without the settings, which shows that the
    // faults above came from the mode and not from a rule that never fitted.
    t = fuzz_gauge(*sound.module, *sound.gauge, sound.variables, &rules, options, out2, err2);
    EXPECT_EQ(t.faults, 0u) << err2.str();
    // Two callbacks at 1000 calls each. The readout has no rule here but is still called and
    // checked for its buffer.
    EXPECT_EQ(t.calls, 2000u) << "the needle and the readout, sound";
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, BrokenPromises,
    ::testing::Values(
        BrokenPromise{"returned_above_its_variable", {{0x502, 12}},
                      {"needle passed through", element_kind_needle, 0x501, 0, 0, passed_through},
                      "needle callback of element 3 (needle): input 0 (0x0000000000000000): returned 1000, expected 0"},
        BrokenPromise{"variable_negated",
                      {{0x502, 10}},
                      {"needle passed through", element_kind_needle, 0x501, 0, 0, passed_through},
                      "input 1 (0x3FF0000000000000): returned -1, expected 1; left var_value -1, expected 1"},
        BrokenPromise{"its_own_variable_written_while_the_input_goes_elsewhere",
                      {{0x501, 5}},
                      {"needle on the mode", element_kind_needle, 0x501, 0, 0x502, reads_its_five},
                      "input 10 (0x4024000000000000): returned -5, expected 5; changed its ModuleVar's var_value "
                      "from 5 to -5"},
        BrokenPromise{"text_buffer_of_its_own",
                      {{0x502, 11}},
                      {"needle passed through", element_kind_needle, 0x501, 0, 0, passed_through},
                      "fx_good.gau: string callback of element 4 (string): text_buffer is not the host's buffer"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Driver, ACallbackTheRulesLeaveOutIsNamed)
{
    Installed g(fixture("fx_good"));
    const GaugeRules rules = {"fixture", {}, {{"needle passed through", element_kind_needle, 0x501, 0, 0,
                                               passed_through}}};
    FuzzOptions options;
    options.calls = 10;
    std::ostringstream out, err;
    FuzzTally t = fuzz_gauge(*g.module, *g.gauge, g.variables, &rules, options, out, err);
    EXPECT_EQ(t.faults, 0u) << err.str();
    EXPECT_EQ(lines_with(out.str(), "no rule for this callback"), 1u) << out.str();
    EXPECT_EQ(lines_with(out.str(), "string callback of element 4 (string): 10 calls, 0 faults (no rule"), 1u)
        << out.str();
}

TEST(Driver, PhasesAreEnteredThroughTheMouseAreas)
{
    Installed g(fixture("fx_good"));
    // The fixture's area at (16, 0) runs a mouse function that sends 0x10401.
    const GaugeRules rules = {"fixture", {{"A", {{20, 4}}}, {"B", {{20, 4}, {20, 4}}}}, {}};
    FuzzOptions options;
    options.calls = 10;
    std::ostringstream out, err;
    FuzzTally t = fuzz_gauge(*g.module, *g.gauge, g.variables, &rules, options, out, err);
    EXPECT_EQ(t.faults, 0u) << err.str();
    // Phase A clicks once and phase B twice, and each click sends one key event, which makes 3.
    // This is checked before the second run, which uses the same variables.
    EXPECT_EQ(g.variables.key_events().size(), 3u);
    // Both callbacks of the fixture are fuzzed again in each phase, hence two lines for each.
    EXPECT_EQ(lines_with(out.str(), "[A]: 10 calls"), 2u) << out.str();
    EXPECT_EQ(lines_with(out.str(), "[B]: 10 calls"), 2u) << out.str();

    const GaugeRules astray = {"fixture", {{"C", {{60, 60}}}}, {}};
    std::ostringstream out2, err2;
    t = fuzz_gauge(*g.module, *g.gauge, g.variables, &astray, options, out2, err2);
    EXPECT_EQ(t.faults, 1u);
    // The whole error text is compared, so a click that misses must give this one line and nothing
    // else.
    EXPECT_EQ(err2.str(), "click at 60,60 for phase C hit no mouse area\n");
}

TEST(Command, BadInputIsRejectedInOneLine)
{
    // In order: a count of zero, a count that is no number, a negative seed, a setting without a
    // value, an option this command does not take, and an option with its value left off.
    const std::vector<std::vector<std::string>> cases = {
        {"--calls", "0"}, {"--calls", "many"}, {"--seed", "-1"}, {"--set", "x"}, {"--frames", "3"}, {"--calls"},
    };
    for (const auto& c : cases) {
        Outcome r = fuzz(c);
        EXPECT_EQ(r.status, 2) << c[0];
        // Searching backwards from position 0 can match only at the very start, so this tests the
        // beginning of the text.
        EXPECT_EQ(r.err.rfind("panelhost: ", 0), 0u) << r.err;
    }
    Outcome missing = fuzz({"nowhere/missing.gau", "--calls", "10"});
    // A module that cannot be opened is a failed run and not a misuse of the command, so the
    // status is 1 and the line starts with the file's name without its directory.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.rfind("missing.gau: ", 0), 0u) << missing.err;
}

}  // namespace
