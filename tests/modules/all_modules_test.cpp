// What every module shows the same way, one row per module: its file, its
// exports as stored, Linkage, a version-610 header, its bitmaps and, for a
// gauge whose seven routines only forward, their calls. Each gauge's own
// records and routines are in <module>_test.cpp.
#include <ostream>
#include <string>
#include <vector>

#include "module_checks.h"
#include "module_harness.h"

namespace {

struct ModuleCase {
    const char* gauge = "";
    size_t import_descriptors = 0;
    std::vector<std::string> imported_symbols = {};
    uint32_t module_version = 0;
    const char* gauge_name = nullptr;  // nullptr: a version-800 header, checked word by word in its own file
    uint32_t size_x_mm = 0;
    std::vector<ExpectedBitmap> bitmaps = {};  // empty: made from the gauge's own tables in its file
    std::vector<uint32_t> absent_bitmaps = {};
    // A gauge whose seven routines only forward the root to their services:
    // after a whole life, these steps (an install's argument is added to
    // the resource handle), and the steps that must read the root cell at
    // the time of the call. Empty: the gauge's own file has its lifecycle.
    std::vector<RoutineStep> after_life = {};
    std::vector<RoutineStep> reading_the_cell = {};
};

void PrintTo(const ModuleCase& m, std::ostream* out)
{
    *out << m.gauge;
}

const std::vector<std::string> formatter = {"USER32.DLL!wsprintfA"};

const ModuleCase modules[] = {
    {.gauge = "ardwick",
     .module_version = 0x800,
     .bitmaps = {{0x1200, 302, 302}, {0x1300, 141, 21}},
     .absent_bitmaps = {0x1201, 0x1203, 0x1301, 0x1303},
     // a killed gauge installs the same way, with no mouse service anywhere:
     // the host takes the list from the header
     .after_life = {{Routine::install, 1}, {Routine::initialize}, {Routine::generate, 0}, {Routine::kill}},
     .reading_the_cell = {{Routine::query}, {Routine::install, 0x5150}, {Routine::initialize}, {Routine::update},
                          {Routine::generate, 0x5150}, {Routine::draw}, {Routine::kill}}},
    {.gauge = "bellhurst",
     .import_descriptors = 1,
     .imported_symbols = formatter,
     .gauge_name = "Velden DME 1",
     .size_x_mm = 40,
     .bitmaps = {{0x1000, 212, 207}, {0x2000, 31, 31}, {0x2003, 31, 31}, {0x2006, 31, 31}},
     // the second image of a knob is never selected; 0x2009 in particular does not exist
     .absent_bitmaps = {0x1001, 0x1003, 0x2001, 0x2009}},
    {.gauge = "corvane",
     .gauge_name = "Tolvar Zemk Fuel Flow 1",
     .size_x_mm = 57,
     .bitmaps = {{0x1000, 255, 255}, {0x2000, 90, 11}, {0x3000, 255, 255}},
     .absent_bitmaps = {0x1001, 0x2003, 0x3003},
     .reading_the_cell = {{Routine::update}}},
    {.gauge = "dunholt",
     .gauge_name = "Tolvar Zemk Oil Pressure Gauge.1",
     .size_x_mm = 57,
     .bitmaps = {{0x1000, 255, 255}, {0x2000, 66, 11}, {0x3000, 255, 255}},
     // a reinstall repeats the sequence
     .after_life = {{Routine::install, 4}, {Routine::initialize}, {Routine::update}, {Routine::kill}},
     .reading_the_cell = {{Routine::generate, 3}}},
    {.gauge = "elsmere", .gauge_name = "kestle", .size_x_mm = 57},
    {.gauge = "fallowby",
     .import_descriptors = 1,
     .imported_symbols = formatter,
     .gauge_name = "fallowby",
     .size_x_mm = 100,
     .bitmaps = {{0x1000, 302, 302}, {0x2000, 166, 11}, {0x3000, 302, 302}},
     .after_life = {{Routine::install, 4}, {Routine::initialize}, {Routine::generate, 7}, {Routine::kill}},
     .reading_the_cell = {{Routine::draw}}},
    {.gauge = "greythorn",
     .gauge_name = "greythorn",
     .size_x_mm = 57,
     .bitmaps = {{0x1000, 306, 302}, {0x1200, 261, 261}, {0x1400, 133, 30}},
     .absent_bitmaps = {0x1001, 0x1003, 0x1201, 0x1203, 0x1401, 0x1403}},
    {.gauge = "hasketon",
     .gauge_name = "hasketon",
     .size_x_mm = 83,
     .bitmaps = {{0x1000, 55, 74}, {0x1500, 25, 60}, {0x1503, 25, 60}},
     // icon images are resource_id + 3k: + 1 and + 2 are never used
     .absent_bitmaps = {0x1001, 0x1003, 0x1501, 0x1502, 0x1506}},
};

class EveryModule : public ::testing::TestWithParam<ModuleCase> {
protected:
    void SetUp() override { harness::reset(); }
};

TEST_P(EveryModule, IsA32BitDllExportingTheTwoRecordsAndImportingOnlyWhatItNames)
{
    const ModuleCase& m = GetParam();
    EXPECT_TRUE(gauge_file(m.gauge, m.import_descriptors, m.imported_symbols));
}

// A load of its own: no other case has connected its ImportTable, and init
// and deinit are called on an unconnected module.
TEST_P(EveryModule, ExportsArriveAsStoredAndInitAndDeinitCallNothing)
{
    const ModuleCase& m = GetParam();
    LoadedModule module(m.gauge, LoadedModule::Load::private_copy);
    ASSERT_TRUE(module_loaded(module, m.gauge));
    EXPECT_TRUE(import_table_as_stored(module));
    EXPECT_TRUE(linkage_words(module, m.module_version));
    EXPECT_TRUE(init_and_deinit_call_nothing(module));
    if (m.gauge_name) {
        EXPECT_TRUE(version_610_header(module, m.gauge_name, m.size_x_mm));
    }
}

std::vector<ModuleCase> with_bitmap_list()
{
    std::vector<ModuleCase> cases;
    for (const ModuleCase& m : modules) {
        if (!m.bitmaps.empty()) cases.push_back(m);
    }
    return cases;
}

std::string gauge_of(const ::testing::TestParamInfo<ModuleCase>& info)
{
    return info.param.gauge;
}

INSTANTIATE_TEST_SUITE_P(Modules, EveryModule, ::testing::ValuesIn(modules), gauge_of);

class ModuleBitmaps : public EveryModule {};

TEST_P(ModuleBitmaps, AreExactlyTheListedOnes)
{
    const ModuleCase& m = GetParam();
    LoadedModule module(m.gauge);
    ASSERT_TRUE(module_loaded(module, m.gauge));
    EXPECT_TRUE(module_bitmaps(module.handle(), m.bitmaps));
    if (!m.absent_bitmaps.empty()) {
        EXPECT_TRUE(no_bitmaps_at(module.handle(), m.absent_bitmaps));
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleBitmaps, ::testing::ValuesIn(with_bitmap_list()), gauge_of);

std::vector<ModuleCase> with_plain_routines()
{
    std::vector<ModuleCase> cases;
    for (const ModuleCase& m : modules) {
        if (!m.reading_the_cell.empty()) cases.push_back(m);
    }
    return cases;
}

class PlainRoutines : public EveryModule {};

TEST_P(PlainRoutines, ForwardTheRootToTheirServicesOverAWholeLifeAndAfter)
{
    const ModuleCase& m = GetParam();
    LoadedModule module(m.gauge, LoadedModule::Load::private_copy);
    ASSERT_TRUE(module_loaded(module, m.gauge));
    module.connect();
    const uint32_t handle = module.resource_handle();
    std::vector<RoutineStep> steps = whole_life(handle, 0xDEADBEEF);
    for (RoutineStep step : m.after_life) {
        if (step.routine == Routine::install) step.argument += handle;
        steps.push_back(step);
    }
    EXPECT_TRUE(lifecycle_calls(module.header(), arg(module.root()), steps));
}

TEST_P(PlainRoutines, ReadTheRootCellAtTheTimeOfTheCall)
{
    const ModuleCase& m = GetParam();
    LoadedModule module(m.gauge, LoadedModule::Load::private_copy);
    ASSERT_TRUE(module_loaded(module, m.gauge));
    module.connect();
    for (const RoutineStep& step : m.reading_the_cell) {
        EXPECT_TRUE(reads_root_cell_at_call(module.header(), step)) << routine_name(step.routine);
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, PlainRoutines, ::testing::ValuesIn(with_plain_routines()), gauge_of);

}  // namespace
