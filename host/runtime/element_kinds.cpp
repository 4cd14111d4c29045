/*
 * Describes each kind of panel element as a row of functions in one table, so that callers find a
 * row by type number and need not know the record's layout. For a row, check judges the module's
 * record, install ties host state to it, update runs the callback and stores the value, look turns
 * the state into what is shown, and extent and draw place that on a canvas. Release clears the
 * pointers into host state that install left in the record. Install and update rely on what check
 * established, such as a calibration table that is not empty.
 */
#include "runtime/element_kinds.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "base/error.h"
#include "base/printed.h"
#include "drawing/scaled_image.h"

namespace {

// Views the common header as the full record of its kind. Nothing is tested, so the caller must
// already know the element type, and the header version where a kind has an 800 layout.
template <class T>
T* as(ElementHeader* e)
{
    return reinterpret_cast<T*>(e);
}

template <class T>
const T& as(const ElementHeader& e)
{
    return reinterpret_cast<const T&>(e);
}

// Brings callbacks of different signatures to one pointer type, so that code_field and the record
// printer can take them all.
template <class F>
const void* routine(F* fn)
{
    return reinterpret_cast<const void*>(fn);
}

std::span<ModuleVar> no_variables(ElementHeader*)
{
    return {};
}

// An empty CallbackUse has a null what, which is how the update functions recognise that there is
// nothing to call.
CallbackUse no_callback(ElementHeader*, uint32_t)
{
    return {};
}

double no_call(ElementHeader*, uint32_t, ModuleVar* var)
{
    return var ? var->var_value : 0.0;
}

void nothing(ElementContext&) {}
void no_release(ElementHeader*) {}
void no_look(const ElementState&, const Failures&, ElementLook&) {}

// The resource id of the element itself.
std::vector<uint32_t> own_image(const ElementHeader& e)
{
    return {e.resource_id};
}

// Static image or icon: the largest of its pictures.
Box pictures_extent(const ElementDrawing& d)
{
    Box box;
    for (const Bitmap& b : d.state.images) {
        // All images share the element's position, so the union covers whichever one an icon shows
        // and the extent does not move with its value.
        box.add(scaled_box(d.record.position.x, d.record.position.y, b.width, b.height, d.scale));
    }
    return box;
}

bool keyed(const ElementLook& look)
{
    return (look.flags & image_flag_transparent) != 0;
}

// Image k of an icon is bitmap resource_id + 3k.
constexpr uint32_t icon_resource_step = 3;

// ---------------------------------------------------------------- fixed image

size_t fixed_size(uint32_t version)
{
    // Static images and needles have a separate record layout under header version 800; text and
    // icon records have one size for every version.
    return version == gauge_header_version_800 ? sizeof(StaticImageElement800) : sizeof(StaticImageElement);
}

bool fixed_check(const RecordCheck&, ElementHeader*, const std::string&)
{
    return true;
}

void fixed_install(ElementContext& c)
{
    ElementState& st = c.state;
    st.loaded = {0x4D424850u, {st.images[0].width, st.images[0].height}, c.record->resource_id};
    // The module's record now points into the host's ElementState, which must stay where it is
    // until fixed_release clears the pointer.
    as<StaticImageElement>(c.record)->loaded_image = &st.loaded;
}

void fixed_release(ElementHeader* e)
{
    as<StaticImageElement>(e)->loaded_image = nullptr;
}

bool fixed_draw(const ElementDrawing& d, Canvas& canvas, int x, int y, const Box& area, std::string&)
{
    draw_image(canvas, scaled_art(d.art, d.state, d.record, 0, keyed(d.look), d.scale), x, y, area);
    return true;
}

void fixed_describe(const ElementHeader& e, uint32_t, const ImageBounds&, const std::string& label, RecordPrinter& out)
{
    out.bitmap(e.resource_id, label, false);
}

// ---------------------------------------------------------------- needle

size_t needle_size(uint32_t version)
{
    return version == gauge_header_version_800 ? sizeof(NeedleElement800) : sizeof(NeedleElement);
}

// Returns false when the calibration table cannot be used at all. The order matters: the count is
// limited first, then the table's place in the module's image is tested, and only then are its
// entries read.
bool needle_check(const RecordCheck& c, ElementHeader* e, const std::string& label)
{
    auto* n = as<NeedleElement>(e);
    if (c.version == gauge_header_version_800) {
        c.code_field(routine(as<NeedleElement800>(e)->element_cb), label, "element_cb");
    }
    c.code_field(routine(n->update_cb), label, "update_cb");
    if (n->nonlinearity_table_size == 0) {
        c.faults.add(label + ": calibration table of size 0");
        return false;
    }
    // Tested before the multiplication below, where a huge count could wrap a 32-bit size and make
    // the table seem to fit.
    if (n->nonlinearity_table_size > max_calibration) {
        c.faults.add(label + ": calibration table of " + std::to_string(n->nonlinearity_table_size) +
                     " entries (at most " + std::to_string(max_calibration) + ")");
        return false;
    }
    if (!c.bounds.contains(n->nonlinearity_table, sizeof(NonlinearityPoint) * n->nonlinearity_table_size)) {
        c.faults.add(label + ": calibration table does not lie inside the module's image");
        return false;
    }
    for (uint32_t i = 0; i < n->nonlinearity_table_size; ++i) {
        const NonlinearityPoint& p = n->nonlinearity_table[i];
        // An angle is taken from the pivot towards the entry, and an entry on the pivot has no
        // direction. Each one is reported, but the record still passes.
        if (p.x == e->position.x && p.y == e->position.y) {
            c.faults.add(label + ": calibration entry " + std::to_string(i) + " lies on the pivot");
        }
    }
    return true;
}

std::span<ModuleVar> needle_variables(ElementHeader* e)
{
    return {&as<NeedleElement>(e)->source_var, 1};
}

// Says whether there is a callback and what it takes: the whole element under version 800, the
// variable otherwise. Needle_call must make the same choice by version.
CallbackUse needle_callback(ElementHeader* e, uint32_t version)
{
    auto* n = as<NeedleElement>(e);
    const bool set = version == gauge_header_version_800 ? as<NeedleElement800>(e)->element_cb != nullptr
                                                          : n->update_cb != nullptr;
    if (!set) return {};
    return {"needle callback", version == gauge_header_version_800 ? CallbackShape::element : CallbackShape::variable,
            &n->source_var};
}

// Needs a callback to be set. Under version 800 var goes unused, because the callback receives the
// element that contains the variable.
double needle_call(ElementHeader* e, uint32_t version, ModuleVar* var)
{
    if (version == gauge_header_version_800) {
        auto* n8 = as<NeedleElement800>(e);
        return n8->element_cb(n8);
    }
    return as<NeedleElement>(e)->update_cb(var);
}

void needle_install(ElementContext& c)
{
    auto* n = as<NeedleElement>(c.record);
    ElementState& st = c.state;
    // Needs at least one entry, which needle_check ensures, because the resting angle is read from
    // the first.
    st.calibration = make_calibration(c.record->position, n->nonlinearity_table, n->nonlinearity_table_size);
    // A needle rests on its first entry until its first update.
    st.angle = st.target = st.calibration.angles[0];
}

void needle_update(ElementContext& c)
{
    auto* n = as<NeedleElement>(c.record);
    ModuleVar* var = &n->source_var;
    // The raw variable is the value unless a callback exists; then the callback's return value
    // takes its place.
    double value = var->var_value;
    if (const CallbackUse cb = needle_callback(c.record, c.version); cb.what) {
        c.call(std::string(cb.what) + " of " + c.info.label, [&] { value = needle_call(c.record, c.version, var); });
    }
    ElementState& st = c.state;
    st.value = value;
    // A frozen needle keeps both angle and target, yet the callback has run and the value is
    // stored. When the failure ends, the needle moves on from where it stopped.
    if (!c.failures.acts(st.failures, failure_action_needle_frozen)) {
        // The target is where the value belongs on the dial, the angle where the needle is now.
        // Keeping them apart lets the needle approach over several updates.
        st.target = angle_for(st.calibration, value, st.target);
        st.angle = slew(st.angle, st.target, n->max_degrees_per_tick);
    }
}

void needle_look(const ElementState& st, const Failures&, ElementLook& look)
{
    look.angle = st.angle;
}

Box needle_extent(const ElementDrawing& d)
{
    // A needle without an image has an empty extent. Needle_draw makes no such test and needs
    // images[0].
    if (d.state.images.empty()) return {};
    const ElementHeader& e = d.record;
    prepare_needle(d.art.needle, d.state.images[0], keyed(d.look));
    // The half pixel aims at the centre of the pivot's pixel: position 10 at scale 2 gives 21, the
    // middle of the block from 20 to 22. The offset into the needle's image stays unscaled, as the
    // scale is passed separately. Needle_draw must use the same figures, plus x and y, or the
    // needle would leave its extent.
    return rotated_bounds(d.art.needle, (e.position.x + 0.5) * d.scale, (e.position.y + 0.5) * d.scale, e.ofs.x + 0.5,
                          e.ofs.y + 0.5, d.look.angle, d.scale);
}

bool needle_draw(const ElementDrawing& d, Canvas& canvas, int x, int y, const Box& area, std::string&)
{
    const ElementHeader& e = d.record;
    // Prepared here as well as in needle_extent, so that drawing does not depend on the extent
    // having been asked for first.
    prepare_needle(d.art.needle, d.state.images[0], keyed(d.look));
    draw_rotated(canvas, d.art.needle, x + (e.position.x + 0.5) * d.scale, y + (e.position.y + 0.5) * d.scale,
                 e.ofs.x + 0.5, e.ofs.y + 0.5, d.look.angle, d.scale, &area);
    return true;
}

void needle_describe(const ElementHeader& e, uint32_t version, const ImageBounds& bounds, const std::string& label,
                     RecordPrinter& out)
{
    const auto& n = as<NeedleElement>(e);
    const bool v800 = version == gauge_header_version_800;
    out.bitmap(e.resource_id, label, false);
    const void* cb = v800 ? routine(as<NeedleElement800>(e).element_cb) : routine(n.update_cb);
    std::ostringstream text;
    text << "source_var " << out.var(n.source_var) << ", " << (v800 ? "element_cb " : "update_cb ")
         << out.routine(cb) << ", max_degrees_per_tick " << n.max_degrees_per_tick << ", aux_point "
         << out.point(n.aux_point);
    out.line(text.str());
    // Repeats the limits of needle_check, because a record that failed its check can still be
    // described and its table must not be read then.
    if (n.nonlinearity_table_size && n.nonlinearity_table_size <= max_calibration &&
        bounds.contains(n.nonlinearity_table, sizeof(NonlinearityPoint) * n.nonlinearity_table_size)) {
        const Calibration c = make_calibration(e.position, n.nonlinearity_table, n.nonlinearity_table_size);
        out.line("calibration (" + std::to_string(n.nonlinearity_table_size) + " entries):");
        for (uint32_t i = 0; i < n.nonlinearity_table_size; ++i) {
            const NonlinearityPoint& p = n.nonlinearity_table[i];
            std::ostringstream entry;
            // The angle is rounded to a tenth of a degree: 12.34 becomes 123.4, then 123, then
            // 12.3.
            entry << "  value " << out.number(p.value) << " at (" << p.x << "," << p.y << "), "
                  << out.number(std::round(c.angles[i] * 10) / 10) << " deg";
            out.line(entry.str());
        }
    }
}

// Shows the value before the @ and the current angle, not the target, after it. The value has six
// significant digits, so 1234567 appears as 1.23457e+06.
std::string needle_trace(const ElementState& st, const Failures&)
{
    return printed("%g@%.2f", st.value, st.angle);
}

// ---------------------------------------------------------------- text

size_t text_size(uint32_t)
{
    return sizeof(StringElement);
}

bool text_check(const RecordCheck& c, ElementHeader* e, const std::string& label)
{
    auto* s = as<StringElement>(e);
    c.code_field(routine(s->update_cb), label, "update_cb");
    if (s->char_count == 0 || s->char_count > max_char_count) {
        c.faults.add(label + ": char_count " + std::to_string(s->char_count) + " (1 to " +
                     std::to_string(max_char_count) + ")");
        return false;
    }
    // Sides are compared as signed numbers, so a negative size is caught as such instead of
    // turning into a huge unsigned one.
    if (s->box_size.cx <= 0 || s->box_size.cy <= 0 || s->box_size.cx > int(max_bitmap_side) ||
        s->box_size.cy > int(max_bitmap_side)) {
        c.faults.add(label + ": bad box size " + std::to_string(s->box_size.cx) + " x " +
                     std::to_string(s->box_size.cy));
        return false;
    }
    // Text_style hands the name on without a length, so its end must lie inside the field.
    if (std::memchr(s->font_name, 0, sizeof s->font_name) == nullptr) {
        c.faults.add(label + ": font_name is not NUL-terminated within 32 bytes");
        return false;
    }
    return true;
}

std::span<ModuleVar> text_variables(ElementHeader* e)
{
    return as<StringElement>(e)->source_var;
}

std::vector<uint32_t> text_images(const ElementHeader&)
{
    return {};
}

CallbackUse text_callback(ElementHeader* e, uint32_t)
{
    auto* s = as<StringElement>(e);
    if (!s->update_cb) return {};
    // Only the first of the element's variables feeds the callback, and by value, so the callback
    // gets no pointer through which to change it.
    return {"string callback", CallbackShape::value, &s->source_var[0]};
}

double text_call(ElementHeader* e, uint32_t, ModuleVar* var)
{
    return as<StringElement>(e)->update_cb(var->var_value);
}

void text_install(ElementContext& c)
{
    auto* s = as<StringElement>(c.record);
    ElementState& st = c.state;
    // The buffer is the text's room followed by the guard: with char_count 8, nine zeroed bytes
    // and then text_guard_size guard bytes. The record points into this storage, so resizing
    // st.text would leave that pointer stale.
    st.text.assign(s->char_count + 1 + text_guard_size, text_guard_byte);
    std::memset(st.text.data(), 0, s->char_count + 1);
    s->text_buffer = st.text.data();
}

void text_update(ElementContext& c)
{
    auto* s = as<StringElement>(c.record);
    ElementState& st = c.state;
    double value = s->source_var[0].var_value;
    const size_t room = s->char_count + 1;
    // Set again before each call, so that the callback writes into this buffer whatever the record
    // held.
    s->text_buffer = st.text.data();
    if (const CallbackUse cb = text_callback(c.record, c.version); cb.what) {
        const std::string routine_name = std::string(cb.what) + " of " + c.info.label;
        // Clearing the room removes the previous text and ends a short one: a callback that writes
        // three characters and no NUL still leaves a terminated string if there is room for a
        // fourth byte.
        std::memset(st.text.data(), 0, room);
        // During the call the guard takes turns with its complement, so
        // an overrun that happens to write the guard's value is still
        // caught at the next update; between calls it is the guard byte.
        const char guard = (st.guard_turns++ & 1) ? static_cast<char>(~text_guard_byte) : static_cast<char>(text_guard_byte);
        std::memset(st.text.data() + room, guard, st.text.size() - room);
        c.call(routine_name, [&] { value = text_call(c.record, c.version, cb.var); });
        for (size_t i = room; i < st.text.size(); ++i) {
            if (st.text[i] != guard) {
                c.fail(routine_name + ": wrote past its text buffer of " + std::to_string(room) + " bytes (char_count " +
                       std::to_string(s->char_count) + " + 1)");
            }
        }
        // Only the room counts, not the guard. With char_count 3 the room is four bytes: "123"
        // leaves its NUL there, while "1234" fills it and fails.
        if (std::memchr(st.text.data(), 0, room) == nullptr) {
            c.fail(routine_name + ": left its text without a NUL in " + std::to_string(room) + " bytes");
        }
        std::memset(st.text.data() + room, text_guard_byte, st.text.size() - room);
        // Copied up to the first NUL, so look and trace do not depend on the module's buffer.
        // Without a callback the shown text stays as it was.
        st.shown_text = st.text.data();
    }
    st.value = value;
}

// The record must not keep an address inside st.text once the element's state is gone.
void text_release(ElementHeader* e)
{
    as<StringElement>(e)->text_buffer = nullptr;
}

void text_look(const ElementState& st, const Failures& failures, ElementLook& look)
{
    look.blank = failures.acts(st.failures, failure_action_text_blank);
    if (look.blank) {
        // Clearing the text is what blanks the drawing, since text_draw looks at the text and not
        // at the blank flag.
        look.text.clear();
    } else {
        look.text = st.shown_text;
    }
}

Box text_box(const ElementDrawing& d)
{
    const auto& s = as<StringElement>(d.record);
    return scaled_box(d.record.position.x, d.record.position.y, s.box_size.cx, s.box_size.cy, d.scale);
}

bool text_draw(const ElementDrawing& d, Canvas& canvas, int x, int y, const Box& clip, std::string& error)
{
    const auto& s = as<StringElement>(d.record);
    ElementArt& art = d.art;
    const Box box = text_box(d);
    const int w = box.x1 - box.x0, h = box.y1 - box.y0;
    if (w <= 0 || h <= 0) return true;
    // Only the text and the scaled size decide on a redraw. Font and colours come from the record
    // and are taken as fixed; a change to them alone would keep the old box.
    if (!art.box_ready || art.box_text != d.look.text || art.box.width != w || art.box.height != h) {
        art.box = Canvas(w, h);
        if (!draw_text(art.box, 0, 0, w, h, d.look.text, text_style(s), error)) {
            return false;
        }
        art.box_text = d.look.text;
        art.box_ready = true;
    }
    // The clip must lie within the canvas, because the loops below write with no further test.
    const Box area = box.moved(x, y).meet(clip);
    for (int j = area.y0; j < area.y1; ++j) {
        // Shifted so that the canvas column i indexes the box directly: with x 100 and box.x0 20,
        // row[120] is the first pixel of the box's row.
        const uint32_t* row = &art.box.pixels[static_cast<size_t>(j - y - box.y0) * w] - (x + box.x0);
        uint32_t* out = &canvas.pixels[static_cast<size_t>(j) * canvas.width];
        // GDI text drawing does not maintain the alpha byte, so it is set to opaque here.
        for (int i = area.x0; i < area.x1; ++i) out[i] = row[i] | 0xFF000000u;
    }
    return true;
}

void text_describe(const ElementHeader& e, uint32_t, const ImageBounds&, const std::string&, RecordPrinter& out)
{
    const auto& s = as<StringElement>(e);
    out.line("source_var " + out.var(s.source_var[0]) + ", " + out.var(s.source_var[1]) + ", " +
             out.var(s.source_var[2]) + "; update_cb " + out.routine(routine(s.update_cb)));
    std::ostringstream text;
    // The font name's length is bounded by its field, since a record that failed its check may
    // have no NUL there.
    text << "box " << s.box_size.cx << " x " << s.box_size.cy << ", char_count " << s.char_count << ", font \""
         << std::string(s.font_name, strnlen(s.font_name, sizeof s.font_name)) << "\" weight " << s.font_weight
         << " charset " << s.font_charset << ", colours fore " << hex(s.fore_color) << " back " << hex(s.back_color)
         << ", draw_text_flags " << hex(s.draw_text_flags);
    out.line(text.str());
}

// Traces the stored text, not the look, so a blanked readout still shows what its callback wrote.
std::string text_trace(const ElementState& st, const Failures&)
{
    return printed("\"%s\"", st.shown_text.c_str());
}

// ---------------------------------------------------------------- icon

size_t icon_size(uint32_t)
{
    return sizeof(IconElement);
}

bool icon_check(const RecordCheck& c, ElementHeader* e, const std::string& label)
{
    auto* icon = as<IconElement>(e);
    c.code_field(routine(icon->update_cb), label, "update_cb");
    if (icon->switch_count == 0 || icon->switch_count > max_switch_count) {
        c.faults.add(label + ": switch_count " + std::to_string(icon->switch_count) + " (1 to " +
                     std::to_string(max_switch_count) + ")");
        return false;
    }
    return true;
}

std::span<ModuleVar> icon_variables(ElementHeader* e)
{
    return {&as<IconElement>(e)->source_var, 1};
}

std::vector<uint32_t> icon_images(const ElementHeader& e)
{
    std::vector<uint32_t> ids;
    // Bounded for a record that failed its check, which inspect still shows.
    for (uint32_t k = 0; k < as<IconElement>(e).switch_count && k < max_switch_count; ++k) {
        // With resource id 0x1500 and three switches the list is 0x1500, 0x1503, 0x1506. Its order
        // must match the image index that icon_image returns.
        ids.push_back(e.resource_id + icon_resource_step * k);
    }
    return ids;
}

CallbackUse icon_callback(ElementHeader* e, uint32_t)
{
    auto* icon = as<IconElement>(e);
    if (!icon->update_cb) return {};
    return {"icon callback", CallbackShape::variable, &icon->source_var};
}

double icon_call(ElementHeader* e, uint32_t, ModuleVar* var)
{
    return as<IconElement>(e)->update_cb(var);
}

void icon_update(ElementContext& c)
{
    auto* icon = as<IconElement>(c.record);
    ModuleVar* var = &icon->source_var;
    // A var_id of 0 means the icon has no variable, and its value then starts at 0 instead of
    // whatever the field holds. A callback can still replace it.
    double value = var->var_id ? var->var_value : 0.0;
    if (const CallbackUse cb = icon_callback(c.record, c.version); cb.what) {
        c.call(std::string(cb.what) + " of " + c.info.label, [&] { value = icon_call(c.record, c.version, var); });
    }
    ElementState& st = c.state;
    st.value = value;
    const int k = icon_image(st, c.failures);
    // A bitmap the module lacks keeps an empty slot, so later images keep their index. It counts
    // as a failure only when a value selects it.
    if (st.images[k].pixels.empty()) {
        c.fail(c.info.label + ": value " + std::to_string(value) + " selects image " + std::to_string(k) + ", bitmap " +
               hex(c.record->resource_id + icon_resource_step * k) + ", which the module does not have");
    }
}

void icon_look(const ElementState& st, const Failures& failures, ElementLook& look)
{
    look.image = icon_image(st, failures);
}

bool icon_draw(const ElementDrawing& d, Canvas& canvas, int x, int y, const Box& area, std::string&)
{
    // An absent image draws nothing and is no drawing error, as icon_update reports it.
    if (!d.state.images[d.look.image].pixels.empty()) {
        draw_image(canvas, scaled_art(d.art, d.state, d.record, d.look.image, keyed(d.look), d.scale), x, y, area);
    }
    return true;
}

void icon_describe(const ElementHeader& e, uint32_t, const ImageBounds&, const std::string& label, RecordPrinter& out)
{
    const auto& icon = as<IconElement>(e);
    std::ostringstream text;
    text << "source_var " << out.var(icon.source_var) << ", update_cb " << out.routine(routine(icon.update_cb))
         << ", switch_type " << icon.switch_type << ", switch_count " << icon.switch_count;
    out.line(text.str());
    const std::vector<uint32_t> ids = icon_images(e);
    for (size_t k = 0; k < ids.size(); ++k) {
        out.bitmap(ids[k], label + " image " + std::to_string(k), k > 0);
    }
}

// Goes through icon_image with the failures, so a dark lamp traces as 0, the picture it shows.
std::string icon_trace(const ElementState& st, const Failures& failures)
{
    return printed("%d", icon_image(st, failures));
}

// ---------------------------------------------------------------- the table

const ElementKind kinds[] = {
    {
        .type = element_kind_fixed_image,
        .name = "static image",
        .noun = "picture",
        .record_size = fixed_size,
        .check = fixed_check,
        .variables = no_variables,
        .images = own_image,
        .callback = no_callback,
        .call = no_call,
        .install = fixed_install,
        .update = nothing,
        .release = fixed_release,
        .look = no_look,
        .extent = pictures_extent,
        .draw = fixed_draw,
        .trace = nullptr,
        .describe = fixed_describe,
    },
    {
        .type = element_kind_needle,
        .name = "needle",
        .noun = "needle",
        .record_size = needle_size,
        .check = needle_check,
        .variables = needle_variables,
        .images = own_image,
        .callback = needle_callback,
        .call = needle_call,
        .install = needle_install,
        .update = needle_update,
        .release = no_release,
        .look = needle_look,
        .extent = needle_extent,
        .draw = needle_draw,
        .trace = needle_trace,
        .describe = needle_describe,
    },
    {
        .type = element_kind_text,
        .name = "string",
        .noun = "readout",
        .record_size = text_size,
        .check = text_check,
        .variables = text_variables,
        .images = text_images,
        .callback = text_callback,
        .call = text_call,
        .install = text_install,
        .update = text_update,
        .release = text_release,
        .look = text_look,
        .extent = text_box,
        .draw = text_draw,
        .trace = text_trace,
        .describe = text_describe,
    },
    {
        .type = element_kind_icon,
        .name = "icon",
        .noun = "icon",
        .record_size = icon_size,
        .check = icon_check,
        .variables = icon_variables,
        .images = icon_images,
        .callback = icon_callback,
        .call = icon_call,
        .install = nothing,
        .update = icon_update,
        .release = no_release,
        .look = icon_look,
        .extent = pictures_extent,
        .draw = icon_draw,
        .trace = icon_trace,
        .describe = icon_describe,
    },
};

}  // namespace

