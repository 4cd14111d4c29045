/*
 * Compares a gauge DLL, its file on disk and its raw records with values the caller supplies, and
 * reports differences as gtest assertion results. The record checks build a sparse map from byte
 * offset to expected word and pass it to record_words, which expects zero at every offset the map
 * leaves out. The lifecycle checks call routines through the gauge header and compare the log
 * behind harness::calls() with calls built from the step and the root. That log is shared by the
 * whole program, so a check that compares all of it needs it empty or cleared first. Checks that
 * read the linkage need module_loaded to have passed.
 */
#include "module_checks.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "pe_file.h"

namespace {

// Narrows an address to the 32-bit word a record stores. In a 32-bit build uintptr_t has the same
// width, so no bits are lost.
uint32_t word(uintptr_t value)
{
    return static_cast<uint32_t>(value);
}

// Keeps the two's-complement bits, so a coordinate of -5 is expected in the record as 0xFFFFFFFB.
uint32_t word(int32_t value)
{
    return static_cast<uint32_t>(value);
}

// Turns a word read from a record back into a pointer. The callers here only compare the result
// with the image bounds and do not dereference it.
const void* address(uint32_t value)
{
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(value));
}

// Formats the items as {a, b}, or {} for an empty vector. T needs an operator<<; ServiceCall gets
// its own from the harness.
template <typename T>
std::string listed(const std::vector<T>& items, bool hex = false)
{
    std::ostringstream out;
    // Both flags stay set on the stream, so setting them once covers every item.
    if (hex) {
        out << std::hex << std::showbase;
    }
    out << "{";
    for (size_t i = 0; i < items.size(); ++i) {
        out << (i ? ", " : "") << items[i];
    }
    out << "}";
    return out.str();
}

// Folds only the part before '!', because Windows ignores case in DLL names but not in exported
// names: kernel32.dll!Sleep becomes KERNEL32.DLL!Sleep.
std::string upper_dll(std::string symbol)
{
    // Without a '!' find returns npos; min turns that into the full length, so the transform ends
    // at the end of the string.
    const size_t bang = std::min(symbol.find('!'), symbol.size());
    // The lambda takes unsigned char because toupper is undefined for negative char values other
    // than EOF.
    std::transform(symbol.begin(), symbol.begin() + bang, symbol.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return symbol;
}

// Builds the log one step should leave: the gauge's calls before, the forwarded call, the gauge's
// calls after. A null `around` leaves the forwarded call alone.
std::vector<ServiceCall> calls_of(const RoutineStep& step, uintptr_t root, const Additions* around)
{
    std::vector<ServiceCall> calls;
    if (around) {
        calls = around->before;
    }
    calls.push_back(forwarded_call(step, root));
    if (around) {
        calls.insert(calls.end(), around->after.begin(), around->after.end());
    }
    return calls;
}

}  // namespace

// ---------------------------------------------------------------- the file and its exports

