// "Velden DME 1": distance and ground speed or time to the station, with a
// mode switch (OFF, MIN, KTS) and a HOLD/NORM switch of its own that send the
// DME's commands.
#include "geometry.h"
#include "hidden_bit.h"
#include "element_builders.h"
#include "gauge_header.h"
#include "record_shapes.h"
#include "text_format.h"

using namespace bellhurst;

extern GaugeHeader bellhurst_header;
extern ElementHeader* bellhurst_root_cell;
extern MouseRect bellhurst_mouse[];

// ---------------------------------------------------------------- header

// Plain forwarding routines; install and kill also install and remove the mouse list.
constinit GaugeHeader bellhurst_header = gauge_header<named_header<bellhurst_header>>({
    .gauge_header_version = gauge_header_version_610,
    .gauge_name = "Velden DME 1",
    .elements_list = &bellhurst_root_cell,
    .install_routine = install_with_mouse<named_header<bellhurst_header>, bellhurst_mouse>,
    .kill_routine = kill_with_mouse<named_header<bellhurst_header>, bellhurst_mouse>,
    .size_x_mm = 40,
});

extern "C" {
constinit ModuleLinkage Linkage = gauge_linkage(&bellhurst_header, module_version_610);
}

// ---------------------------------------------------------------- gauge state

// Switch positions live here, not in the simulator, and outlast a kill.
enum : int32_t { dme_mode_off = 0, dme_mode_min = 1, dme_mode_kts = 2 };
enum : int32_t { dme_hold_norm = 0, dme_hold_hold = 1 };

constinit int32_t dme_mode = dme_mode_off;
constinit int32_t dme_hold = dme_hold_norm;
// Whole miles from the distance readout, read by the time readout after it.
constinit int32_t dme_captured_miles = 0;

enum : uint32_t { dme_event_normal = 0x1012A, dme_event_hold = 0x1012F };

// ---------------------------------------------------------------- failures

constinit FailureRecord bellhurst_readout_failures[] = {
    failure(failure_key_instrument, failure_action_text_blank), failure_list_end()};

// ---------------------------------------------------------------- readout callbacks

// Truncation toward zero that stays defined for every double: NaN counts as
// 0 and values beyond the range saturate at its ends.
static int64_t truncate_saturated(double value, int64_t lowest, int64_t highest)
{
    if (value != value) {
        return 0;
    }
    if (value <= static_cast<double>(lowest)) {
        return lowest;
    }
    if (value >= static_cast<double>(highest)) {
        return highest;
    }
    return static_cast<int64_t>(value);
}

static int32_t truncate_to_int32(double value)
{
    return static_cast<int32_t>(truncate_saturated(value, INT32_MIN, INT32_MAX));
}

// The x87 unit keeps excess precision; a store rounds the product to a double,
// so 45.8 miles are 458 tenths and not 457.
static double rounded_to_double(double value)
{
    volatile double stored = value;
    return stored;
}

extern StringElement bellhurst_distance;
extern StringElement bellhurst_speed_time;

double __stdcall dme_distance_cb(double miles)
{
    const int32_t whole = truncate_to_int32(miles);
    // Tenths saturate at ten times the ends of whole, so a saturated distance
    // shows tenth 0 and the subtraction cannot overflow.
    const int64_t tenths =
        truncate_saturated(rounded_to_double(miles * 10.0), 10 * int64_t{INT32_MIN}, 10 * int64_t{INT32_MAX});
    const int32_t tenth = static_cast<int32_t>(tenths - 10 * int64_t{whole});
    dme_captured_miles = whole;

    char text[32];
    if (dme_mode == dme_mode_off) {
        text[0] = '\0';
    } else {
        wsprintfA(text, "%2d.%1d", whole, tenth);
    }
    copy_text(bellhurst_distance.text_buffer, text, bellhurst_distance.char_count);
    return miles;
}

double __stdcall dme_speed_time_cb(double speed)
{
    const int32_t knots = truncate_to_int32(speed);

    char text[32];
    if (dme_mode == dme_mode_kts) {
        wsprintfA(text, "%3d", knots);
    } else if (dme_mode == dme_mode_min && knots != 0) {
        // Whole miles and knots, as unsigned 32-bit values; only the minutes
        // past the last full hour are shown.
        const uint32_t minutes = static_cast<uint32_t>(dme_captured_miles) * 60u / static_cast<uint32_t>(knots) % 60u;
        wsprintfA(text, "%3d", static_cast<int>(minutes));
    } else if (dme_mode == dme_mode_min) {
        // Below one knot there is no time to the station.
        copy_text(text, "---", 3);
    } else {
        text[0] = '\0';
    }
    copy_text(bellhurst_speed_time.text_buffer, text, bellhurst_speed_time.char_count);
    return speed;
}

// ---------------------------------------------------------------- element tree

enum : uint32_t { token_dme_distance = 31, token_dme_speed = 32, token_dme_third = 30 };

