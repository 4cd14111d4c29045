// Everything the host does that depends on an element's kind, in one table
// of one entry per kind (element_kinds.cpp): its record's size and checks,
// the variables it reads, its bitmaps and callback, what install, update
// and kill do to it, what a plot takes of it, and how it is drawn. A new
// kind, or a fix to one, is a change to that file alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "drawing/canvas.h"
#include "drawing/text.h"
#include "framework/gauge_records.h"
#include "runtime/element_art.h"
#include "runtime/element_state.h"
#include "runtime/failures.h"
#include "runtime/loader.h"
#include "runtime/variables.h"

// The record checks a kind makes while the gauge's tree is walked.
struct RecordCheck {
    const ImageBounds& bounds;
    uint32_t version;  // the gauge header's
    Faults& faults;
    // NULL or a routine in the module's code.
    bool code(const void* fn) const { return fn == nullptr || bounds.in_code(fn); }
    // The same, told as a fault of the record's `field`.
    void code_field(const void* fn, const std::string& label, const char* field) const
    {
        if (!code(fn)) faults.add(label + ": " + field + " does not point into the module's code");
    }
};

// What install and update lend a kind: the element, its state, and the
// gauge's ways of running module code and of failing.
struct ElementContext {
    ElementHeader* record;
    const ElementInfo& info;
    ElementState& state;
    uint32_t version;
    Variables& variables;
    const Failures& failures;
    // Runs the element's callback under the guard as `routine`; a fault in
    // it ends the service call that is running.
    const std::function<void(const std::string& routine, const std::function<void()>& code)>& call;
    // A fault the host found in what the module did ("element 3 (icon):
    // ..."), reported after the module's name; ends the service call.
    const std::function<void(const std::string& line)>& fail;
};

// What look, extent and draw are given.
struct ElementDrawing {
    const ElementHeader& record;
    const ElementState& state;
    ElementArt& art;
    const ElementLook& look;
    double scale;
};

// How an element's callback takes its input.
enum class CallbackShape {
    variable,  // the ModuleVar (a version-610 needle, an icon)
    element,   // the element record (a version-800 needle)
    value,     // the first variable's value (a string)
};

// An element's callback, when it has one.
struct CallbackUse {
    const char* what = nullptr;  // "needle callback"; nullptr for none
    CallbackShape shape = CallbackShape::variable;
    ModuleVar* var = nullptr;    // the variable it reads
};

// How inspect shows a record: a kind describes its own fields through it.
class RecordPrinter {
public:
    virtual ~RecordPrinter() = default;
    virtual void line(const std::string& text) = 0;  // one line, indented under the element's
    // A bitmap resource the element shows; `optional` when it may be absent.
    virtual void bitmap(uint32_t id, const std::string& what, bool optional) = 0;
    virtual std::string var(const ModuleVar& v) = 0;
    virtual std::string routine(const void* fn) = 0;  // "module+0x1230" or "none"
    virtual std::string number(double v) = 0;
    virtual std::string point(PixelPoint p) = 0;
};

struct ElementKind {
    uint32_t type;
    const char* name;  // "needle", for messages
    const char* noun;  // what a person calls it: "readout" for a string
    // The record's length under a header version.
    size_t (*record_size)(uint32_t version);
    // The kind's own fields; false if their shape forbids going on.
    bool (*check)(const RecordCheck& check, ElementHeader* e, const std::string& label);
    // The variables the element reads (some may have var_id 0), first first.
    std::span<ModuleVar> (*variables)(ElementHeader* e);
    // The bitmap resources it shows, image by image; past the first, one
    // may be missing as long as it is never selected.
    std::vector<uint32_t> (*images)(const ElementHeader& e);
    CallbackUse (*callback)(ElementHeader* e, uint32_t version);
    // Calls the module's callback (not guarded): what it returned.
    double (*call)(ElementHeader* e, uint32_t version, ModuleVar* var);
    // After the images are loaded and the variables bound.
    void (*install)(ElementContext& c);
    // After the variables are brought up to date.
    void (*update)(ElementContext& c);
    // Clears the host fields of the record other than its variables.
    void (*release)(ElementHeader* e);
    // What a plot takes besides the flags.
    void (*look)(const ElementState& state, const Failures& failures, ElementLook& look);
    // The pixels, relative to the background's corner, that the element
    // drawn with its look can change.
    Box (*extent)(const ElementDrawing& d);
    // Draws it with the background's corner at (x, y), within `area`;
    // false with `error` if the platform fails.
    bool (*draw)(const ElementDrawing& d, Canvas& canvas, int x, int y, const Box& area, std::string& error);
    // What it shows, as a trace writes it ("\"123\"", "45@-30.00", "1");
    // nullptr for a kind whose picture never changes.
    std::string (*trace)(const ElementState& state, const Failures& failures);
    // Its own fields, for inspect; the record may have failed its check.
    void (*describe)(const ElementHeader& e, uint32_t version, const ImageBounds& bounds, const std::string& label,
                     RecordPrinter& out);
};

// The entry of a kind; nullptr for a number no kind has.
const ElementKind* element_kind(uint32_t type);
const char* element_kind_name(uint32_t type);  // "unknown" for none
// Record length of an element kind under a header version; 0 if unknown.
size_t element_record_size(uint32_t type, uint32_t header_version);
// The tokens an element reads, first first (0 where a variable is unused).
std::vector<uint32_t> element_tokens(const ElementHeader* e);

// The image an icon shows: clamp(round(value), 0, switch_count - 1), NaN
// and an active lamp-dark failure 0.
int icon_image(const ElementState& state, const Failures& failures);

// How a string element asks for its text to be drawn.
TextStyle text_style(const StringElement& s);
