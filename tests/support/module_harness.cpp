/*
 * Plays the host for a gauge DLL: a table of fake services logs each call with its arguments, and
 * helpers load the DLL, read its bitmaps and compare its raw records. A test passes
 * recording_services() to LoadedModule::connect, runs the gauge's routines, and then reads what
 * they called through harness::calls(). The log and the variable values are global and carry over
 * from one test to the next until reset() is called. The record helpers work on maps from byte
 * offset to word, which record_words compares with memory.
 */
#include "module_harness.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>

// The 0x prefix is written by hand, so a zero shows as 0x0. The stream goes back to decimal after
// each argument, which leaves the caller's later numbers unaffected.
std::ostream& operator<<(std::ostream& out, const ServiceCall& call)
{
    out << call.service << "(";
    for (size_t i = 0; i < call.args.size(); ++i) {
        out << (i ? ", " : "") << "0x" << std::hex << call.args[i] << std::dec;
    }
    return out << ")";
}

namespace harness {
namespace {

std::vector<ServiceCall> log;
// Values by variable id; an id that is not in the map reads as 0.0 in refresh.
std::map<uint32_t, double> variables;
// The one image that install hands to every root, so tests can change it through
// fake_background().
FakeLoadedImage background = {0x474D4931, {0, 0}};

// Each fake service logs through here. Pointers are kept as plain addresses, so an entry tells
// which object was passed but not what it held at that moment.
void record(const char* service, std::vector<uintptr_t> args)
{
    log.push_back({service, std::move(args)});
}

// The fakes are __stdcall to match the table's pointer types; on x86 the callee removes the
// arguments, and a mismatch would unbalance the stack. They all return 1.
uint32_t __stdcall query(ElementHeader* root)
{
    record("element_list_query", {arg(root)});
    return 1;
}

uint32_t __stdcall install(ElementHeader* root, uint32_t handle)
{
    record("element_list_install", {arg(root), handle});
    // The root must be a StaticImageElement that begins with its header, or this writes into
    // something else. Gauge code that reads loaded_image after install finds the fake background.
    reinterpret_cast<StaticImageElement*>(root)->loaded_image = &background;
    return 1;
}

uint32_t __stdcall initialize(ElementHeader* root)
{
    record("element_list_initialize", {arg(root)});
    return 1;
}

uint32_t __stdcall update(ElementHeader* root)
{
    record("element_list_update", {arg(root)});
    return 1;
}

uint32_t __stdcall generate(ElementHeader* root, uint32_t phase)
{
    record("element_list_generate", {arg(root), phase});
    return 1;
}

uint32_t __stdcall plot(ElementHeader* root)
{
    record("element_list_plot", {arg(root)});
    return 1;
}

uint32_t __stdcall kill(ElementHeader* root)
{
    record("element_list_kill", {arg(root)});
    // Undoes what install did, so the root no longer points at the background.
    reinterpret_cast<StaticImageElement*>(root)->loaded_image = nullptr;
    return 1;
}

uint32_t __stdcall mouse_install(MouseRect* list, GaugeHeader* header, PixelSize* size)
{
    record("mouse_list_install", {arg(list), arg(header), arg(size)});
    return 1;
}

uint32_t __stdcall mouse_register(MouseRect* list, GaugeHeader* header)
{
    record("mouse_list_register", {arg(list), arg(header)});
    return 1;
}

uint32_t __stdcall mouse_unregister(MouseRect* list, GaugeHeader* header)
{
    record("mouse_list_unregister", {arg(list), arg(header)});
    return 1;
}

// key_events() finds these entries by service name and relies on there being two arguments in this
// order.
uint32_t __stdcall key_event(uint32_t event_id, uint32_t value)
{
    record("trigger_key_event", {event_id, value});
    return 1;
}

// The current value moves to var_old before the new one is stored. If a variable is 5 at one
// lookup and 7 at the next, var_old ends as 5 and var_value as 7.
void refresh(ModuleVar* var)
{
    auto it = variables.find(var->var_id);
    var->var_old = var->var_value;
    var->var_value = it == variables.end() ? 0.0 : it->second;
}

uint32_t __stdcall initialize_var(ModuleVar* var)
{
    record("initialize_var", {arg(var)});
    refresh(var);
    return 1;
}

uint32_t __stdcall lookup_var(ModuleVar* var)
{
    record("lookup_var", {arg(var)});
    refresh(var);
    return 1;
}

PanelServices make_table()
{
    PanelServices table;
    // A service not assigned below stays null, so a gauge that calls it faults at once instead of
    // going on unrecorded.
    std::memset(&table, 0, sizeof table);
    table.element_list_query = query;
    table.element_list_install = install;
    table.element_list_initialize = initialize;
    table.element_list_update = update;
    table.element_list_generate = generate;
    table.element_list_plot = plot;
    table.element_list_kill = kill;
    table.mouse_list_install = mouse_install;
    table.mouse_list_register = mouse_register;
    table.mouse_list_unregister = mouse_unregister;
    table.trigger_key_event = key_event;
    table.initialize_var = initialize_var;
    table.lookup_var = lookup_var;
    return table;
}

PanelServices table = make_table();

}  // namespace

PanelServices* recording_services()
{
    return &table;
}

// Hands out the log itself, not a copy: clearing the result empties the log, and entries to be
// kept must be copied first.
std::vector<ServiceCall>& calls()
{
    return log;
}

// The service table, the fake background and any loaded_image already set in a module stay as they
// are.
void reset()
{
    log.clear();
    variables.clear();
}

void set_variable(uint32_t token, double value)
{
    variables[token] = value;
}

FakeLoadedImage& fake_background()
{
    return background;
}

std::vector<std::pair<uint32_t, uint32_t>> key_events()
{
    std::vector<std::pair<uint32_t, uint32_t>> events;
    for (const auto& call : log) {
        if (call.service == "trigger_key_event") {
            // The arguments were recorded from uint32_t values, so narrowing them again loses
            // nothing.
            events.emplace_back(static_cast<uint32_t>(call.args[0]), static_cast<uint32_t>(call.args[1]));
        }
    }
    return events;
}

}  // namespace harness

