// The records a gauge module hands to its host. They are an exchange format:
// little-endian, 32-bit pointers, 4-byte packing, field order and offsets
// fixed. Both sides (modules and the panel host) include this header and
// nothing else of each other.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if !defined(__i386__) && !defined(_M_IX86)
#error "gauge records describe a 32-bit x86 image; build with the i686 toolchain"
#endif

#pragma pack(push, 4)

// Fixed-layout records through which a host reaches everything a gauge module owns. From
// ModuleLinkage the path runs to a GaugeHeader, through its elements_list cell to the root
// element, and on through the NULL-terminated child arrays. Each element record begins with an
// ElementHeader, so one ElementHeader pointer can stand for any of them and element_type tells
// which record it really is. Calls in the other direction start from ImportTable, whose first
// entry leads to the host's services. The assertions at the end pin sizes and offsets, so a
// changed field stops the build instead of shifting what the other side reads.
struct GaugeHeader;
struct ElementHeader;
struct ModuleVar;
struct NeedleElement800;

// Every routine that crosses between host and module is __stdcall (callee pops).
typedef void(__stdcall* ModuleRoutine)();
// Because the callee pops its arguments, a routine must have exactly the signature of the slot it
// is stored in. A routine without arguments called through LifecycleRoutineArg would leave four
// bytes on the stack.
typedef void(__stdcall* LifecycleRoutine)();
typedef void(__stdcall* LifecycleRoutineArg)(uint32_t);
typedef double(__stdcall* VarCallback)(ModuleVar* var);
// Receives a bare number, not the element, so the routine has to know by itself which text buffer
// it serves.
typedef double(__stdcall* StringCallback)(double value);
typedef double(__stdcall* ElementCallback)(NeedleElement800* element);
typedef uint32_t(__stdcall* MouseFunction)(uint32_t a, uint32_t b);
typedef void(__stdcall* GaugeCallback)(GaugeHeader* header, uint32_t notification, uint32_t extra);

struct PixelPoint {
    int32_t x;
    int32_t y;
};

struct PixelSize {
    int32_t cx;
    int32_t cy;
};