::testing::AssertionResult module_loaded(const LoadedModule& module, const std::string& gauge)
{
    // The load is tested first, because the constructor looks up the exports only after
    // LoadLibrary has succeeded.
    if (!module.loaded()) {
        return ::testing::AssertionFailure() << "cannot load " << module_path(gauge);
    }
    if (!module.linkage() || !module.imports()) {
        return ::testing::AssertionFailure() << module_path(gauge) << ": Linkage or ImportTable not exported";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult gauge_file(const std::string& gauge, size_t import_descriptors,
                                      const std::vector<std::string>& imported_symbols)
{
    const PeFile pe = read_pe_file(module_path(gauge));
    // Without the signature the other fields mean nothing, so this is the one fault that returns
    // at once. Those below are gathered, and a single message names them all.
    if (!pe.pe_signature) {
        return ::testing::AssertionFailure() << module_path(gauge) << " is no PE file";
    }
    std::ostringstream faults;
    // 0x14C is the PE machine code for i386.
    if (pe.machine != 0x14C) {
        faults << " machine 0x" << std::hex << pe.machine << std::dec << ", not i386;";
    }
    // 0x10B marks a PE32 optional header; a 64-bit PE32+ file has 0x20B here.
    if (pe.optional_magic != 0x10B) {
        faults << " optional header 0x" << std::hex << pe.optional_magic << std::dec << ", not PE32;";
    }
    if (!pe.is_dll()) {
        faults << " not a DLL;";
    }
    // Sorting a copy makes the order of the export table irrelevant. ImportTable sorts before
    // Linkage, so the expected list has to stay in that order.
    std::vector<std::string> exports = pe.exports;
    std::sort(exports.begin(), exports.end());
    if (exports != std::vector<std::string>{"ImportTable", "Linkage"}) {
        faults << " exports " << listed(exports) << ";";
    }
    if (pe.import_descriptors != import_descriptors) {
        faults << " imports from " << pe.import_descriptors << " DLLs, expected " << import_descriptors << ";";
    }
    // Imports are compared in the order read_pe_file lists them, unlike the exports. Only the
    // file's side is folded, so callers must write DLL names in capitals already.
    std::vector<std::string> symbols;
    for (const std::string& symbol : pe.imported_symbols) {
        symbols.push_back(upper_dll(symbol));
    }
    if (symbols != imported_symbols) {
        faults << " imports " << listed(symbols) << ", expected " << listed(imported_symbols) << ";";
    }
    // Either field alone is enough to fail, so an offset left behind with a count of 0 is reported
    // too.
    if (pe.symbol_table_offset != 0 || pe.symbol_count != 0) {
        faults << " a symbol table of " << pe.symbol_count << " symbols at byte " << pe.symbol_table_offset << ";";
    }
    if (pe.debug_directory_rva != 0 || pe.debug_directory_size != 0) {
        faults << " a debug directory of " << pe.debug_directory_size << " bytes;";
    }
    if (faults.str().empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << gauge << ":" << faults.str();
}

::testing::AssertionResult import_table_as_stored(const LoadedModule& module)
{
    // The 16 bytes are two entries of two words. Only the first word is named, so the pointer
    // beside it and the whole second entry must be zero. This has to run before connect(), which
    // stores a pointer in entry 0.
    return record_words(module.imports(), 16, {{0, 0xF}});
}

::testing::AssertionResult linkage_words(const LoadedModule& module, uint32_t module_version)
{
    const ModuleLinkage* linkage = module.linkage();
    // The words at 4, 8 and 24 are addresses that depend on where the DLL is loaded, so the
    // record's own words are given as expected and match by construction; the loop below checks
    // them against the image instead. Bytes 12, 16 and 28 are left out and so must be zero.
    const ::testing::AssertionResult words = record_words(linkage, 32,
                                                          {{0, 0x13},
                                                           {4, word_at(linkage, 4)},
                                                           {8, word_at(linkage, 8)},
                                                           {20, module_version},
                                                           {24, word_at(linkage, 24)}});
    if (!words) {
        return words;
    }
    const char* const names[] = {"module_init", "module_deinit", "gauge_list[0]"};
    const size_t offsets[] = {4, 8, 24};
    // A null word fails here as well, since address 0 lies below the image.
    for (int i = 0; i < 3; ++i) {
        if (!module.in_image(address(word_at(linkage, offsets[i])))) {
            return ::testing::AssertionFailure() << names[i] << " lies outside the image";
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult init_and_deinit_call_nothing(const LoadedModule& module)
{
    // The log is not cleared here, so a call left over from earlier work would count against the
    // module. Callers need an empty log on entry.
    module.linkage()->module_init();
    module.linkage()->module_deinit();
    if (!harness::calls().empty()) {
        return ::testing::AssertionFailure() << "calls " << listed(harness::calls());
    }
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------- the gauge header

RecordWords header_words(const GaugeHeader* header, uint32_t version, uint32_t size_x_mm)
{
    // The name, the root cell and the routines are copied from the header itself, so record_words
    // cannot find fault with them; header_name_and_cell and routines_in_image check them. Byte 40
    // gets no entry and is expected zero unless the caller adds one.
    RecordWords words = {{0, version}, {4, word_at(header, 4)}, {8, word_at(header, 8)}, {44, size_x_mm}};
    // Seven words, one for each routine: 12, 16, 20, 24, 28, 32 and 36.
    for (size_t offset = 12; offset <= 36; offset += 4) {
        words[offset] = word_at(header, offset);
    }
    return words;
}

::testing::AssertionResult routines_in_image(const LoadedModule& module)
{
    // Goes through all seven before returning, so the message lists each bad routine by its byte
    // offset. A null routine counts as outside the image.
    std::ostringstream faults;
    for (size_t offset = 12; offset <= 36; offset += 4) {
        if (!module.in_image(address(word_at(module.header(), offset)))) {
            faults << " routine at byte " << offset << " lies outside the image;";
        }
    }
    if (faults.str().empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << faults.str();
}

::testing::AssertionResult header_name_and_cell(const LoadedModule& module, const char* name)
{
    const GaugeHeader* header = module.header();
    // The null test has to come before strcmp, which needs two valid strings; `name` itself must
    // not be null either.
    if (!header->gauge_name || std::strcmp(header->gauge_name, name) != 0) {
        return ::testing::AssertionFailure() << "gauge_name \"" << (header->gauge_name ? header->gauge_name : "(null)")
                                             << "\", expected \"" << name << "\"";
    }
    // Tests the address of the cell that holds the root pointer, not the element that the cell
    // points to.
    if (!module.in_image(header->elements_list)) {
        return ::testing::AssertionFailure() << "the root cell lies outside the image";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult version_610_header(const LoadedModule& module, const char* name, uint32_t size_x_mm)
{
    // The list is built in full before the loop begins, so all three checks run even when the
    // first one fails. The loop then returns the first failure in list order: routines, words,
    // name and cell.
    for (const ::testing::AssertionResult& result :
         {routines_in_image(module), record_words(module.header(), 88, header_words(module.header(), 610, size_x_mm)),
          header_name_and_cell(module, name)}) {
        if (!result) {
            return result;
        }
    }
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------- element words

RecordWords element_words(const ElementWords& h)
{
    // Bytes 16, 20, 36 and 56 have no entry, so record_words expects zero there. The kind builders
    // below add their own words from byte 60 on.
    return {{0, h.element_type},
            {4, h.resource_id},
            {8, word(h.x)},
            {12, word(h.y)},
            {24, word(h.ofs_x)},
            {28, word(h.ofs_y)},
            {32, word(h.gauge_header)},
            {40, word(h.next_element)},
            {44, word(h.failure_systems)},
            {48, h.image_flags},
            {52, h.special_instrumentation}};
}

// Starts from the header's words and then sets word 0 to 1, whatever element_type the caller gave.
// Offsets that neither part names are expected zero unless the caller adds them to the returned
// map.
RecordWords needle_words(const NeedleWords& n)
{
    RecordWords words = element_words(n.header);
    words[0] = 1;
    words[60] = n.var_id;
    words[88] = word(n.update_cb);
    words[104] = word(n.aux_x);
    words[108] = word(n.aux_y);
    words[112] = word(n.nonlinearity_table);
    words[116] = n.table_size;
    words[120] = n.max_degrees_per_tick;
    // The entry is added only when a callback is given. Even a zero entry at 224 would make
    // record_words fail a shorter record, because each named offset must lie inside the size being
    // compared.
    if (n.element_cb) {
        words[224] = word(n.element_cb);
    }
    return words;
}

// Works like needle_words, with type 4. Nothing is named between var_id at 60 and update_cb at 88,
// so bytes 64 to 87 are expected zero.
RecordWords icon_words(const IconWords& i)
{
    RecordWords words = element_words(i.header);
    words[0] = 4;
    words[60] = i.var_id;
    words[88] = word(i.update_cb);
    words[108] = i.switch_type;
    words[112] = i.switch_count;
    return words;
}

// Works like needle_words, with type 2. The three variable ids lie 28 bytes apart, at 60, 88 and
// 116.
RecordWords string_words(const StringWords& s)
{
    RecordWords words = element_words(s.header);
    words[0] = 2;
    words[60] = s.var_ids[0];
    words[88] = s.var_ids[1];
    words[116] = s.var_ids[2];
    words[180] = word(s.update_cb);
    words[192] = word(s.box_width);
    words[196] = word(s.box_height);
    words[208] = s.fore_color;
    words[212] = s.back_color;
    words[216] = s.highlight_color;
    // The field runs from 248 to 279. A short name adds only its own words and the rest stays
    // expected zero. add_text has no length limit, so a name may have at most 31 characters plus
    // its terminator; byte 280 already belongs to font_weight.
    if (s.font_name) {
        add_text(words, 248, s.font_name);
    }
    words[280] = s.font_weight;
    words[284] = s.font_charset;
    words[288] = s.draw_text_flags;
    words[292] = s.char_count;
    return words;
}

::testing::AssertionResult calibration_table(const void* table, std::span<const TablePoint> points)
{
    // Each entry has x, y, the double at byte 8 and an unnamed double at byte 16. For i = 1 the
    // named words go to 24, 28, 32 and 36, and bytes 40 to 47 must be zero.
    RecordWords words;
    for (size_t i = 0; i < points.size(); ++i) {
        words[24 * i] = word(points[i].x);
        words[24 * i + 4] = word(points[i].y);
        add_f64(words, 24 * i + 8, points[i].value);
    }
    // The size covers just the given points, so nothing after the last one is read. An empty span
    // compares no bytes and passes.
    return record_words(table, points.size() * 24, words);
}

::testing::AssertionResult failure_list(const void* list, std::initializer_list<FailureWords> records)
{
    // Records are 12 bytes apart but only two words are named, so the third word of each must be
    // zero.
    RecordWords words;
    size_t offset = 0;
    for (const FailureWords& r : records) {
        words[offset] = r.key;
        words[offset + 4] = r.action;
        offset += 12;
    }
    // The extra 12 bytes are the closing zero record. Two records leave offset at 24, so 36 bytes
    // are compared and the last 12 must be zero. An empty list checks for a lone zero record.
    return record_words(list, offset + 12, words);
}

// ---------------------------------------------------------------- mouse lists

RecordWords mouse_rect_words(const MouseRectWords& r)
{
    // The word at byte 40, the last of the 44, has no entry and so must be zero.
    return {{0, r.rect_type},   {4, word(r.x)},       {8, word(r.y)},        {12, word(r.width)},
            {16, word(r.height)}, {20, word(r.cursor)}, {24, r.help_id},       {28, r.mouse_flags},
            {32, r.event_id},   {36, word(r.mouse_function)}};
}

// Moves each rect's map along by a running offset: with a start of 0, the second rect's event_id
// lands at 44 + 32 = 76. No end record is added; the size passed to record_words decides how much
// after the last rect must be zero.
RecordWords mouse_list_words(std::initializer_list<MouseRectWords> rects, size_t offset)
{
    RecordWords words;
    for (const MouseRectWords& rect : rects) {
        for (const auto& [at, value] : mouse_rect_words(rect)) {
            words[offset + at] = value;
        }
        offset += 44;
    }
    return words;
}

// ---------------------------------------------------------------- the lifecycle

const char* routine_name(Routine routine)
{
    // There is no default label, so a compiler can warn when a new Routine is not handled. The
    // return below the switch serves values outside the enum.
    switch (routine) {
    case Routine::query: return "query";
    case Routine::install: return "install";
    case Routine::initialize: return "initialize";
    case Routine::update: return "update";
    case Routine::generate: return "generate";
    case Routine::draw: return "draw";
    case Routine::kill: return "kill";
    }
    return "?";
}

// Calls straight through the header's function pointers, so each routine used must be set;
// routines_in_image can establish that beforehand. Only install and generate receive the argument.
void call_routine(GaugeHeader* header, const RoutineStep& step)
{
    switch (step.routine) {
    case Routine::query: header->query_routine(); break;
    case Routine::install: header->install_routine(step.argument); break;
    case Routine::initialize: header->initialize_routine(); break;
    case Routine::update: header->update_routine(); break;
    case Routine::generate: header->generate_routine(step.argument); break;
    case Routine::draw: header->draw_routine(); break;
    case Routine::kill: header->kill_routine(); break;
    }
}

// Each name must equal the string that the harness service logs, or the comparison fails for a
// correct gauge. Note that draw is forwarded as element_list_plot.
ServiceCall forwarded_call(const RoutineStep& step, uintptr_t root)
{
    switch (step.routine) {
    case Routine::query: return {"element_list_query", {root}};
    case Routine::install: return {"element_list_install", {root, step.argument}};
    case Routine::initialize: return {"element_list_initialize", {root}};
    case Routine::update: return {"element_list_update", {root}};
    case Routine::generate: return {"element_list_generate", {root, step.argument}};
    case Routine::draw: return {"element_list_plot", {root}};
    case Routine::kill: return {"element_list_kill", {root}};
    }
    return {};
}

// Running on to kill matters with the harness services: install points the root's loaded_image at
// the fake background and kill sets it to null again, so a shorter list leaves the pointer set.
std::vector<RoutineStep> whole_life(uint32_t handle, uint32_t phase)
{
    return {{Routine::query},  {Routine::install, handle}, {Routine::initialize}, {Routine::update},
            {Routine::generate, phase}, {Routine::draw}, {Routine::kill}};
}

::testing::AssertionResult lifecycle_calls(GaugeHeader* header, uintptr_t root, const std::vector<RoutineStep>& steps,
                                           const LifecycleAdditions& additions)
{
    // A mismatch does not stop the run, because later steps may depend on the state left by
    // earlier ones and are worth reporting too.
    std::ostringstream faults;
    for (size_t i = 0; i < steps.size(); ++i) {
        const RoutineStep& step = steps[i];
        const auto found = additions.find(step.routine);
        const std::vector<ServiceCall> expected =
            calls_of(step, root, found == additions.end() ? nullptr : &found->second);
        // Clearing right before the call leaves only this step's calls to compare. After the last
        // step the log still holds that step's calls, so nth_call can look at them.
        harness::calls().clear();
        call_routine(header, step);
        if (harness::calls() != expected) {
            // std::dec puts the stream back; otherwise the step numbers of later faults would
            // print in hexadecimal.
            faults << "\n  step " << i << ", " << routine_name(step.routine) << "(0x" << std::hex << step.argument
                   << std::dec << "): calls " << listed(harness::calls()) << ", expected " << listed(expected);
        }
    }
    if (faults.str().empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << faults.str();
}

::testing::AssertionResult reads_root_cell_at_call(GaugeHeader* header, const RoutineStep& step)
{
    ElementHeader** cell = header->elements_list;
    ElementHeader* const original = *cell;
    // A whole StaticImageElement is needed, not just a header, because the harness's install and
    // kill cast the root to that type and write its loaded_image.
    StaticImageElement stand_in = {};
    harness::calls().clear();
    *cell = &stand_in.header;
    call_routine(header, step);
    *cell = original;
    // The log is not cleared between the two calls, so it holds both in order. A routine that kept
    // the root from an earlier call would name the same element twice and fail.
    call_routine(header, step);
    // Only forwarded calls are expected, so a step for which the gauge makes calls of its own does
    // not pass here.
    const std::vector<ServiceCall> expected = {forwarded_call(step, arg(&stand_in)),
                                               forwarded_call(step, arg(original))};
    if (harness::calls() != expected) {
        return ::testing::AssertionFailure() << routine_name(step.routine) << ": calls " << listed(harness::calls())
                                             << ", expected " << listed(expected);
    }
    return ::testing::AssertionSuccess();
}

// nth counts from 0 and drops only on a matching service, since && skips the decrement for the
// others: nth = 1 passes over the first match and returns the second. The pointer leads into the
// log itself and goes stale once the log grows or is cleared.
const ServiceCall* nth_call(const std::string& service, size_t nth)
{
    for (const ServiceCall& call : harness::calls()) {
        if (call.service == service && nth-- == 0) {
            return &call;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- bitmaps

::testing::AssertionResult palette_bitmap(const BitmapResource& b, uint32_t id, int width, int height)
{
    if (!b.found) {
        return ::testing::AssertionFailure() << std::hex << id << " missing";
    }
    // A negative height marks rows stored top-down, so only its absolute value is compared.
    // Compression 0 is BI_RGB. The index count is zero for depths other than 8, where
    // bitmap_resource stops after the header.
    if (b.width != width || std::abs(b.height) != height || b.bit_count != 8 || b.compression != 0 ||
        b.palette_size > 256 || b.indices.size() != size_t(width) * height) {
        return ::testing::AssertionFailure() << std::hex << id << std::dec << ": " << b.width << "x" << b.height
                                             << ", " << b.bit_count << " bpp, compression " << b.compression << ", "
                                             << b.palette_size << " colours; expected " << width << "x" << height
                                             << ", 8 bpp, uncompressed";
    }
    // The OR is zero only when all three channels are zero; rgbReserved is not looked at.
    if (b.palette_0.rgbRed | b.palette_0.rgbGreen | b.palette_0.rgbBlue) {
        return ::testing::AssertionFailure() << std::hex << id << ": palette index 0 is not pure black";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult module_bitmaps(HMODULE module, const std::vector<ExpectedBitmap>& bitmaps)
{
    std::vector<uint32_t> expected_ids;
    for (const ExpectedBitmap& b : bitmaps) {
        expected_ids.push_back(b.id);
    }
    // bitmap_ids returns sorted ids, so the caller may list the bitmaps in any order. Comparing
    // the whole lists catches an extra bitmap as well as a missing one.
    std::sort(expected_ids.begin(), expected_ids.end());
    const std::vector<uint32_t> ids = bitmap_ids(module);
    if (ids != expected_ids) {
        return ::testing::AssertionFailure() << "bitmap ids " << listed(ids, true) << ", expected "
                                             << listed(expected_ids, true);
    }
    for (const ExpectedBitmap& b : bitmaps) {
        const BitmapResource bitmap = bitmap_resource(module, b.id);
        const ::testing::AssertionResult one = palette_bitmap(bitmap, b.id, b.width, b.height);
        if (!one) {
            return one;
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult no_bitmaps_at(HMODULE module, const std::vector<uint32_t>& ids)
{
    for (uint32_t id : ids) {
        if (bitmap_resource(module, id).found) {
            return ::testing::AssertionFailure() << "a bitmap at 0x" << std::hex << id;
        }
    }
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------- values

bool same_bits(double a, double b)
{
    // With == a NaN would differ even from itself, so the bytes are compared instead.
    return std::memcmp(&a, &b, sizeof a) == 0;
}
