// What is done in the window, recorded as a scenario: played back by a
// run, every expectation the recording made is met.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "base/file_path.h"
#include "base/input_file.h"
#include "panel/panel.h"
#include "panel/panel_uses.h"
#include "panel/simulator.h"
#include "scenario/scenario.h"
#include "scenario/scenario_run.h"
#include "view/recorder.h"
#include "view/workbench.h"

namespace {

// Readouts, needles and lamps; areas that send events and areas that
// call a mouse function.
const char* recorded_panel = R"([panel]
size=800,420
gauge00=elsmere!kestle, 0, 0, natural
gauge01=fallowby!fallowby, 0, 170, 240
gauge02=bellhurst!Velden DME 1, 250, 170, 212
gauge03=hasketon!hasketon, 480, 170, 50
)";

// A live panel as the window drives it: inputs between updates, each also
// handed to the recorder with the number of updates done.
struct Session {
    Panel panel{parse_panel(recorded_panel, "p.ini"), MODULE_DIR};
    Simulator sim{panel.variables()};
    Recorder recorder{panel, 30.0};
    uint64_t updates = 0;

    void run(int n)
    {
        for (int i = 0; i < n; ++i, ++updates) ASSERT_TRUE(panel.frame()) << panel.error();
    }
    void set(uint32_t token, double v)
    {
        recorder.set(updates, token, v);
        sim.set(token, v);
    }
    void click(int x, int y)
    {
        recorder.click(updates, x, y);
        panel.click(x, y);
    }
    void fail(uint32_t key, bool on)
    {
        recorder.failure(updates, key, on);
        panel.failures().set(key, on);
    }
};

// The middle of area `area` of gauge `gauge`, in panel pixels.
void middle(const Panel& p, int gauge, int area, int& x, int& y)
{
    const PanelGauge& g = p.gauges()[gauge];
    const MouseRect* r = g.gauge->mouse().records[area];
    x = g.x + static_cast<int>((r->relative_box.x + r->relative_box.width / 2) * g.scale);
    y = g.y + static_cast<int>((r->relative_box.y + r->relative_box.height / 2) * g.scale);
}

TEST(Recorder, ARecordingPlayedBackMeetsEveryExpectationItMade)
{
    // One panel at a time: a module's records exist once.
    auto session = std::make_unique<Session>();
    Session& s = *session;
    s.run(1);
    s.set(61, 100.0);
    s.set(61, 141.3);  // the same update: the last value counts
    s.run(7);
    int hdg_x, hdg_y, mode_x, mode_y, lever_x, lever_y;
    middle(s.panel, 0, 4, hdg_x, hdg_y);
    middle(s.panel, 2, 1, mode_x, mode_y);
    middle(s.panel, 3, 1, lever_x, lever_y);
    s.click(hdg_x, hdg_y);
    s.run(1);
    s.click(lever_x, lever_y);
    s.click(mode_x, mode_y);  // a mouse function: by its area's name
    s.set(31, 12.4);
    s.run(40);  // the needle still turning at times
    for (int g = 0; g < 4; ++g) EXPECT_GT(s.recorder.expect_shown(s.updates, g), 0);
    s.fail(1, true);
    s.run(2);
    s.recorder.snapshot(s.updates);
    for (int g = 0; g < 4; ++g) s.recorder.expect_shown(s.updates, g);
    s.set(61, 60.0);
    s.run(3);  // a needle mid-turn
    s.recorder.expect_shown(s.updates, 1);
    const std::string text = s.recorder.text(s.updates + 5, "recorded");

    EXPECT_NE(text.find("set airspeed_kt = 141.3"), std::string::npos) << text;
    EXPECT_EQ(text.find("= 100"), std::string::npos) << text;
    EXPECT_NE(text.find("click elsmere hdg_button"), std::string::npos) << text;
    EXPECT_NE(text.find("click bellhurst mode_knob"), std::string::npos) << text;
    EXPECT_NE(text.find("click hasketon "), std::string::npos) << text;
    EXPECT_NE(text.find("fail instrument_failure"), std::string::npos) << text;

    session.reset();
    Scenario sc = parse_scenario(text, "recorded.scenario");
    PanelUses uses;
    {
        Panel survey(parse_panel(recorded_panel, "p.ini"), MODULE_DIR);
        uses = uses_of(survey, false);
    }
    Panel replay(parse_panel(recorded_panel, "p.ini"), MODULE_DIR);
    std::vector<std::string> warnings;
    check_scenario(replay, uses, sc, warnings);
    const ScenarioResult r = run_scenario(replay, sc, {});
    ASSERT_TRUE(r.fault.empty()) << r.fault;
    EXPECT_GT(r.expectations, 20);
    EXPECT_EQ(r.failed, 0) << (r.failures.empty() ? "" : r.failures[0]) << "\n" << text;
    EXPECT_EQ(r.snapshots.size(), 1u);
}

TEST(Recorder, TimesLandOnTheirUpdateAtAnyRate)
{
    for (double rate : {30.0, 7.0, 1000.0, 3.0}) {
        Session s;
        Recorder r(s.panel, rate);
        for (uint64_t u : {0u, 1u, 2u, 29u, 31u, 1001u, 123457u}) r.failure(u, 1, u % 2 == 0);
        const Scenario sc = parse_scenario(r.text(200000, "t"), "t.scenario");
        const uint64_t want[] = {0, 1, 2, 29, 31, 1001, 123457};
        for (size_t i = 0; i < sc.steps.size(); ++i) {
            // Due at the update of its time and not before.
            const double t = sc.steps[i].time;
            EXPECT_LE(t, want[i] / rate + 1e-9) << rate;
            if (want[i] > 0) EXPECT_GT(t, (want[i] - 1) / rate + 1e-9) << rate;
        }
    }
}

TEST(Recorder, ARecordingGoesIntoANewFileNeverOverOne)
{
    namespace fs = std::filesystem;
    // Folders of any name: as the host holds them, in UTF-8.
    for (const std::string name : {"recordings", "recordings \xC3\xBCn\xC3\xAF \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x9B\xA9"}) {
        const std::string folder = std::string(TEST_OUTPUT_DIR) + "/" + name;
        const fs::path dir = path_of(folder);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "recorded-1.scenario") << "mine";
        std::string fault;
        const std::string path = write_new_file(folder, "recorded", ".scenario", "at 0 snapshot a\n", fault);
        EXPECT_EQ(path, folder + "/recorded-2.scenario") << fault;
        EXPECT_EQ(read_input_file(folder + "/recorded-1.scenario", "file", 1024), "mine");
        EXPECT_EQ(read_input_file(path, "file", 1024), "at 0 snapshot a\n");
        EXPECT_EQ(write_new_file(folder + "/none", "recorded", ".scenario", "", fault), "");
        EXPECT_NE(fault, "");
        // A picture the same way.
        std::ofstream(dir / "snapshot-1.png") << "mine";
        fault.clear();
        const std::string picture = write_new_picture(folder, "snapshot", Canvas(3, 2), fault);
        EXPECT_EQ(picture, folder + "/snapshot-2.png") << fault;
        EXPECT_EQ(read_input_file(folder + "/snapshot-1.png", "file", 1024), "mine");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4);  // no partial file left
    }
}

}  // namespace