std::string module_path(const std::string& gauge)
{
    return std::string(MODULE_DIR) + "/" + gauge + ".gau";
}

// A failed copy or load returns early instead of throwing, so the caller has to test the object,
// as module_loaded does.
LoadedModule::LoadedModule(const std::string& gauge, Load load)
{
    std::string path = module_path(gauge);
    // Loading the same path twice in a process yields the same module with its data shared. A copy
    // under another path gets an image and globals of its own.
    if (load == Load::private_copy) {
        static int copies = 0;
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        // The process id keeps parallel test runs apart, and the counter keeps copies within one
        // run apart. GetTempPathA ends the directory with a backslash, so the name can follow
        // directly.
        copy_ = std::string(dir) + gauge + "_private_" + std::to_string(GetCurrentProcessId()) + "_" +
                std::to_string(++copies) + ".gau";
        if (!CopyFileA(path.c_str(), copy_.c_str(), FALSE)) {
            // Forgetting the name keeps the destructor from deleting a file that was not created
            // here.
            copy_.clear();
            return;
        }
        path = copy_;
    }
    handle_ = LoadLibraryA(path.c_str());
    if (!handle_) {
        return;
    }
    linkage_ = reinterpret_cast<ModuleLinkage*>(GetProcAddress(handle_, "Linkage"));
    imports_ = reinterpret_cast<ImportTable*>(GetProcAddress(handle_, "ImportTable"));
    // A module handle is the base address of the mapped image, so the headers can be read in
    // place: e_lfanew leads to the NT headers, and SizeOfImage gives the mapped extent that
    // in_image tests against.
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(handle_);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(reinterpret_cast<const char*>(handle_) + dos->e_lfanew);
    image_begin_ = reinterpret_cast<uintptr_t>(handle_);
    image_end_ = image_begin_ + nt->OptionalHeader.SizeOfImage;
}

LoadedModule::~LoadedModule()
{
    // The module must be released before its file is deleted, because Windows does not delete a
    // DLL that is still mapped.
    if (handle_) {
        FreeLibrary(handle_);
    }
    if (!copy_.empty()) {
        DeleteFileA(copy_.c_str());
    }
}

void LoadedModule::connect(PanelServices* services)
{
    // Needs a loaded module with ImportTable found, and has to run before any routine that uses a
    // service.
    imports_->entries[0].import_data = services;
}

bool LoadedModule::in_image(const void* p) const
{
    const auto address = reinterpret_cast<uintptr_t>(p);
    // The range is half open: image_end_ is the first address past the image and is not part of
    // it.
    return address >= image_begin_ && address < image_end_;
}

// Parses a bitmap resource, which has no .bmp file header: info header, palette, then rows. The
// indices come out top-down and without padding, whichever way the rows are stored.
BitmapResource bitmap_resource(HMODULE module, uint32_t id)
{
    BitmapResource bitmap;
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_BITMAP));
    if (!found) {
        return bitmap;
    }
    HGLOBAL loaded = LoadResource(module, found);
    const auto* bytes = static_cast<const uint8_t*>(LockResource(loaded));
    const DWORD size = SizeofResource(module, found);
    if (!bytes || size < sizeof(BITMAPINFOHEADER)) {
        return bitmap;
    }
    BITMAPINFOHEADER info;
    std::memcpy(&info, bytes, sizeof info);
    bitmap.found = true;
    bitmap.width = info.biWidth;
    bitmap.height = info.biHeight;
    bitmap.bit_count = info.biBitCount;
    bitmap.compression = info.biCompression;
    // For other depths only the header fields are filled in. found stays true, so palette_bitmap
    // can report the actual depth.
    if (info.biBitCount != 8) {
        return bitmap;
    }
    // A biClrUsed of 0 means the full palette, 256 entries at 8 bpp.
    bitmap.palette_size = info.biClrUsed ? info.biClrUsed : 256;
    const uint8_t* palette = bytes + info.biSize;
    bitmap.palette.resize(256);
    std::memcpy(bitmap.palette.data(), palette, bitmap.palette_size * sizeof(RGBQUAD));
    bitmap.palette_0 = bitmap.palette[0];
    const uint8_t* rows = palette + bitmap.palette_size * sizeof(RGBQUAD);
    const int width = info.biWidth;
    const int height = info.biHeight < 0 ? -info.biHeight : info.biHeight;
    // Stored rows are padded to a multiple of 4 bytes: a width of 5 gives (5 + 3) & ~3 = 8, and a
    // width of 8 stays 8.
    const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t(3);
    // Rows that would end past the resource are not copied, and the bitmap is reported as not
    // found.
    if (rows + stride * height > bytes + size) {
        bitmap.found = false;
        return bitmap;
    }
    bitmap.indices.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // A positive height means the bottom row is stored first: with a height of 3, row 0 is
        // taken from stored row 2.
        const int source_row = info.biHeight < 0 ? y : height - 1 - y;
        std::memcpy(&bitmap.indices[static_cast<size_t>(y) * width], rows + stride * source_row, width);
    }
    return bitmap;
}

