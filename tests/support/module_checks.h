// The checks every module test makes the same way: the file, the exported
// records, record words by field, the lifecycle's calls and the bitmaps.
// Every expected value comes from the caller; nothing here knows a gauge.
// Records are still read word by word at raw byte offsets, and every word
// that a builder leaves unnamed must be zero.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "module_harness.h"

// ---------------------------------------------------------------- the file and its exports

// Loaded by the Windows loader, with both exports found.
::testing::AssertionResult module_loaded(const LoadedModule& module, const std::string& gauge);

// A PE32 i386 DLL exporting exactly Linkage and ImportTable, importing from
// `import_descriptors` DLLs exactly `imported_symbols` ("DLL!name", the DLL
// name compared in capitals), stripped: no COFF symbol table, no debug directory.
::testing::AssertionResult gauge_file(const std::string& gauge, size_t import_descriptors,
                                      const std::vector<std::string>& imported_symbols);

// ImportTable as stored: {0xF, NULL}, {0, NULL}.
::testing::AssertionResult import_table_as_stored(const LoadedModule& module);

// Linkage, 32 bytes: 0x13, init and deinit inside the image, flags and
// priority zero, `module_version`, one header inside the image, then NULL.
::testing::AssertionResult linkage_words(const LoadedModule& module, uint32_t module_version);

// Calls module_init and module_deinit: they must call no service at all.
::testing::AssertionResult init_and_deinit_call_nothing(const LoadedModule& module);

// ---------------------------------------------------------------- the gauge header

// Words 0 to 11 as expected: `version`, the name and the root cell as found,
// the seven routines as found, `size_x_mm`. Add the rest before checking.
RecordWords header_words(const GaugeHeader* header, uint32_t version, uint32_t size_x_mm);

// The seven lifecycle routines (bytes 12 to 36) lie inside the image.
::testing::AssertionResult routines_in_image(const LoadedModule& module);

// The name reads `name`; the root cell lies inside the image.
::testing::AssertionResult header_name_and_cell(const LoadedModule& module, const char* name);

// A whole version-610 header: the 88 bytes of header_words, all else zero,
// routines inside the image, the name and the cell as above.
::testing::AssertionResult version_610_header(const LoadedModule& module, const char* name, uint32_t size_x_mm);

// ---------------------------------------------------------------- element words

// An element header's fields, at bytes 0 to 59; a field left out is expected zero.
struct ElementWords {
    uint32_t element_type;
    uint32_t resource_id;
    int32_t x, y;  // position
    int32_t ofs_x, ofs_y;
    uintptr_t gauge_header;
    uintptr_t next_element;
    uintptr_t failure_systems;
    uint32_t image_flags;
    uint32_t special_instrumentation;
};
RecordWords element_words(const ElementWords& header);

// The kind builders fill in the header's element_type themselves.
struct NeedleWords {
    ElementWords header;
    uint32_t var_id;
    uintptr_t update_cb;
    int32_t aux_x, aux_y;
    uintptr_t nonlinearity_table;
    uint32_t table_size;
    uint32_t max_degrees_per_tick;
    uintptr_t element_cb;  // version 800 only, at byte 224
};
RecordWords needle_words(const NeedleWords& needle);

struct IconWords {
    ElementWords header;
    uint32_t var_id;
    uintptr_t update_cb;
    uint32_t switch_type;
    uint32_t switch_count;
};
RecordWords icon_words(const IconWords& icon);

struct StringWords {
    ElementWords header;
    uint32_t var_ids[3];
    uintptr_t update_cb;
    int32_t box_width, box_height;
    uint32_t fore_color, back_color, highlight_color;
    const char* font_name;  // NULL: all 32 bytes zero
    uint32_t font_weight;
    uint32_t font_charset;
    uint32_t draw_text_flags;
    uint32_t char_count;
};
RecordWords string_words(const StringWords& string);

// One calibration entry; the host's f64 after it is expected zero.
struct TablePoint {
    int32_t x, y;
    double value;
};
// A table of exactly these entries, 24 bytes each.
::testing::AssertionResult calibration_table(const void* table, std::span<const TablePoint> points);

// A failure list: these records, then the zero record.
struct FailureWords {
    uint32_t key, action;
};
::testing::AssertionResult failure_list(const void* list, std::initializer_list<FailureWords> records);

// ---------------------------------------------------------------- mouse lists

// A MouseRect's fields, 44 bytes; a field left out is expected zero.
struct MouseRectWords {
    uint32_t rect_type;
    int32_t x, y, width, height;
    int32_t cursor;
    uint32_t help_id;
    uint32_t mouse_flags;
    uint32_t event_id;
    uintptr_t mouse_function;
};
RecordWords mouse_rect_words(const MouseRectWords& rect);

// The records one after the other, the first at byte `offset`.
RecordWords mouse_list_words(std::initializer_list<MouseRectWords> rects, size_t offset = 0);

// ---------------------------------------------------------------- the lifecycle

enum class Routine { query, install, initialize, update, generate, draw, kill };
const char* routine_name(Routine routine);

// One call of a routine; install and generate pass `argument` on, the others have none.
struct RoutineStep {
    Routine routine;
    uint32_t argument = 0;
};
void call_routine(GaugeHeader* header, const RoutineStep& step);

// The call the plain routine makes: its element-list service with the root,
// and the argument of install and generate.
ServiceCall forwarded_call(const RoutineStep& step, uintptr_t root);

// query, install(handle), initialize, update, generate(phase), draw, kill.
std::vector<RoutineStep> whole_life(uint32_t handle, uint32_t phase);

// What a gauge calls itself before and after a routine's forwarded call.
struct Additions {
    std::vector<ServiceCall> before, after;
};
using LifecycleAdditions = std::map<Routine, Additions>;

// Runs the steps in turn, clearing the log before each: each step must make
// exactly its forwarded call with the gauge's additions around it.
::testing::AssertionResult lifecycle_calls(GaugeHeader* header, uintptr_t root, const std::vector<RoutineStep>& steps,
                                           const LifecycleAdditions& additions = {});

// Runs the step with a stand-in root in the header's cell, then with the
// original back: the two calls must name the stand-in, then the original.
::testing::AssertionResult reads_root_cell_at_call(GaugeHeader* header, const RoutineStep& step);

// The nth logged call of `service`, or NULL.
const ServiceCall* nth_call(const std::string& service, size_t nth = 0);

// ---------------------------------------------------------------- bitmaps

struct ExpectedBitmap {
    uint32_t id;
    int width, height;
};

// Found, `width` x `height` (either row order), 8 bpp uncompressed, at most
// 256 colours, palette index 0 pure black.
::testing::AssertionResult palette_bitmap(const BitmapResource& bitmap, uint32_t id, int width, int height);

// The module carries exactly these bitmaps, each a palette_bitmap.
::testing::AssertionResult module_bitmaps(HMODULE module, const std::vector<ExpectedBitmap>& bitmaps);

// None of these ids names a bitmap of the module.
::testing::AssertionResult no_bitmaps_at(HMODULE module, const std::vector<uint32_t>& ids);

// ---------------------------------------------------------------- values

// The same 64 bits: tells -0.0 from 0.0 and keeps a NaN's payload.
bool same_bits(double a, double b);
