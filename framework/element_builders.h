// Element records built from what a gauge sets in them. Every field a builder
// is not given is zero, as the host expects of the fields that belong to it;
// each builder names every word it stores, so a record stays byte-exact.
// A record is built from two parts, as it is laid out: the element header,
// then the fields of its kind.
#pragma once

#include "gauge_records.h"
#include "geometry_types.h"

// A variable read by token number; every other word is the host's.
constexpr ModuleVar variable(uint32_t token)
{
    return {.var_id = token, .var_ptr = nullptr, .var_type = 0, .var_value = 0.0, .var_old = 0.0};
}

// The number of entries of a table, for the count stored beside it.
template <typename T, size_t N>
constexpr uint32_t count_of(const T (&)[N])
{
    return N;
}

// The header words a gauge sets; element_type comes from the kind's builder.
struct ElementFields {
    uint32_t resource_id = 0;
    PixelXY position = {0, 0};
    PixelXY ofs = {0, 0};
    ElementHeader** next_element = nullptr;  // NULL-terminated children
    FailureRecord* failure_systems = nullptr;
    uint32_t image_flags = 0;
    uint32_t aircraft_special_instrumentation = 0;
};

constexpr ElementHeader element_header(uint32_t element_type, GaugeHeader* gauge, const ElementFields& f)
{
    return {
        .element_type = element_type,
        .resource_id = f.resource_id,
        .position = {f.position.x, f.position.y},
        .previous_position = {0, 0},
        .ofs = {f.ofs.x, f.ofs.y},
        .gauge_header = gauge,
        .previous_element = nullptr,
        .next_element = f.next_element,
        .failure_systems = f.failure_systems,
        .image_flags = f.image_flags,
        .aircraft_special_instrumentation = f.aircraft_special_instrumentation,
        .reserved = 0,
    };
}

// ---------------------------------------------------------------- static images

constexpr StaticImageElement static_image_element(GaugeHeader* gauge, const ElementFields& header)
{
    return {.header = element_header(element_kind_fixed_image, gauge, header), .loaded_image = nullptr, .host = {}};
}

constexpr StaticImageElement800 static_image_element_800(GaugeHeader* gauge, const ElementFields& header)
{
    return {.image = static_image_element(gauge, header), .reserved_800 = {}};
}

// ---------------------------------------------------------------- icons

struct IconFields {
    ModuleVar source_var = variable(0);
    VarCallback update_cb = nullptr;
    uint32_t switch_type = 0;
    uint32_t switch_count = 0;
};

constexpr IconElement icon_element(GaugeHeader* gauge, const ElementFields& header, const IconFields& f)
{
    return {
        .header = element_header(element_kind_icon, gauge, header),
        .source_var = f.source_var,
        .update_cb = f.update_cb,
        .reserved_92 = {},
        .switch_type = f.switch_type,
        .switch_count = f.switch_count,
        .host = {},
    };
}

// ---------------------------------------------------------------- needles

struct NeedleFields {
    ModuleVar source_var = variable(0);
    VarCallback update_cb = nullptr;  // version 610; a version-800 needle has its element callback
    PixelXY aux_point = {0, 0};
    NonlinearityPoint* nonlinearity_table = nullptr;
    uint32_t nonlinearity_table_size = 0;
    uint32_t max_degrees_per_tick = 0;
};

constexpr NeedleElement needle_element(GaugeHeader* gauge, const ElementFields& header, const NeedleFields& f)
{
    return {
        .header = element_header(element_kind_needle, gauge, header),
        .source_var = f.source_var,
        .update_cb = f.update_cb,
        .reserved_92 = {},
        .aux_point = {f.aux_point.x, f.aux_point.y},
        .nonlinearity_table = f.nonlinearity_table,
        .nonlinearity_table_size = f.nonlinearity_table_size,
        .max_degrees_per_tick = f.max_degrees_per_tick,
        .host = {},
    };
}

constexpr NeedleElement800 needle_element_800(GaugeHeader* gauge, const ElementFields& header, const NeedleFields& f,
                                      ElementCallback element_cb)
{
    return {.needle = needle_element(gauge, header, f), .element_cb = element_cb, .reserved_228 = {}};
}

// ---------------------------------------------------------------- text readouts

struct StringFields {
    ModuleVar source_var[3] = {variable(0), variable(0), variable(0)};
    StringCallback update_cb = nullptr;
    PixelSize box_size = {0, 0};
    uint32_t fore_color = 0;
    uint32_t back_color = 0;
    uint32_t highlight_color = 0;
    const char* font_name = "";  // at most 31 characters
    uint32_t font_weight = 0;
    uint32_t font_charset = 0;
    uint32_t draw_text_flags = 0;
    uint32_t char_count = 0;
};

constexpr StringElement string_element(GaugeHeader* gauge, const ElementFields& header, const StringFields& f)
{
    StringElement element = {
        .header = element_header(element_kind_text, gauge, header),
        .source_var = {f.source_var[0], f.source_var[1], f.source_var[2]},
        .host_144 = {},
        .update_cb = f.update_cb,
        .text_buffer = nullptr,
        .reserved_188 = 0,
        .box_size = f.box_size,
        .reserved_200 = {},
        .fore_color = f.fore_color,
        .back_color = f.back_color,
        .highlight_color = f.highlight_color,
        .reserved_220 = {},
        .font_name = {},
        .font_weight = f.font_weight,
        .font_charset = f.font_charset,
        .draw_text_flags = f.draw_text_flags,
        .char_count = f.char_count,
        .host_296 = {},
    };
    // The NUL too: past 31 characters it would land outside the array, which
    // no constant initialiser allows.
    for (size_t i = 0;; ++i) {
        element.font_name[i] = f.font_name[i];
        if (f.font_name[i] == '\0') {
            break;
        }
    }
    return element;
}
