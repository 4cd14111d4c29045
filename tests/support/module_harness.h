// A recording stand-in for the host, for testing modules through their real
// files: it loads a .gau with the Windows loader and logs every service call.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gauge_records.h"
#include "panel_services.h"

struct ServiceCall {
    std::string service;
    std::vector<uintptr_t> args;
    bool operator==(const ServiceCall&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ServiceCall& call);

template <typename T>
uintptr_t arg(T* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

namespace harness {

// The recording table: every slot that modules may call logs itself; the
// others stay NULL so a stray call crashes the test instead of passing.
PanelServices* recording_services();
std::vector<ServiceCall>& calls();

// Clears the log and the variable table.
void reset();

// What lookup_var and initialize_var put into var_value, by token.
void set_variable(uint32_t token, double value);

// The loaded-image record element_list_install hands the root: the bitmap
// size sits at byte 4, as a real host keeps it.
struct FakeLoadedImage {
    uint32_t tag;
    PixelSize size;
};
FakeLoadedImage& fake_background();

// Key events in the order trigger_key_event received them.
std::vector<std::pair<uint32_t, uint32_t>> key_events();

}  // namespace harness

std::string module_path(const std::string& gauge);

class LoadedModule {
public:
    // A private load maps a copy of the file of its own, whose data no other
    // load has touched (no service table connected, no state changed).
    enum class Load { shared, private_copy };
    explicit LoadedModule(const std::string& gauge, Load load = Load::shared);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    HMODULE handle() const { return handle_; }
    ModuleLinkage* linkage() const { return linkage_; }
    ImportTable* imports() const { return imports_; }
    GaugeHeader* header() const { return linkage_->gauge_list[0]; }
    ElementHeader* root() const { return *header()->elements_list; }
    uint32_t resource_handle() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle_)); }

    // Writes the service table into the first import entry.
    void connect(PanelServices* services = harness::recording_services());

    // True when p lies inside the module's mapped image.
    bool in_image(const void* p) const;

private:
    std::string copy_;  // the private copy's file, removed after the unload
    HMODULE handle_ = nullptr;
    ModuleLinkage* linkage_ = nullptr;
    ImportTable* imports_ = nullptr;
    uintptr_t image_begin_ = 0;
    uintptr_t image_end_ = 0;
};

// A bitmap resource as the module carries it.
struct BitmapResource {
    bool found = false;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bit_count = 0;
    uint32_t compression = 0;
    uint32_t palette_size = 0;
    RGBQUAD palette_0 = {};
    std::vector<uint8_t> indices;  // top-down rows, width * |height|
    std::vector<RGBQUAD> palette;
    uint8_t index_at(int x, int y) const { return indices[static_cast<size_t>(y) * width + x]; }
    RGBQUAD colour_at(int x, int y) const { return palette[index_at(x, y)]; }
    bool black_at(int x, int y) const
    {
        const RGBQUAD c = colour_at(x, y);
        return c.rgbRed == 0 && c.rgbGreen == 0 && c.rgbBlue == 0;
    }
};
BitmapResource bitmap_resource(HMODULE module, uint32_t id);
// Ids of every bitmap resource the module carries, ascending.
std::vector<uint32_t> bitmap_ids(HMODULE module);

// A text buffer of exactly char_count + 1 bytes followed by guard bytes.
class GuardedText {
public:
    explicit GuardedText(uint32_t char_count);
    char* data() { return storage_.data(); }
    std::string text() const;
    bool terminated() const;  // a NUL within the char_count + 1 bytes
    bool guard_intact() const;

private:
    static constexpr size_t guard_size = 64;
    static constexpr char guard_byte = '\xA5';
    uint32_t char_count_;
    std::vector<char> storage_;
};

// Raw reads at byte offsets, so record checks do not trust the record definitions.
uint32_t word_at(const void* record, size_t offset);
double f64_at(const void* record, size_t offset);

// Expected words of a record, by byte offset; all other words must be zero.
using RecordWords = std::map<size_t, uint32_t>;
void add_f64(RecordWords& words, size_t offset, double value);
void add_text(RecordWords& words, size_t offset, const char* text);

// Checks a record word by word against `expected`; unnamed words must be 0.
::testing::AssertionResult record_words(const void* record, size_t size, const RecordWords& expected);