// The two readouts share every text setting but the character count.
constexpr StringElement readout(PixelRect box, ModuleVar first, ModuleVar second, ModuleVar third,
                                StringCallback callback, uint32_t char_count)
{
    return string_element(&bellhurst_header,
        {.resource_id = no_resource, .position = {box.x, box.y}, .failure_systems = bellhurst_readout_failures,
         .image_flags = image_flag_spare_bit1 | image_flag_spare_bit2},
        {.source_var = {first, second, third},
         .update_cb = callback,
         .box_size = {box.width, box.height},
         .fore_color = readout_colour,
         .back_color = 0,
         .highlight_color = 0x005C5C5C,
         .font_name = "Courier New",
         .font_weight = font_weight_normal,
         .font_charset = font_charset_default,
         .draw_text_flags = text_centred_across | text_centred_down | text_one_line,
         .char_count = char_count});
}

constinit StringElement bellhurst_distance =
    readout(distance_box, variable(token_dme_distance), variable(token_dme_speed), variable(token_dme_third),
            dme_distance_cb, distance_chars);

constinit StringElement bellhurst_speed_time =
    readout(speed_time_box, variable(token_dme_speed), variable(0), variable(0), dme_speed_time_cb,
            speed_time_chars);

// A knob picture: always its first image, shown or hidden by the switches.
constexpr IconElement knob(BitmapEntry bitmap, PixelXY position, uint32_t image_flags)
{
    return icon_element(&bellhurst_header, {.resource_id = bitmap.id, .position = position, .image_flags = image_flags},
                        {.source_var = variable(0), .switch_type = icon_select_knob, .switch_count = 2});
}

constexpr uint32_t knob_flags = image_flag_transparent | image_flag_spare_bit1 | image_flag_spare_bit14;

// At load: OFF and NORM, so only the OFF knob shows.
constinit IconElement bellhurst_kts_knob = knob(kts_knob, mode_knob_position, knob_flags | image_flag_hidden);
constinit IconElement bellhurst_off_knob = knob(off_knob, mode_knob_position, knob_flags);
constinit IconElement bellhurst_hold_knob = knob(hold_knob, hold_knob_position, knob_flags | image_flag_hidden);

// The distance readout comes first: the time readout uses the miles it stores.
constinit ElementHeader* bellhurst_root_children[] = {
    &bellhurst_distance.header, &bellhurst_speed_time.header, &bellhurst_kts_knob.header,
    &bellhurst_off_knob.header, &bellhurst_hold_knob.header,   nullptr,
};

constinit StaticImageElement bellhurst_root = static_image_element(&bellhurst_header,
    {.resource_id = face.id, .next_element = bellhurst_root_children,
     .image_flags = image_flag_transparent | image_flag_spare_bit14});

constinit ElementHeader* bellhurst_root_cell = &bellhurst_root.header;

// ---------------------------------------------------------------- switches

// The knob pictures always match the state: the face shows MIN and NORM.
static void dme_show_knobs()
{
    set_element_hidden(bellhurst_kts_knob.header, dme_mode != dme_mode_kts);
    set_element_hidden(bellhurst_off_knob.header, dme_mode != dme_mode_off);
    set_element_hidden(bellhurst_hold_knob.header, dme_hold != dme_hold_hold);
}

// Hold only means something while the DME is on.
static uint32_t dme_command()
{
    return dme_hold == dme_hold_hold && dme_mode != dme_mode_off ? dme_event_hold : dme_event_normal;
}

// Steps OFF, MIN, KTS, MIN, KTS ...; only the OFF area turns the DME off.
uint32_t __stdcall dme_mode_click(uint32_t, uint32_t)
{
    dme_mode = dme_mode == dme_mode_min ? dme_mode_kts : dme_mode_min;
    dme_show_knobs();
    panel_services()->trigger_key_event(dme_command(), 0);
    return 0;
}

uint32_t __stdcall dme_off_click(uint32_t, uint32_t)
{
    dme_mode = dme_mode_off;
    dme_show_knobs();
    return 0;
}

// Setting HOLD sends a command; going back to NORM sends none.
uint32_t __stdcall dme_hold_click(uint32_t, uint32_t)
{
    dme_hold = dme_hold == dme_hold_hold ? dme_hold_norm : dme_hold_hold;
    dme_show_knobs();
    if (dme_hold == dme_hold_hold) {
        panel_services()->trigger_key_event(dme_command(), 0);
    }
    return 0;
}

// ---------------------------------------------------------------- mouse list

constinit MouseRect bellhurst_mouse[] = {
    mouse_parent(),
    mouse_child_function(pixel_box(mode_area), dme_mode_click),
    mouse_child_function(pixel_box(off_area), dme_off_click),
    mouse_child_function(pixel_box(hold_area), dme_hold_click),
    mouse_end_of_parent(),
    mouse_end_of_list(),
};