// Returns null for an unknown type; the lookups below turn that into "unknown", a size of 0 or an
// empty list.
const ElementKind* element_kind(uint32_t type)
{
    for (const ElementKind& k : kinds) {
        if (k.type == type) return &k;
    }
    return nullptr;
}

const char* element_kind_name(uint32_t type)
{
    const ElementKind* k = element_kind(type);
    return k ? k->name : "unknown";
}

size_t element_record_size(uint32_t type, uint32_t header_version)
{
    const ElementKind* k = element_kind(type);
    return k ? k->record_size(header_version) : 0;
}

std::vector<uint32_t> element_tokens(const ElementHeader* e)
{
    std::vector<uint32_t> tokens;
    if (const ElementKind* k = element_kind(e->element_type)) {
        // The cast is needed because variables takes a writable record; only the ids are read
        // here. They are not filtered, so an unset variable adds a 0.
        for (const ModuleVar& v : k->variables(const_cast<ElementHeader*>(e))) tokens.push_back(v.var_id);
    }
    return tokens;
}

// Rounds the value to an image index and holds it in range. With four images last is 3: 1.4 gives
// 1, 1.5 gives 2, 7 gives 3 and -2 gives 0.
int icon_image(const ElementState& st, const Failures& failures)
{
    const int last = static_cast<int>(st.images.size()) - 1;
    // NaN must be caught here, since it would pass both comparisons below and reach lround. An
    // element with no images or one also gives 0, as does a dark lamp whatever its value.
    if (last <= 0 || std::isnan(st.value) || failures.acts(st.failures, failure_action_lamp_dark)) {
        return 0;
    }
    return st.value <= 0 ? 0 : st.value >= last ? last : static_cast<int>(std::lround(st.value));
}

TextStyle text_style(const StringElement& s)
{
    TextStyle style;
    style.face = s.font_name;
    style.weight = static_cast<int>(s.font_weight);
    style.charset = static_cast<int>(s.font_charset);
    style.fore = s.fore_color;
    style.back = s.back_color;
    style.flags = s.draw_text_flags;
    style.char_count = s.char_count;
    return style;
}
