/*
 * Opens a gauge module and proves its records before the host follows them. Module::open checks
 * the file, lets the system map it, compares the mapping with the checked bytes, then validates
 * ImportTable, Linkage and the gauge list. connect hands the module its service table and runs
 * module_init; the destructor undoes both and frees the library, with a count per image shared by
 * Modules that opened the same file. The walk functions then read a gauge's header, element tree,
 * failure lists and mouse list, reporting through Faults, which either throws at the first fault
 * or collects them all.
 */
#include "runtime/loader.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "base/file_path.h"
#include "base/error.h"
#include "base/error_line.h"
#include "runtime/element_kinds.h"
#include "runtime/guard.h"
#include "runtime/module_name.h"
#include "runtime/pe_format.h"

// Because this may return, each walk must itself stop or skip after a fault that makes further
// reading impossible.
void Faults::add(const std::string& what)
{
    if (!collect_) {
        throw fault(who_, what);
    }
    lines_.push_back(what);
}

// Finds an element by the address of its record; -1 for an address that is not in the tree, NULL
// included.
int GaugeLayout::index_of(const ElementHeader* e) const
{
    for (size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].record == e) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

namespace {

// Modules connected to this host, by image: the same file opened twice maps
// one image, which is initialised once and de-initialised with its last user.
std::map<HMODULE, int>& connections()
{
    // Looking up an image that nobody has connected adds it with a count of 0, which readers treat
    // as not connected.
    static std::map<HMODULE, int> counts;
    return counts;
}

// The loader maps the headers as they are in the file: the same section
// table means the image is the one checked (not, say, another module of the
// same name already loaded).
bool same_image(HMODULE handle, const std::vector<uint8_t>& file)
{
    auto* base = reinterpret_cast<const uint8_t*>(handle);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    // The section table follows the optional header. With e_lfanew 0x80 and an optional header of
    // 0xE0 bytes it starts at 0x80 + 0x18 + 0xE0 = 0x178, and four sections of 40 bytes make 160
    // bytes to compare.
    const size_t table = static_cast<size_t>(dos->e_lfanew) + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                         nt->FileHeader.SizeOfOptionalHeader;
    const size_t length = nt->FileHeader.NumberOfSections * sizeof(IMAGE_SECTION_HEADER);
    // The size test comes first: the counts are read from the mapped image, and another image's
    // could point past the end of the file's bytes.
    return table + length <= file.size() && std::memcmp(base + table, file.data() + table, length) == 0 &&
           std::memcmp(base, file.data(), sizeof(IMAGE_DOS_HEADER)) == 0;
}

std::string windows_error(DWORD code)
{
    return system_message(code);
}

}  // namespace