struct PixelBox {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// ---------------------------------------------------------------- linkage

struct ImportEntry {
    uint32_t import_id;
    // Null in the module's image until the host fills it in. panel_services() rereads it on each
    // call, so the routines need no cached copy.
    void* import_data;
};

enum : uint32_t {
    import_id_panel_services = 0x0000000F,
    import_id_end = 0,
};

struct ImportTable {
    // One entry for the services and one with id 0 that closes the table.
    ImportEntry entries[2];
};

struct ModuleLinkage {
    uint32_t module_id;
    ModuleRoutine module_init;
    ModuleRoutine module_deinit;
    uint32_t module_flags;
    uint32_t module_priority;
    // Not the same number as gauge_header_version: a version-800 module stores 0x800 (2048) here
    // and decimal 800 in its header, while a version-610 module stores 0 here and 610 there.
    uint32_t module_version;
    // listed_header reads entry 0 at each call, so the routines follow whatever header stands
    // there at that moment.
    GaugeHeader* gauge_list[2];  // one header, then NULL
};

enum : uint32_t {
    module_id_gauge = 0x13,
    gauge_header_version_610 = 610,
    gauge_header_version_800 = 800,
    module_version_610 = 0,
    module_version_800 = 0x800,
};

// Declared ahead because GaugeHeader points to it; the definition comes with the mouse records
// below.
struct MouseRect;

struct GaugeHeader {
    uint32_t gauge_header_version;
    const char* gauge_name;
    // Two steps to the root: this points at a cell, and the cell points at the element. The header
    // can therefore be initialized with the cell's address before the root record is defined, as
    // ardwick does.
    ElementHeader** elements_list;  // cell holding the root element
    LifecycleRoutine query_routine;
    LifecycleRoutineArg install_routine;
    LifecycleRoutine initialize_routine;
    LifecycleRoutine update_routine;
    LifecycleRoutineArg generate_routine;
    LifecycleRoutine draw_routine;
    LifecycleRoutine kill_routine;
    // The number in a reserved name of this record is a word index, not a byte offset: word 10
    // lies at byte 40. The element records below use byte offsets instead.
    uint32_t reserved_10;
    uint32_t size_x_mm;
    uint32_t reserved_12[8];
    // Word 20, byte 80. Version-610 gauges pass their list to mouse_list_install and
    // mouse_list_register instead.
    MouseRect* mouse_rect;          // version 800 only
    GaugeCallback gauge_callback;   // version 800 only
};

// The version-800 header: the same 22 words, stored as 49.
struct GaugeHeader800 {
    GaugeHeader header;
    // 22 + 27 = 49 words, or 196 bytes. The 22-word header comes first, so a GaugeHeader pointer
    // to it is valid for both versions.
    uint32_t reserved_22[27];
};

// ---------------------------------------------------------------- elements

enum : uint32_t {
    element_type_static_image = 0,
    element_type_needle = 1,
    element_type_string = 2,
    element_type_icon = 4,
};

enum : uint32_t {
    image_flag_transparent = 0x1,        // pure black is not drawn
    // Bit 30, switched by set_element_hidden while the gauge runs; the remaining bits keep the
    // values the module was built with.
    image_flag_hidden = 0x40000000,      // the element itself is not drawn
};

struct FailureRecord {
    // Since 0 is the terminator, an element without failures still points to a list of one record,
    // as both ardwick elements do.
    uint32_t failure_key;  // 0 ends a list
    uint32_t failure_action;
    uint32_t reserved;
};

// Fifteen words, 60 bytes. It has to stay the first member of each element record, because code
// such as background_size casts an ElementHeader pointer to the full type.
struct ElementHeader {
    uint32_t element_type;
    uint32_t resource_id;
    PixelPoint position;
    PixelPoint previous_position;
    // A point inside the element's own bitmap, whereas position lies outside it. Ardwick's needle
    // has position (148, 148), the dial's pivot, and ofs (12, 12), where the art draws the
    // needle's hub.
    PixelPoint ofs;
    GaugeHeader* gauge_header;
    ElementHeader* previous_element;
    // Points to an array of child pointers, not to a sibling. Ardwick's dial has {needle, NULL}.
    ElementHeader** next_element;  // NULL-terminated children, or NULL
    FailureRecord* failure_systems;
    uint32_t image_flags;
    uint32_t aircraft_special_instrumentation;
    uint32_t reserved;
};

struct ModuleVar {
    uint32_t var_id;
    void* var_ptr;
    uint32_t var_type;
    // At byte 12 only because of the 4-byte packing. With 8-byte alignment of doubles it would
    // move to 16 and the record would grow from 28 to 32 bytes, shifting everything behind it in
    // the elements.
    double var_value;
    double var_old;
};

// Ties a value to a pixel the needle points at, not to an angle. With ardwick's pivot (148, 148),
// the entry (259, 148) for 0 lies straight right of it, and (26, 171) for 100 lies 122 left and 23
// down, which is 169.3 degrees clockwise.
struct NonlinearityPoint {
    int32_t x;
    int32_t y;
    double value;
    double host;
};

struct StaticImageElement {
    ElementHeader header;
    void* loaded_image;  // host record; the bitmap's PixelSize sits at byte 4
    uint32_t host[4];
};

struct StaticImageElement800 {
    StaticImageElement image;
    uint32_t reserved_800[4];
};

struct NeedleElement {
    ElementHeader header;
    ModuleVar source_var;
    VarCallback update_cb;
    uint32_t reserved_92[3];
    PixelPoint aux_point;
    NonlinearityPoint* nonlinearity_table;
    // The table has no closing entry, so this count is the only thing that states its length and
    // must change along with it.
    uint32_t nonlinearity_table_size;
    uint32_t max_degrees_per_tick;
    uint32_t host[25];
};

struct NeedleElement800 {
    NeedleElement needle;  // update_cb NULL
    // Follows the complete 224-byte NeedleElement, so the shared fields keep their offsets. The
    // callback gets the whole element and reaches its variable through needle.source_var.
    ElementCallback element_cb;
    uint32_t reserved_228[2];
};

struct IconElement {
    ElementHeader header;
    ModuleVar source_var;
    VarCallback update_cb;
    // Four words here against three in NeedleElement, which puts switch_type at byte 108. The two
    // records agree only up to update_cb at byte 88.
    uint32_t reserved_92[4];
    uint32_t switch_type;
    uint32_t switch_count;
    uint32_t host[4];
};

struct StringElement {
    ElementHeader header;
    // Three variables take 84 bytes, so the fields after them start at 60 + 84 = 144 and update_cb
    // sits at 180, not at 88 as in needles and icons.
    ModuleVar source_var[3];
    uint32_t host_144[9];
    StringCallback update_cb;
    // Needs char_count + 1 bytes: copy_text writes up to char_count characters and then the NUL.
    // With a char_count of 5 the NUL can land at index 5.
    char* text_buffer;
    uint32_t reserved_188;
    PixelSize box_size;
    uint32_t reserved_200[2];
    uint32_t fore_color;
    uint32_t back_color;
    uint32_t highlight_color;
    uint32_t reserved_220[7];
    // Stored inside the record, not pointed to; its 32 bytes carry the offset from 248 to 280.
    char font_name[32];
    uint32_t font_weight;
    uint32_t font_charset;
    uint32_t draw_text_flags;
    uint32_t char_count;
    uint32_t host_296[3];
};

// ---------------------------------------------------------------- mouse

enum : uint32_t {
    // A list is a flat array whose order gives the nesting: a parent, its children, an end of
    // parent, and last this end of list. Ardwick's list has no children and still needs all three
    // other records.
    rect_type_end_of_list = 0,
    rect_type_parent = 1,
    rect_type_child = 2,
    rect_type_end_of_parent = 3,
};

struct MouseRect {
    uint32_t rect_type;
    PixelBox relative_box;
    int32_t cursor;
    uint32_t help_id;
    uint32_t mouse_flags;
    uint32_t event_id;
    // The builders in record_shapes.h fill either this or event_id for a clickable child and leave
    // the other at zero.
    MouseFunction mouse_function;
    uint32_t api_data;
};

#pragma pack(pop)

// ---------------------------------------------------------------- layout

static_assert(sizeof(void*) == 4);

static_assert(sizeof(ImportEntry) == 8);
static_assert(offsetof(ImportEntry, import_id) == 0);
static_assert(offsetof(ImportEntry, import_data) == 4);
static_assert(sizeof(ImportTable) == 16);

static_assert(sizeof(ModuleLinkage) == 32);
static_assert(offsetof(ModuleLinkage, module_id) == 0);
static_assert(offsetof(ModuleLinkage, module_init) == 4);
static_assert(offsetof(ModuleLinkage, module_deinit) == 8);
static_assert(offsetof(ModuleLinkage, module_flags) == 12);
static_assert(offsetof(ModuleLinkage, module_priority) == 16);
static_assert(offsetof(ModuleLinkage, module_version) == 20);
static_assert(offsetof(ModuleLinkage, gauge_list) == 24);

static_assert(sizeof(GaugeHeader) == 88);
static_assert(offsetof(GaugeHeader, gauge_header_version) == 0);
static_assert(offsetof(GaugeHeader, gauge_name) == 4);
static_assert(offsetof(GaugeHeader, elements_list) == 8);
static_assert(offsetof(GaugeHeader, query_routine) == 12);
static_assert(offsetof(GaugeHeader, install_routine) == 16);
static_assert(offsetof(GaugeHeader, initialize_routine) == 20);
static_assert(offsetof(GaugeHeader, update_routine) == 24);
static_assert(offsetof(GaugeHeader, generate_routine) == 28);
static_assert(offsetof(GaugeHeader, draw_routine) == 32);
static_assert(offsetof(GaugeHeader, kill_routine) == 36);
static_assert(offsetof(GaugeHeader, reserved_10) == 40);
static_assert(offsetof(GaugeHeader, size_x_mm) == 44);
static_assert(offsetof(GaugeHeader, reserved_12) == 48);
static_assert(offsetof(GaugeHeader, mouse_rect) == 80);
static_assert(offsetof(GaugeHeader, gauge_callback) == 84);
// Ardwick keeps its state word directly behind the header, at byte 196, so this size also fixes
// where that word lies.
static_assert(sizeof(GaugeHeader800) == 49 * 4);

static_assert(sizeof(FailureRecord) == 12);
static_assert(offsetof(FailureRecord, failure_key) == 0);
static_assert(offsetof(FailureRecord, failure_action) == 4);
static_assert(offsetof(FailureRecord, reserved) == 8);

static_assert(sizeof(ElementHeader) == 60);
static_assert(offsetof(ElementHeader, element_type) == 0);
static_assert(offsetof(ElementHeader, resource_id) == 4);
static_assert(offsetof(ElementHeader, position) == 8);
static_assert(offsetof(ElementHeader, previous_position) == 16);
static_assert(offsetof(ElementHeader, ofs) == 24);
static_assert(offsetof(ElementHeader, gauge_header) == 32);
static_assert(offsetof(ElementHeader, previous_element) == 36);
static_assert(offsetof(ElementHeader, next_element) == 40);
static_assert(offsetof(ElementHeader, failure_systems) == 44);
static_assert(offsetof(ElementHeader, image_flags) == 48);
static_assert(offsetof(ElementHeader, aircraft_special_instrumentation) == 52);
static_assert(offsetof(ElementHeader, reserved) == 56);

static_assert(sizeof(ModuleVar) == 28);
static_assert(offsetof(ModuleVar, var_id) == 0);
static_assert(offsetof(ModuleVar, var_ptr) == 4);
static_assert(offsetof(ModuleVar, var_type) == 8);
static_assert(offsetof(ModuleVar, var_value) == 12);
static_assert(offsetof(ModuleVar, var_old) == 20);

static_assert(sizeof(NonlinearityPoint) == 24);
static_assert(offsetof(NonlinearityPoint, x) == 0);
static_assert(offsetof(NonlinearityPoint, y) == 4);
static_assert(offsetof(NonlinearityPoint, value) == 8);
static_assert(offsetof(NonlinearityPoint, host) == 16);

static_assert(sizeof(StaticImageElement) == 80);
static_assert(offsetof(StaticImageElement, loaded_image) == 60);
static_assert(offsetof(StaticImageElement, host) == 64);
static_assert(sizeof(StaticImageElement800) == 96);
static_assert(offsetof(StaticImageElement800, reserved_800) == 80);

static_assert(sizeof(NeedleElement) == 224);
static_assert(offsetof(NeedleElement, source_var) == 60);
static_assert(offsetof(NeedleElement, update_cb) == 88);
static_assert(offsetof(NeedleElement, reserved_92) == 92);
static_assert(offsetof(NeedleElement, aux_point) == 104);
static_assert(offsetof(NeedleElement, nonlinearity_table) == 112);
static_assert(offsetof(NeedleElement, nonlinearity_table_size) == 116);
static_assert(offsetof(NeedleElement, max_degrees_per_tick) == 120);
static_assert(offsetof(NeedleElement, host) == 124);
static_assert(sizeof(NeedleElement800) == 236);
static_assert(offsetof(NeedleElement800, element_cb) == 224);
static_assert(offsetof(NeedleElement800, reserved_228) == 228);

static_assert(sizeof(IconElement) == 132);
static_assert(offsetof(IconElement, source_var) == 60);
static_assert(offsetof(IconElement, update_cb) == 88);
static_assert(offsetof(IconElement, reserved_92) == 92);
static_assert(offsetof(IconElement, switch_type) == 108);
static_assert(offsetof(IconElement, switch_count) == 112);
static_assert(offsetof(IconElement, host) == 116);

static_assert(sizeof(StringElement) == 308);
static_assert(offsetof(StringElement, source_var) == 60);
static_assert(offsetof(StringElement, host_144) == 144);
static_assert(offsetof(StringElement, update_cb) == 180);
static_assert(offsetof(StringElement, text_buffer) == 184);
static_assert(offsetof(StringElement, reserved_188) == 188);
static_assert(offsetof(StringElement, box_size) == 192);
static_assert(offsetof(StringElement, reserved_200) == 200);
static_assert(offsetof(StringElement, fore_color) == 208);
static_assert(offsetof(StringElement, back_color) == 212);
static_assert(offsetof(StringElement, highlight_color) == 216);
static_assert(offsetof(StringElement, reserved_220) == 220);
static_assert(offsetof(StringElement, font_name) == 248);
static_assert(offsetof(StringElement, font_weight) == 280);
static_assert(offsetof(StringElement, font_charset) == 284);
static_assert(offsetof(StringElement, draw_text_flags) == 288);
static_assert(offsetof(StringElement, char_count) == 292);
static_assert(offsetof(StringElement, host_296) == 296);

static_assert(sizeof(MouseRect) == 44);
static_assert(offsetof(MouseRect, rect_type) == 0);
static_assert(offsetof(MouseRect, relative_box) == 4);
static_assert(offsetof(MouseRect, cursor) == 20);
static_assert(offsetof(MouseRect, help_id) == 24);
static_assert(offsetof(MouseRect, mouse_flags) == 28);
static_assert(offsetof(MouseRect, event_id) == 32);
static_assert(offsetof(MouseRect, mouse_function) == 36);
static_assert(offsetof(MouseRect, api_data) == 40);
