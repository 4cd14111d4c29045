// The records a gauge module hands to its host: the contract between the two.
// They are an exchange format: little-endian, 32-bit pointers, 4-byte
// packing (a double may sit at a multiple of 4), field order and offsets
// fixed and asserted at the end of this file. Both sides (modules and the
// panel host) include this header and nothing else of each other.
//
// Ownership. Every record is static data of its module, made by a constant
// initialiser, and lives as long as the module is loaded; a module
// allocates nothing. Each field below says who writes it:
//   module  the value stored in the module's data; the module does not
//           change it after load unless the field says so;
//   host    zero or NULL as stored; the host fills it, may overwrite it at
//           any call, and puts it back to zero at kill. A module reads it
//           only where the field says so.
// A field named reserved is the module's and zero; one named host, the
// host's. A field without a note is the module's, as its record says.
// From install until kill the host keeps pointers into these records, so
// the module stays loaded for that time.
//
// The order of calls is in lifecycle.h, the host's services in
// panel_services.h. Calls run on one thread, one at a time: no routine,
// callback or mouse function of a module runs while another of the same
// module does.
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

// Every routine that crosses between host and module is __stdcall (callee
// pops). No routine a module gives the host checks a host result or reports
// an error; a module's fault is the host's to catch.

// module_init, module_deinit: no arguments, nothing returned.
typedef void(__stdcall* ModuleRoutine)();
// The gauge header's lifecycle routines; the argument form takes the
// resource handle (install) or the phase (generate). See lifecycle.h.
typedef void(__stdcall* LifecycleRoutine)();
typedef void(__stdcall* LifecycleRoutineArg)(uint32_t);
// A version-610 needle's or an icon's update_cb. Called by the host inside
// element_list_update, after it refreshed `var` (the element's own
// source_var). It may read and write var->var_value and read the gauge's
// own state and variables; it may call no service. It returns the value to
// show: a needle's value on its calibration, an icon's image index. The
// host does not read var_value back.
typedef double(__stdcall* VarCallback)(ModuleVar* var);
// A string's update_cb. Called inside element_list_update with the fresh
// var_value of the string's first source_var. It writes the text to show
// into the element's text_buffer (at most char_count characters, then a
// NUL) and may call no service. Its result is ignored for drawing.
typedef double(__stdcall* StringCallback)(double value);
// A version-800 needle's element_cb: as VarCallback, given the element
// itself; its source_var is fresh.
typedef double(__stdcall* ElementCallback)(NeedleElement800* element);
// A mouse area's function. Called by the host on a click that hit the area,
// between the gauge's lifecycle calls and only while its list is live,
// with the clicked pixel (x, y) of the background. It may change the gauge's
// own state and the hidden bit of its elements, and may call
// trigger_key_event; what it changes shows at the next update and draw.
// The host ignores the result (return 0).
typedef uint32_t(__stdcall* MouseFunction)(uint32_t x, uint32_t y);
// A version-800 header's gauge_callback: one of the notifications below and
// an extra value (always 0 from this host). Called outside every other
// routine of the gauge; it may call no service.
typedef void(__stdcall* GaugeCallback)(GaugeHeader* header, uint32_t notification, uint32_t extra);

struct PixelPoint {
    int32_t x;
    int32_t y;
};

struct PixelSize {
    int32_t cx;
    int32_t cy;
};