// Every refusal is thrown. The half-built Module is then destroyed, and once handle_ is set its
// destructor also frees the library.
std::unique_ptr<Module> Module::open(const std::string& given)
{
    std::unique_ptr<Module> m(new Module);
    m->name_ = file_name_of(given);
    std::string path = given;
    // Before anything opens it: a device would be read from without end.
    std::string refused;
    if (!module_path_allowed(path, refused)) {
        throw fault(m->name_, refused);
    }
    // Under Wine a Linux absolute path is reachable through drive Z:.
    if (!module_file_exists(path) && !path.empty() && path[0] == '/') {
        if (!module_path_allowed("Z:" + path, refused)) {
            throw fault(m->name_, refused);
        }
        if (module_file_exists("Z:" + path)) {
            path = "Z:" + path;
        }
    }
    if (!module_file_exists(path)) {
        throw fault(m->name_, "no such file (" + escape_input(given, 200) + ")");
    }
    m->path_ = path;
    // The loader maps only a file whose every structure was checked here.
    HeldFile file;
    std::string why;
    if (!read_module_file(path, file, why)) {
        throw fault(m->name_, why);
    }
    // Kept until after the load, when same_image compares these bytes with what was mapped.
    const std::vector<uint8_t>& bytes = file.bytes;
    PeImage image;
    if (!check_pe_image(bytes, image, why)) {
        throw fault(m->name_, why);
    }
    if (!image.linkage) {
        throw fault(m->name_, "not a gauge module: no export named Linkage");
    }
    if (!image.import_table) {
        throw fault(m->name_, "not a gauge module: no export named ImportTable");
    }
    // Makes failed loads return an error code instead of stopping the process with a system
    // message box. The mode holds for the whole process.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE handle = nullptr;
    DWORD code = 0;
    // No bounds are given, as the image's address is not known until the load returns.
    CallSite site{&m->name_, nullptr, nullptr, "library load (entry routine)"};
    std::string error, crash;
    // The loader runs the entry routine under its own handler, which undoes
    // a load that crashed; escaping past it would leave the image half-loaded.
    if (!observed(site, [&] {
            handle = LoadLibraryExW(wide_of(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
            // Taken right after the load, before another system call can replace the code.
            code = GetLastError();
        }, crash, error)) {
        throw HostError(error);
    }
    // A noted crash counts only if the load failed. If a handler inside the call dealt with it and
    // the image was still loaded, the module is accepted.
    if (!handle && !crash.empty()) {
        throw HostError(crash);
    }
    if (!handle) {
        if (code == ERROR_DLL_INIT_FAILED) {
            throw fault(m->name_, "its entry routine (DllMain) refused the load: it returned FALSE");
        }
        throw fault(m->name_, "the Windows loader refused it: " + windows_error(code));
    }
    // Stored before the remaining checks, so that a throw from any of them unloads the image
    // again.
    m->handle_ = handle;
    if (!same_image(handle, bytes)) {
        throw fault(m->name_, "the loader mapped another image than the file that was checked");
    }
    // Wine binds a routine its library lacks to a stub that ends the process
    // when called; Windows refuses such a load. So does the host.
    for (const PeImport& import : image.imports) {
        const std::string what =
            import.name.empty() ? "routine #" + std::to_string(import.ordinal) : quote_input(import.name);
        // The load has already brought in the libraries the module imports from, so their handles
        // are looked up without loading anything. An import with an empty name is asked for by
        // ordinal and reported as, say, "routine #17".
        HMODULE library = GetModuleHandleA(import.library.c_str());
        FARPROC wanted = library ? GetProcAddress(library, import.name.empty()
                                                               ? MAKEINTRESOURCEA(import.ordinal)
                                                               : import.name.c_str())
                                 : nullptr;
        if (!wanted) {
            throw fault(m->name_,
                        "imports " + what + " from " + escape_input(import.library) + ", which has no such routine");
        }
    }
    // The ranges come from the file's section table and hold for the image only because same_image
    // found the two tables equal.
    m->bounds_ = ImageBounds::of_image(handle, image);
    m->image_ = std::move(image);
    const ImageBounds& b = m->bounds_;
    auto* linkage = reinterpret_cast<ModuleLinkage*>(b.begin + m->image_.linkage);
    auto* imports = reinterpret_cast<ImportTable*>(b.begin + m->image_.import_table);
    // The host writes the service table's address into ImportTable.
    if (!b.writable(imports, sizeof(ImportTable))) {
        throw fault(m->name_, "ImportTable lies " + b.why_not(imports, sizeof(ImportTable), access_write));
    }
    // Covers Linkage up to the first cell of gauge_list; the list has no stored length, so the
    // loop below checks the later cells one at a time.
    if (!b.contains(linkage, offsetof(ModuleLinkage, gauge_list) + sizeof(void*))) {
        throw fault(m->name_, "Linkage lies " +
                                  b.why_not(linkage, offsetof(ModuleLinkage, gauge_list) + sizeof(void*),
                                            access_read));
    }
    const ImportEntry& first = imports->entries[0];
    const ImportEntry& second = imports->entries[1];
    if (first.import_id != import_id_panel_services) {
        throw fault(m->name_, "malformed ImportTable: entry 0 has import_id " + hex(first.import_id) + ", not 0xF");
    }
    // connect writes the service table's address into this field, so a second Module on the same
    // image finds it filled. It must be NULL only while the image has no connection.
    if (first.import_data != nullptr && connections()[handle] == 0) {
        throw fault(m->name_, "malformed ImportTable: entry 0 import_data is not NULL as stored");
    }
    if (second.import_id != import_id_end || second.import_data != nullptr) {
        throw fault(m->name_, "malformed ImportTable: entry 1 is not the terminating {0, NULL}");
    }
    if (linkage->module_id != module_id_gauge) {
        throw fault(m->name_, "Linkage.module_id is " + hex(linkage->module_id) + ", not 0x13");
    }
    // Both routines are optional: NULL passes, anything else must lie in an executable section.
    for (auto [routine, label] : {std::pair{linkage->module_init, "module_init"},
                                  std::pair{linkage->module_deinit, "module_deinit"}}) {
        if (routine && !b.in_code(reinterpret_cast<const void*>(routine))) {
            throw fault(m->name_, std::string("Linkage.") + label + " does not point into the module's code");
        }
    }
    // gauge_list: header pointers from byte 24 of Linkage on, ended by NULL.
    GaugeHeader** cell = linkage->gauge_list;
    // Each cell is checked before it is read, and NULL is tested before the limit, so a list of
    // exactly max_gauges gauges is accepted.
    for (size_t i = 0;; ++i, ++cell) {
        if (!b.contains(cell, sizeof *cell)) {
            throw fault(m->name_, "Linkage.gauge_list runs " + b.why_not(cell, sizeof *cell, access_read) +
                                      " without its NULL");
        }
        if (*cell == nullptr) {
            break;
        }
        if (i >= max_gauges) {
            throw fault(m->name_, "Linkage.gauge_list has no NULL within " + std::to_string(max_gauges) + " entries");
        }
        // Only the header's own extent is proved here; what it points to is left to walk_gauge.
        if (!b.contains(*cell, sizeof(GaugeHeader))) {
            throw fault(m->name_, "Linkage.gauge_list[" + std::to_string(i) + "] points " +
                                      b.why_not(*cell, sizeof(GaugeHeader), access_read));
        }
        m->gauges_.push_back(*cell);
    }
    // find_gauge relies on this when it takes the front of the list.
    if (m->gauges_.empty()) {
        throw fault(m->name_, "Linkage.gauge_list holds no gauge");
    }
    // Set last: the destructor uses these two only when connected_ is set, so a Module that failed
    // earlier never reaches them.
    m->linkage_ = linkage;
    m->imports_ = imports;
    return m;
}

// module_deinit has to run while the image is still mapped, so disconnecting comes before
// FreeLibrary. Faults are noted and not thrown, since a destructor must not let an exception out.
Module::~Module()
{
    // Only a connected Module gives up a count. With two on one image the first destroyed takes it
    // from 2 to 1 and does nothing more; the second reaches 0 and runs module_deinit.
    if (connected_ && --connections()[handle_] == 0) {
        if (auto routine = linkage_->module_deinit) {
            CallSite site{&name_, &bounds_, nullptr, "module_deinit"};
            std::string error;
            if (!guarded(site, [&] { routine(); }, error)) {
                note_late_fault(error);
            }
        }
        // Returns the field to NULL, which Module::open demands of an image without connections.
        imports_->entries[0].import_data = nullptr;
    }
    if (handle_) {
        // The entry routine runs again here, under the loader's handler,
        // which hides a crash: it is noted as a late fault.
        CallSite site{&name_, &bounds_, nullptr, "library unload (entry routine)"};
        std::string noted, error;
        HMODULE handle = handle_;
        // FreeLibrary drops one reference; the image goes, and its entry routine runs, only with
        // the last one. An escaped crash leaves its line in `error`, one that the loader hid
        // leaves it in `noted`.
        if (!observed(site, [&] { FreeLibrary(handle); }, noted, error) || !noted.empty()) {
            note_late_fault(error.empty() ? noted : error);
        }
    }
}

// `missing` may be NULL. It separates an id the module does not have from a bitmap that is there
// but malformed; both return false with a message.
bool Module::bitmap(uint32_t id, Bitmap& out, std::string& error, bool* missing) const
{
    if (missing) *missing = false;
    auto found = image_.bitmaps.find(id);
    if (found == image_.bitmaps.end()) {
        if (missing) *missing = true;
        error = "bitmap " + hex(id) + " not found in the module's resources";
        return false;
    }
    // Checked in the file; parsed again from the image, which the module
    // may have written to since.
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bounds_.begin + found->second.rva);
    std::string why;
    if (!parse_bitmap(data, found->second.size, out, why)) {
        error = "bitmap " + hex(id) + ": " + why;
        return false;
    }
    out.id = id;
    return true;
}

// A name that is unreadable, unterminated or too long comes back as "", so a caller can list the
// gauges of a faulty module without a throw.
std::string Module::gauge_name(const GaugeHeader* header) const
{
    long n = bounds_.string_length(header->gauge_name, max_name_length);
    return n < 0 ? std::string() : std::string(header->gauge_name, static_cast<size_t>(n));
}

// An empty name selects the first gauge. Otherwise the match is exact, and of several gauges with
// the same name the first in list order wins.
GaugeHeader* Module::find_gauge(const std::string& wanted) const
{
    if (wanted.empty()) {
        return gauges_.front();
    }
    for (GaugeHeader* h : gauges_) {
        if (gauge_name(h) == wanted) {
            return h;
        }
    }
    throw fault(name_, "no gauge named " + quote_input(wanted) + " (its gauges: " + gauge_names() + ")");
}

// For callers that were given no gauge name: throws when the choice would be ambiguous, listing
// the names to choose from.
GaugeHeader* Module::only_gauge() const
{
    if (gauges_.size() != 1) {
        throw fault(name_, "holds " + std::to_string(gauges_.size()) + " gauges (" + gauge_names() +
                               "): name one, as MODULE!GAUGE NAME");
    }
    return gauges_.front();
}

std::string Module::gauge_names() const
{
    std::string names;
    for (const GaugeHeader* h : gauges_) {
        if (!names.empty()) names += ", ";
        names += quote_input(gauge_name(h));
    }
    return names;
}

// Does nothing on a Module that is already connected. The first connection of an image stores the
// table and runs module_init; later ones only add to the count.
void Module::connect(PanelServices* services)
{
    if (connected_) {
        return;
    }
    // The image has a single import_data field, so all its users must share one service table.
    if (connections()[handle_] > 0) {
        if (imports_->entries[0].import_data != services) {
            throw fault(name_, "already connected to another service table");
        }
        ++connections()[handle_];
        connected_ = true;
        return;
    }
    // Stored before module_init runs, so that the routine can already call services.
    imports_->entries[0].import_data = services;
    if (linkage_->module_init) {
        CallSite site{&name_, &bounds_, nullptr, "module_init"};
        std::string error;
        auto routine = linkage_->module_init;
        if (!guarded(site, [&] { routine(); }, error)) {
            throw HostError(error);
        }
    }
    // Counted only once module_init has returned. After a failed init the Module stays
    // unconnected, and its destructor does not call module_deinit.
    ++connections()[handle_];
    connected_ = true;
}

// ---------------------------------------------------------------- records

std::vector<FailureRecord*> walk_failure_list(const ImageBounds& b, FailureRecord* list, Faults& faults,
                                              const std::string& owner)
{
    // When faults are collected, the records found before the fault are still returned, unlike in
    // walk_mouse_list, which gives back nothing.
    std::vector<FailureRecord*> records;
    for (size_t i = 0;; ++i) {
        FailureRecord* r = list + i;
        if (!b.contains(r, sizeof *r)) {
            faults.add(owner + ": failure list runs outside the module's image without its zero record");
            return records;
        }
        // The zero record is tested before the limit, so max_failures entries followed by a zero
        // record pass.
        if (r->failure_key == 0) {
            return records;
        }
        if (i >= max_failures) {
            faults.add(owner + ": failure list has no zero record within " + std::to_string(max_failures) + " entries");
            return records;
        }
        records.push_back(r);
    }
}

// Returns all records, the two end records included, or an empty vector after a fault. Both the
// host's own walk of a version-800 header and mouse_list_install use it.
std::vector<MouseRect*> walk_mouse_list(const ImageBounds& b, MouseRect* list, Faults& faults)
{
    std::vector<MouseRect*> records;
    if (!b.contains(list, sizeof(MouseRect))) {
        faults.add("mouse list does not lie inside the module's image");
        return records;
    }
    // parent, children, end of parent, end of list
    for (size_t i = 0;; ++i) {
        MouseRect* r = list + i;
        std::string at = "mouse list record " + std::to_string(i);
        if (!b.contains(r, sizeof *r)) {
            faults.add("mouse list runs outside the module's image without its end-of-list record");
            return {};
        }
        // Here the limit counts every record, the end records too, because it is tested before the
        // type is looked at.
        if (i >= max_mouse_rects) {
            faults.add("mouse list has no end-of-list record within " + std::to_string(max_mouse_rects) + " records");
            return {};
        }
        records.push_back(r);
        uint32_t t = r->rect_type;
        // Takes area_kind_parent_end as the highest known type, so a type added above it must move
        // this bound.
        if (t > area_kind_parent_end) {
            faults.add(at + ": unknown rect_type " + std::to_string(t));
            return {};
        }
        if (i == 0 && t != area_kind_parent) {
            faults.add(at + ": the list does not start with a parent record");
            return {};
        }
        if (i > 0 && t == area_kind_parent) {
            faults.add(at + ": a second parent record");
            return {};
        }
        if (t == area_kind_child) {
            // A child without a mouse_function is accepted, and so is a box of zero width or
            // height; only negative sizes are refused.
            if (r->mouse_function && !b.in_code(reinterpret_cast<const void*>(r->mouse_function))) {
                faults.add(at + ": mouse_function does not point into the module's code");
                return {};
            }
            const PixelBox& box = r->relative_box;
            if (box.width < 0 || box.height < 0) {
                faults.add(at + ": negative box size");
                return {};
            }
        }
        if (t == area_kind_list_end) {
            // The end record itself is already in `records`, so the one before it is at size() -
            // 2. The shortest list is parent, end of parent, end of list: 3 records. A parent
            // followed directly by the end of list has 2 and is refused.
            if (records.size() < 3 || records[records.size() - 2]->rect_type != area_kind_parent_end) {
                faults.add(at + ": end of list without an end-of-parent record before it");
                return {};
            }
            return records;
        }
        if (t == area_kind_parent_end) {
            MouseRect* next = r + 1;
            // Looks one record ahead so that the fault names this record. If the next one lies
            // outside the image nothing is said here, and the next round reports it.
            if (b.contains(next, sizeof *next) && next->rect_type != area_kind_list_end) {
                faults.add(at + ": end of parent not followed by the end-of-list record");
                return {};
            }
        }
    }
}

namespace {

// Carries what stays the same over the recursion of visit, which fills layout.elements in
// preorder. `seen` holds the records accepted so far, and with it a cyclic tree comes to an end.
struct TreeWalk {
    const ImageBounds& b;
    uint32_t version;
    GaugeHeader* header;
    Faults& faults;
    GaugeLayout& layout;
    std::set<const ElementHeader*> seen;

    bool code(const void* fn) { return fn == nullptr || b.in_code(fn); }

    // Checks one element's record; false if its shape forbids going on.
    bool check_record(ElementHeader* e, const std::string& label)
    {
        // A wrong back pointer is reported but does not end the walk, as nothing below reads
        // through it.
        if (e->gauge_header != header) {
            faults.add(label + ": gauge_header does not point at the gauge's header");
        }
        // visit has already refused types without a record size, so the kind looked up here is a
        // known one.
        if (!element_kind(e->element_type)->check(RecordCheck{b, version, faults}, e, label)) {
            return false;
        }
        if (e->failure_systems) {
            walk_failure_list(b, e->failure_systems, faults, label);
        }
        return true;
    }

    // The checks build on each other: the common header must be readable before its type is read,
    // the type gives the size, and the size gives the extent that must be writable. An element
    // that fails before it is added is skipped with its whole subtree.
    void visit(ElementHeader* e, int parent, int depth, const std::string& where)
    {
        // The position the element will take in layout.elements. A root with children A and B,
        // where A has a child C, gives root 0, A 1, C 2, B 3.
        const int index = static_cast<int>(layout.elements.size());
        if (!b.contains(e, sizeof(ElementHeader))) {
            faults.add(where + " points outside the module's image");
            return;
        }
        // Also refuses an element listed under two parents, since each entry has room for one
        // parent only.
        if (seen.count(e)) {
            faults.add(where + " leads back to an element already in the tree (a cycle or a shared element)");
            return;
        }
        // The root has depth 0, so a tree may have max_depth + 1 levels.
        if (depth > int(max_depth)) {
            faults.add(where + ": element tree deeper than " + std::to_string(max_depth));
            return;
        }
        if (layout.elements.size() >= max_elements) {
            faults.add("element tree has more than " + std::to_string(max_elements) + " elements");
            return;
        }
        std::string label = "element " + std::to_string(index) + " (" + element_kind_name(e->element_type) + ")";
        size_t size = element_record_size(e->element_type, version);
        if (size == 0) {
            faults.add("element " + std::to_string(index) + ": unknown element_type " + std::to_string(e->element_type));
            return;
        }
        if (!b.contains(e, size)) {
            faults.add(label + ": its " + std::to_string(size) + "-byte record runs past the module's image");
            return;
        }
        // Every kind has fields the host fills: a loaded image, variable
        // bindings, a text buffer.
        if (!b.writable(e, size)) {
            faults.add(label + ": its record lies " + b.why_not(e, size, access_write) +
                       " (the host fills fields in it)");
            return;
        }
        seen.insert(e);
        ElementInfo info;
        info.record = e;
        info.type = e->element_type;
        info.size = size;
        info.parent = parent;
        info.depth = depth;
        info.label = label;
        // Added before check_record, so when faults are collected a faulty element still keeps its
        // index and its place under its parent.
        layout.elements.push_back(info);
        if (parent >= 0) {
            // Parents are kept as indices because the vector may move its entries as it grows
            // during the walk. The root has parent -1 and skips this.
            layout.elements[parent].children.push_back(index);
        }
        if (!check_record(e, label)) {
            return;
        }
        if (!e->next_element) {
            return;
        }
        // next_element points at a NULL-ended array of child pointers. Every cell is checked
        // before it is read, and exactly max_children children are accepted.
        for (size_t i = 0;; ++i) {
            ElementHeader** cell = e->next_element + i;
            if (!b.contains(cell, sizeof *cell)) {
                faults.add(label + ": child list runs outside the module's image without its NULL");
                return;
            }
            if (*cell == nullptr) {
                return;
            }
            if (i >= max_children) {
                faults.add(label + ": child list has no NULL within " + std::to_string(max_children) + " entries");
                return;
            }
            // A fault inside one child does not stop the loop, so with collected faults its
            // siblings are still checked.
            visit(*cell, index, depth + 1, label + " child " + std::to_string(i));
        }
    }
};

}  // namespace

// Checks a gauge from its header down to its tree. With collected faults the result may be
// partial: the early returns are at faults that leave the following reads without ground, while
// other faults are noted and the walk goes on.
GaugeLayout walk_gauge(const Module& module, GaugeHeader* h, Faults& faults)
{
    GaugeLayout layout;
    const ImageBounds& b = module.bounds();
    layout.header = h;
    if (!b.contains(h, sizeof(GaugeHeader))) {
        faults.add("gauge header does not lie inside the module's image");
        return layout;
    }
    layout.version = h->gauge_header_version;
    if (layout.version != gauge_header_version_610 && layout.version != gauge_header_version_800) {
        faults.add("gauge header version " + std::to_string(layout.version) + " (this host knows 610 and 800)");
        return layout;
    }
    if (layout.version == gauge_header_version_800 && !b.contains(h, sizeof(GaugeHeader800))) {
        faults.add("version-800 gauge header runs past the module's image");
        return layout;
    }
    // string_length checks each byte itself and so may run before the pointer is tested; the order
    // of the branches below only picks the clearer message.
    long name_length = b.string_length(h->gauge_name, max_name_length);
    if (!b.contains(h->gauge_name, 1)) {
        faults.add("gauge_name points " + b.why_not(h->gauge_name, 1, access_read));
    } else if (name_length < 0) {
        faults.add("gauge_name is not a NUL-terminated string within readable sections of the module");
    } else {
        layout.name.assign(h->gauge_name, static_cast<size_t>(name_length));
    }
    const std::pair<const void*, const char*> routines[] = {
        {reinterpret_cast<const void*>(h->query_routine), "query_routine"},
        {reinterpret_cast<const void*>(h->install_routine), "install_routine"},
        {reinterpret_cast<const void*>(h->initialize_routine), "initialize_routine"},
        {reinterpret_cast<const void*>(h->update_routine), "update_routine"},
        {reinterpret_cast<const void*>(h->generate_routine), "generate_routine"},
        {reinterpret_cast<const void*>(h->draw_routine), "draw_routine"},
        {reinterpret_cast<const void*>(h->kill_routine), "kill_routine"},
        {reinterpret_cast<const void*>(h->gauge_callback), "gauge_callback"},
    };
    // NULL routines pass.
    for (auto [routine, label] : routines) {
        if (routine && !b.in_code(routine)) {
            faults.add(std::string("gauge header ") + label + " does not point into the module's code");
        }
    }
    if (layout.version == gauge_header_version_610 && (h->mouse_rect || h->gauge_callback)) {
        faults.add("version-610 gauge header has non-zero words 20 and 21");
    }
    // Proves only the cell that holds the root's address. The address itself is visit's to check,
    // which also turns down a NULL root as lying outside the image.
    if (!b.contains(h->elements_list, sizeof(ElementHeader*))) {
        faults.add("elements_list does not point at a cell inside the module's image");
        return layout;
    }
    ElementHeader* root = *h->elements_list;
    TreeWalk walk{b, layout.version, h, faults, layout, {}};
    walk.visit(root, -1, 0, "root element");
    // The list is empty when visit refused the root, and that fault has been reported already.
    if (!layout.elements.empty() && layout.elements[0].type != element_kind_fixed_image) {
        faults.add("root element is a " + std::string(element_kind_name(layout.elements[0].type)) +
                   ", not a static image");
    }
    // Version-610 gauges hand their list over at run time through mouse_list_install, where the
    // same walk checks it.
    if (layout.version == gauge_header_version_800 && h->mouse_rect) {
        layout.header_mouse_list = walk_mouse_list(b, h->mouse_rect, faults);
    }
    return layout;
}
