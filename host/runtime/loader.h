// Loading a module through the Windows loader and walking its records. The
// file is checked from its bytes first (pe_format.h); nothing its records
// point at is followed before it has been checked to lie in a section with
// the access the use needs; every list and tree must end within bounds and
// within sane limits.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "drawing/bitmaps.h"
#include "framework/gauge_records.h"
#include "runtime/image_bounds.h"
#include "framework/panel_services.h"
#include "runtime/pe_format.h"

// Faults found while walking records: either collected (inspect) or thrown
// as one HostError at the first (everything else).
class Faults {
public:
    explicit Faults(std::string who, bool collect = false) : who_(std::move(who)), collect_(collect) {}
    void add(const std::string& what);
    bool any() const { return !lines_.empty(); }
    const std::vector<std::string>& lines() const { return lines_; }
    const std::string& who() const { return who_; }

private:
    std::string who_;
    bool collect_;
    std::vector<std::string> lines_;
};

// Limits that keep a malformed module from making the host walk forever.
enum : size_t {
    max_gauges = 64,
    max_elements = 1024,
    max_children = 256,
    max_depth = 32,
    max_calibration = 256,
    max_failures = 64,
    max_mouse_rects = 256,
    max_switch_count = 64,
    max_char_count = 256,
    max_name_length = 255,
    max_bitmap_side = 4096,
};

struct ElementInfo {
    ElementHeader* record = nullptr;
    uint32_t type = 0;
    size_t size = 0;  // record length for its type and the header version
    int parent = -1;  // index in GaugeLayout::elements
    int depth = 0;
    std::vector<int> children;
    std::string label;  // "element 3 (needle)", for messages
};


struct GaugeLayout {
    GaugeHeader* header = nullptr;
    uint32_t version = 0;
    std::string name;
    // Parents before children, each child's subtree right after it.
    std::vector<ElementInfo> elements;
    std::vector<MouseRect*> header_mouse_list;  // version 800, word 20
    ElementHeader* root() const { return elements.empty() ? nullptr : elements[0].record; }
    int index_of(const ElementHeader* e) const;
};

class Module {
public:
    // Loads the file and checks its exports and import table; throws HostError.
    static std::unique_ptr<Module> open(const std::string& path);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; }  // the file name, for messages
    HMODULE handle() const { return handle_; }
    const ImageBounds& bounds() const { return bounds_; }
    // Bitmap resource `id`, from the resource tree checked in the file;
    // false with error (and *missing set when the module has no such bitmap).
    bool bitmap(uint32_t id, Bitmap& out, std::string& error, bool* missing = nullptr) const;
    ModuleLinkage* linkage() const { return linkage_; }
    ImportTable* imports() const { return imports_; }
    const std::vector<GaugeHeader*>& gauges() const { return gauges_; }

    // The gauge of that name, or the first when name is empty; throws HostError.
    GaugeHeader* find_gauge(const std::string& name) const;
    // The module's one gauge; throws when it holds more than one.
    GaugeHeader* only_gauge() const;
    // Every gauge's name, quoted, for a name not found.
    std::string gauge_names() const;
    std::string gauge_name(const GaugeHeader* header) const;

    // Writes the service table into import entry 0 and calls module_init.
    // Throws HostError if module_init fails.
    void connect(PanelServices* services);
    bool connected() const { return connected_; }

private:
    Module() = default;
    std::string path_;
    std::string name_;
    HMODULE handle_ = nullptr;
    ImageBounds bounds_;
    PeImage image_;
    ModuleLinkage* linkage_ = nullptr;
    ImportTable* imports_ = nullptr;
    std::vector<GaugeHeader*> gauges_;
    bool connected_ = false;
};

// Walks one gauge: header, element tree and its records, header mouse list.
GaugeLayout walk_gauge(const Module& module, GaugeHeader* header, Faults& faults);

// Checks a mouse list's shape: parent, children, end of parent, end of list.
std::vector<MouseRect*> walk_mouse_list(const ImageBounds& bounds, MouseRect* list, Faults& faults);

// The failure records before the terminator.
std::vector<FailureRecord*> walk_failure_list(const ImageBounds& bounds, FailureRecord* list, Faults& faults,
                                              const std::string& owner);