// Background pixels: origin top-left, y downwards, as every position here.
struct PixelBox {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// ---------------------------------------------------------------- linkage

// One entry of the exported ImportTable.
struct ImportEntry {
    uint32_t import_id;  // module
    void* import_data;   // host: written before the module's first routine runs
};

enum : uint32_t {
    // The entry whose import_data the host fills with its PanelServices
    // address. Every call a module makes goes through it; a module never
    // writes it.
    import_id_panel_services = 0x0000000F,
    import_id_end = 0,  // with NULL data, ends the table
};

// Exported by name as ImportTable: the services entry, then the end entry.
struct ImportTable {
    // One entry for the services and one with id 0 that closes the table.
    ImportEntry entries[2];
};

// Exported by name as Linkage; every field is the module's.
struct ModuleLinkage {
    uint32_t module_id;            // module_id_gauge
    ModuleRoutine module_init;     // called once after ImportTable is filled
    ModuleRoutine module_deinit;   // called once before the module is unloaded
    uint32_t module_flags;         // 0
    uint32_t module_priority;      // 0
    uint32_t module_version;       // module_version_610 or _800, after its header
    GaugeHeader* gauge_list[2];    // one header, then NULL
};

enum : uint32_t {
    module_id_gauge = 0x13,
    gauge_header_version_610 = 610,
    gauge_header_version_800 = 800,
    module_version_610 = 0,
    module_version_800 = 0x800,
};

// Notifications a version-800 gauge_callback receives, each with extra 0:
// after the install routine, after the initialize routine, and before the
// kill routine.
enum : uint32_t {
    notify_installed = 10,
    notify_initialized = 11,
    notify_killing = 12,
};

// Declared ahead because GaugeHeader points to it; the definition comes with the mouse records
// below.
struct MouseRect;

// A gauge: its name, its element tree and its seven lifecycle routines
// (lifecycle.h says when each runs). Every field is the module's; a NULL
// routine is skipped.
struct GaugeHeader {
    uint32_t gauge_header_version;  // gauge_header_version_610 or _800
    const char* gauge_name;         // NUL-terminated ASCII; how a panel names the gauge
    ElementHeader** elements_list;  // cell holding the root element, read at every call
    LifecycleRoutine query_routine;
    LifecycleRoutineArg install_routine;  // argument: the module's resource handle
    LifecycleRoutine initialize_routine;
    LifecycleRoutine update_routine;
    LifecycleRoutineArg generate_routine;  // argument: a phase, passed on unread
    LifecycleRoutine draw_routine;
    LifecycleRoutine kill_routine;
    uint32_t reserved_10;
    uint32_t size_x_mm;             // default width on a panel, millimetres
    uint32_t reserved_12[8];
    // Version 800 only, 0 in 610: the mouse list, live from install until
    // kill without any mouse service, and the notification callback.
    MouseRect* mouse_rect;
    GaugeCallback gauge_callback;
};

// The version-800 header: the same 22 words, stored as 49.
struct GaugeHeader800 {
    GaugeHeader header;
    // 22 + 27 = 49 words, or 196 bytes. The 22-word header comes first, so a GaugeHeader pointer
    // to it is valid for both versions.
    uint32_t reserved_22[27];
};

// ---------------------------------------------------------------- elements

// element_type: what an element is and which record follows its header.
enum : uint32_t {
    element_kind_fixed_image = 0,  // StaticImageElement(800): one bitmap
    element_kind_needle = 1,       // NeedleElement(800): a bitmap turned about a pivot
    element_kind_text = 2,         // StringElement: a line of text in a box
    element_kind_icon = 4,         // IconElement: one of switch_count bitmaps
};

// resource_id of an element without a bitmap (a string).
enum : uint32_t { no_resource = 0xFFFFFFFF };

// image_flags bits. The host reads two of them: a bitmap with
// image_flag_transparent has its pure black (0,0,0) pixels left undrawn;
// an element with image_flag_hidden is not drawn (its children still are).
// The spare bits are stored as each gauge's design has them and passed
// through: this host gives them no meaning, and no gauge reads them.
enum : uint32_t {
    image_flag_transparent = 0x1,
    image_flag_spare_bit1 = 0x2,
    image_flag_spare_bit2 = 0x4,
    image_flag_spare_bit7 = 0x80,
    image_flag_spare_bit14 = 0x4000,
    // The one bit a gauge changes at run time (hidden_bit.h), and only it.
    image_flag_hidden = 0x40000000,
};

// The failure conditions the host keeps (failure_key) and what it does to
// an element that lists an active one (failure_action). An action on an
// element of another kind changes nothing.
enum : uint32_t {
    failure_key_instrument = 1,  // the gauges' own instrument failure
};
enum : uint32_t {
    failure_action_lamp_dark = 0,      // an icon shows its first image
    failure_action_needle_frozen = 1,  // a needle keeps its last angle
    failure_action_text_blank = 3,     // a string draws its box without text
};

// One entry of a failure list; a list ends with an all-zero record and may
// be shared by several elements. All fields are the module's.
struct FailureRecord {
    // Since 0 is the terminator, an element without failures still points to a list of one record,
    // as both ardwick elements do.
    uint32_t failure_key;  // 0 ends a list
    uint32_t failure_action;
    uint32_t reserved;
};

// The head of every element record.
struct ElementHeader {
    uint32_t element_type;              // module: an element_kind_
    uint32_t resource_id;               // module: bitmap resource, or no_resource
    // module: top-left corner of an image, icon or string box; a needle's
    // pivot on the background
    PixelPoint position;
    PixelPoint previous_position;       // host
    PixelPoint ofs;                     // module: a needle's pivot inside its bitmap; else 0, 0
    GaugeHeader* gauge_header;          // module: the gauge that owns the element
    ElementHeader* previous_element;    // host
    // module: NULL-terminated children, drawn after the element in array
    // order, each child's subtree directly after it; NULL for none
    ElementHeader** next_element;
    FailureRecord* failure_systems;     // module: failure list, or NULL
    uint32_t image_flags;               // module: image_flag_ bits; image_flag_hidden changes at run time
    uint32_t aircraft_special_instrumentation;  // module: stored; this host only lists it
    uint32_t reserved;
};

// A host variable read by token number. In an element (its source_var) the
// host binds it at element_list_install and refreshes it before each
// callback; standing alone in a module's data the gauge binds it with
// initialize_var and refreshes it with lookup_var.
struct ModuleVar {
    uint32_t var_id;   // module: the token number; 0 for no variable
    void* var_ptr;     // host: its cell for the variable
    uint32_t var_type; // host: var_type_bound_f64 once bound
    // host: the current value. A callback given this record may write it
    // (a clamp kept for the next call); the host rewrites it at each refresh.
    double var_value;
    double var_old;    // host: the value before the last refresh
};

// var_type of a ModuleVar the host has bound: var_ptr is a host f64 cell.
enum : uint32_t { var_type_bound_f64 = 1 };

// One calibration entry: the background pixel the needle points at when it
// shows `value`. Entries run in sweep order, lowest value first; the needle
// moves between neighbours the short way.
struct NonlinearityPoint {
    int32_t x;     // module
    int32_t y;     // module
    double value;  // module
    double host;   // host
};

// element_kind_fixed_image; the root of every gauge is one.
struct StaticImageElement {
    ElementHeader header;
    // host: filled by element_list_install. At byte 4 of the record it
    // points at is the bitmap's PixelSize, which a version-610 gauge hands
    // to mouse_list_install; a module reads it only in its install routine,
    // right after element_list_install.
    void* loaded_image;
    uint32_t host[4];  // host
};

struct StaticImageElement800 {
    StaticImageElement image;
    uint32_t reserved_800[4];
};

// element_kind_needle, version 610.
struct NeedleElement {
    ElementHeader header;
    ModuleVar source_var;                   // module: var_id; the rest host
    VarCallback update_cb;                  // module: the callback, or NULL to show var_value; NULL in 800
    uint32_t reserved_92[3];
    PixelPoint aux_point;                   // module: stored; this host only lists it
    NonlinearityPoint* nonlinearity_table;  // module: the calibration
    uint32_t nonlinearity_table_size;       // module: entries, not bytes
    uint32_t max_degrees_per_tick;          // module: the turn per update at most; 0 for no limit
    uint32_t host[25];                      // host
};

// element_kind_needle, version 800: the 610 layout, its update_cb NULL.
struct NeedleElement800 {
    NeedleElement needle;
    ElementCallback element_cb;  // module: the callback, or NULL to show var_value
    uint32_t reserved_228[2];
};

// switch_type of an icon. By value: the shown value is the image index.
// The knob setting is stored on pictures that only show and hide; this
// host selects their image by value too.
enum : uint32_t {
    icon_select_by_value = 0,
    icon_select_knob = 6,
};

// element_kind_icon. Image k is bitmap resource resource_id + 3k. The host
// rounds the shown value to the nearest image, held within 0 to
// switch_count - 1 (NaN shows image 0); an image whose bitmap the module
// lacks is the gauge's fault.
struct IconElement {
    ElementHeader header;
    ModuleVar source_var;  // module: var_id, 0 when the callback alone decides; the rest host
    VarCallback update_cb; // module: the callback, or NULL to show var_value (0 without a variable)
    uint32_t reserved_92[4];
    uint32_t switch_type;  // module: an icon_select_
    uint32_t switch_count; // module: number of images
    uint32_t host[4];      // host
};

// draw_text_flags: where a string's text sits in its box (the platform's
// text-drawing bits).
enum : uint32_t {
    text_centred_across = 0x01,
    text_centred_down = 0x04,
    text_one_line = 0x20,
};

// font_weight and font_charset as the platform's font request takes them.
enum : uint32_t {
    font_weight_normal = 400,
    font_charset_default = 1,
};

// element_kind_text: a line of text in a box, in the string's font and
// colours (COLORREF, 0x00BBGGRR).
struct StringElement {
    ElementHeader header;
    ModuleVar source_var[3];     // module: var_ids, 0 for an empty slot; the rest host
    uint32_t host_144[9];        // host
    StringCallback update_cb;    // module: the callback that writes the text
    // host: the text to show. The host owns this buffer of char_count + 1
    // bytes, points text_buffer at it before each call of update_cb and
    // draws what the callback left there, up to its NUL. A module writes
    // it only inside its string callback, at most char_count characters
    // and a NUL, and keeps no copy of the pointer: it is NULL after kill.
    char* text_buffer;
    uint32_t reserved_188;
    PixelSize box_size;          // module
    uint32_t reserved_200[2];
    uint32_t fore_color;         // module
    uint32_t back_color;         // module: the box is filled with it
    uint32_t highlight_color;    // module: stored; this host only lists it
    uint32_t reserved_220[7];
    char font_name[32];          // module: face name, NUL-terminated
    uint32_t font_weight;        // module: font_weight_
    uint32_t font_charset;       // module: font_charset_
    uint32_t draw_text_flags;    // module: text_ bits
    uint32_t char_count;         // module: characters the box holds
    uint32_t host_296[3];        // host
};

// ---------------------------------------------------------------- mouse

// rect_type: a mouse list is one parent, its children, the parent's end
// and the list's end, in that order.
enum : uint32_t {
    area_kind_list_end = 0,
    area_kind_parent = 1,    // stands for the whole background; its box is stored 0,0,0,0
    area_kind_child = 2,     // a clickable area
    area_kind_parent_end = 3,
};

// cursor: the shape shown over an area.
enum : int32_t {
    cursor_shape_none = -1,  // parent and end records
    cursor_shape_hand = 5,   // every clickable child
};

// mouse_flags: the mouse condition that triggers an area. This host sends
// one click, and it triggers once.
enum : uint32_t { mouse_condition_click = 0x20000000 };

// One record of a mouse list; every field is the module's, but the host may
// fill the parent's box. A child carries an event_id, which the host sends
// itself with value 0, or a mouse_function, never both. Children do not
// overlap, so a click hits at most one; a click off every child hits the
// parent, which does nothing.
struct MouseRect {
    uint32_t rect_type;        // an area_kind_
    PixelBox relative_box;     // background pixels
    int32_t cursor;            // a cursor_shape_
    uint32_t help_id;          // help number of the area, 0 for none
    uint32_t mouse_flags;      // mouse_condition_click on a child, else 0
    uint32_t event_id;         // key event the host sends on a click, 0 for none
    MouseFunction mouse_function;  // routine the host calls on a click, or NULL
    uint32_t api_data;         // 0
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
