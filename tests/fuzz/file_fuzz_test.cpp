// The file fuzz: its verdicts on the outcomes a run can have, and mutants
// that are made again the same from their number and change what they say.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "stress/file_fuzz.h"
#include "runtime/pe_format.h"
#include "stress/file_mutation.h"

namespace {

// Checks classify against a table of hand-built run facts, and the mutators against a real module
// and a short panel text. Rows of the verdict table start from facts(), with single fields changed
// where its three parameters do not reach, and are checked for both the verdict and the presence
// of a reason. The mutant tests take their generators from a fixed number and the loop index, so
// the index printed by a failure is enough to make that mutant again.
struct Case {
    const char* name;
    RunFacts facts;
    Verdict verdict;
};

// The names and the memory bound are the same for each row. The bound is 100 << 20 = 104857600
// bytes, so the "memory" row with a peak of 101 << 20 is just over it.
RunFacts facts(bool finished, unsigned long status, const std::string& err)
{
    RunFacts f;
    f.finished = finished;
    f.status = status;
    f.err = err;
    f.names = {"m1.gau", "panelhost"};
    f.memory_bound = 100u << 20;
    return f;
}

TEST(FileFuzzVerdicts, EveryOutcomeHasItsClass)
{
    // Takes the facts by value, so a change stays within its own row.
    auto with = [](RunFacts f, auto change) {
        change(f);
        return f;
    };
    // Neighbouring rows often differ in one fact to pin down what decides. The same two lines are
    // Verdict::lines with status 1 but clean with status 2.
    const Case cases[] = {
        {"refused in one line", facts(true, 1, "m1.gau: not a gauge module\n"), Verdict::clean},
        {"usage line", facts(true, 2, "panelhost: malformed --frames\n"), Verdict::clean},
        {"ran", facts(true, 0, ""), Verdict::harmless},
        {"ran with a warning", facts(true, 0, "m1.gau: warning: token 9 is read by no gauge\n"), Verdict::harmless},
        {"died", facts(false, 0, ""), Verdict::crash},
        {"died after a line", facts(false, 1, "m1.gau: x\n"), Verdict::crash},
        {"unknown status", facts(true, 0xC0000005, ""), Verdict::crash},
        {"stopped", with(facts(false, 1, ""), [](RunFacts& f) { f.stopped = true; }), Verdict::hang},
        {"memory", with(facts(true, 1, "m1.gau: x\n"), [](RunFacts& f) { f.peak_bytes = 101u << 20; }),
         Verdict::memory},
        {"silent failure", facts(true, 1, ""), Verdict::lines},
        {"two lines for one fault", facts(true, 1, "m1.gau: x\nm1.gau: y\n"), Verdict::lines},
        {"several errors of a bad file", facts(true, 2, "m1.gau: x\nm1.gau: y\n"), Verdict::clean},
        {"CR LF", facts(true, 1, "m1.gau: x\r\n"), Verdict::lines},
        {"no LF", facts(true, 1, "m1.gau: x"), Verdict::lines},
        {"terminal escape", facts(true, 1, "m1.gau: \x1b[2J\n"), Verdict::lines},
        {"huge line", facts(true, 1, "m1.gau: " + std::string(5000, 'x') + "\n"), Verdict::lines},
        {"names no input", facts(true, 1, "Module not found\n"), Verdict::lines},
        {"refused, picture left", with(facts(true, 1, "m1.gau: x\n"), [](RunFacts& f) { f.output_left = true; }),
         Verdict::left_behind},
        {"expectations failed",
         with(facts(true, 1, "s.scenario:4: expected x\ns.scenario:9: expected y\n"),
              [](RunFacts& f) {
                  // output_left alone gives left_behind in the row above; here, with a scenario
                  // run and its summary in out, the expected verdict is results.
                  f.scenario_run = true;
                  f.output_left = true;
                  f.out = "s.scenario: 3 of 5 expectations met, 2 snapshots\n";
              }),
         Verdict::results},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(classify(c.facts, why), c.verdict) << c.name << ": " << why;
        EXPECT_EQ(is_bad(c.verdict), !why.empty()) << c.name << ": a bad verdict says why, a good one nothing";
    }
}

std::vector<uint8_t> real_module(const char* name)
{
    // Binary mode keeps the bytes untranslated. A file that cannot be opened yields an empty
    // vector, which the size assertion in the caller stops.
    std::ifstream in(std::string(MODULE_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    return {text.begin(), text.end()};
}

TEST(FileFuzzMutants, SameNumberSameMutantAndEveryPartIsChanged)
{
    const std::vector<uint8_t> original = real_module("corvane.gau");
    ASSERT_GT(original.size(), 1024u);
    // Relies on the ModulePart values running from 0 without gaps, with count last.
    for (int p = 0; p < static_cast<int>(ModulePart::count); ++p) {
        const auto part = static_cast<ModulePart>(p);
        int changed = 0;
        for (uint64_t i = 0; i < 50; ++i) {
            // Two generators in the same starting state, one per call, so equal mutants show that
            // the number alone determines them.
            std::mt19937 a = mutant_random(7, i), b = mutant_random(7, i);
            const ModuleMutant m = mutate_module(original, part, a);
            const ModuleMutant again = mutate_module(original, part, b);
            EXPECT_EQ(m.bytes, again.bytes) << part_name(part) << " " << i;
            EXPECT_EQ(m.what, again.what);
            changed += m.bytes != original;
        }
        // A field set to the value it had is changed all the same.
        EXPECT_EQ(changed, 50) << part_name(part);
    }
}

// The mutants reach the bounds of the file check: the PE header's offset
// far outside the file, a section's file data against its size in memory,
// an export ordinal at the routine count, imported names with a drive or a
// path; a header offset outside the file or a library named by a path is
// refused by the file check.
TEST(FileFuzzMutants, ReachTheFileChecksBounds)
{
    const std::vector<uint8_t> original = real_module("fallowby.gau");
    const struct {
        ModulePart part;
        const char* says;
    } kinds[] = {
        {ModulePart::headers, "e_lfanew at or past the end of the file"},
        {ModulePart::sections, "SizeOfRawData against VirtualSize"},
        {ModulePart::sections, "VirtualSize against SizeOfRawData"},
        {ModulePart::exports, "export ordinal 0 at its bound"},
        {ModulePart::exports, "NumberOfFunctions at its bound"},
        {ModulePart::imports, "import name \"USER32.dll\" -> \"C:"},
        {ModulePart::imports, "import name \"wsprintfA\" -> \""},
    };
    for (const auto& k : kinds) {
        int found = 0, refused = 0;
        for (uint64_t i = 0; i < 400 && found < 3; ++i) {
            std::mt19937 r = mutant_random(3, i);
            const ModuleMutant m = mutate_module(original, k.part, r);
            if (m.what.find(k.says) == std::string::npos || m.what.find(';') != std::string::npos) continue;
            ++found;
            PeImage image;
            std::string fault;
            refused += !check_pe_image(m.bytes, image, fault);
        }
        EXPECT_EQ(found, 3) << k.says;
        // Refused from the file alone; a routine's name is looked up in its
        // library at load, the section sizes may be sound.
        if (std::string(k.says).find("e_lfanew") != std::string::npos ||
            std::string(k.says).find("USER32") != std::string::npos) {
            EXPECT_EQ(refused, found) << k.says;
        }
    }
}

TEST(FileFuzzMutants, TextMutantsDifferAndSayHow)
{
    const std::string panel = "[panel]\nsize=100,100\ngauge00=corvane!Fuel, 0, 0, 100\n";
    int changed = 0;
    for (uint64_t i = 0; i < 100; ++i) {
        std::mt19937 r = mutant_random(3, i);
        const TextMutant m = mutate_text(panel, TextKind::panel, r);
        EXPECT_FALSE(m.what.empty()) << i;
        changed += m.text != panel;
    }
    // Up to five of the 100 mutants may equal the panel text, though each must still describe
    // itself.
    EXPECT_GE(changed, 95);
}

}  // namespace