namespace {

BOOL CALLBACK collect_bitmap_id(HMODULE, LPCSTR, LPSTR name, LONG_PTR ids)
{
    // An integer id arrives inside the pointer value itself. Resources named by a string have no
    // such id and are skipped; returning TRUE keeps the enumeration going.
    if (IS_INTRESOURCE(name)) {
        reinterpret_cast<std::vector<uint32_t>*>(ids)->push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name)));
    }
    return TRUE;
}

}  // namespace

std::vector<uint32_t> bitmap_ids(HMODULE module)
{
    std::vector<uint32_t> ids;
    EnumResourceNamesA(module, reinterpret_cast<LPCSTR>(RT_BITMAP), collect_bitmap_id, reinterpret_cast<LONG_PTR>(&ids));
    // module_bitmaps compares this with its own sorted list. A module without bitmaps gives an
    // empty vector.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Room for the characters and a terminator is zeroed, and guard bytes follow. With a char_count of
// 10, bytes 0 to 10 are text and the guard starts at 11.
GuardedText::GuardedText(uint32_t char_count)
    : char_count_(char_count), storage_(char_count + 1 + guard_size, guard_byte)
{
    std::memset(storage_.data(), 0, char_count + 1);
}

std::string GuardedText::text() const
{
    const char* begin = storage_.data();
    // The bound stops the scan before the guard when a writer left no terminator.
    return std::string(begin, strnlen(begin, char_count_ + 1));
}

bool GuardedText::terminated() const
{
    return std::memchr(storage_.data(), 0, char_count_ + 1) != nullptr;
}

bool GuardedText::guard_intact() const
{
    // Starts right after the terminator's place, so writing even one byte too many can be seen.
    for (size_t i = char_count_ + 1; i < storage_.size(); ++i) {
        if (storage_[i] != guard_byte) {
            return false;
        }
    }
    return true;
}

// memcpy allows any alignment and type of record. The caller must make sure that four bytes are
// readable at the offset.
uint32_t word_at(const void* record, size_t offset)
{
    uint32_t word;
    std::memcpy(&word, static_cast<const char*>(record) + offset, sizeof word);
    return word;
}

double f64_at(const void* record, size_t offset)
{
    double value;
    std::memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
    return value;
}

// The halves keep their memory order, low half first on x86: 1.0 gives 0 at `offset` and
// 0x3FF00000 at `offset` + 4.
void add_f64(RecordWords& words, size_t offset, double value)
{
    uint32_t halves[2];
    std::memcpy(halves, &value, sizeof value);
    words[offset] = halves[0];
    words[offset + 4] = halves[1];
}

void add_text(RecordWords& words, size_t offset, const char* text)
{
    // The terminator counts as text. "Arial" takes 6 bytes: one full word, then a word holding
    // 'l', the terminator and two zero bytes, because `word` starts at 0.
    const size_t length = std::strlen(text) + 1;
    for (size_t i = 0; i < length; i += 4) {
        uint32_t word = 0;
        std::memcpy(&word, text + i, std::min<size_t>(4, length - i));
        words[offset + i] = word;
    }
}

::testing::AssertionResult record_words(const void* record, size_t size, const RecordWords& expected)
{
    std::string faults;
    // The loop below would never reach an offset that is misaligned or past the end, so such an
    // entry is reported here instead of being silently ignored.
    for (const auto& [offset, value] : expected) {
        if (offset % 4 != 0 || offset + 4 > size) {
            faults += " expected offset " + std::to_string(offset) + " is outside the record;";
        }
    }
    // Walks the record rather than the map, so words that nobody named are checked against zero
    // too. All differences are gathered into one message.
    for (size_t offset = 0; offset + 4 <= size; offset += 4) {
        const auto it = expected.find(offset);
        const uint32_t want = it == expected.end() ? 0 : it->second;
        const uint32_t have = word_at(record, offset);
        if (have != want) {
            char line[96];
            std::snprintf(line, sizeof line, " byte %zu: 0x%08X, expected 0x%08X;", offset, have, want);
            faults += line;
        }
    }
    if (faults.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "record differs:" << faults;
}
