// Shapes that recur across gauges: the ends of mouse lists and failure lists,
// clickable children, and calibration tables built from a gauge's geometry.
#pragma once

#include "gauge_records.h"
#include "geometry_types.h"

// A box as a gauge's geometry gives it, as the records carry it.
constexpr PixelBox pixel_box(PixelRect r)
{
    // Copied field by field because PixelRect and PixelBox are separate types, the former also
    // used by 64-bit code.
    return {.x = r.x, .y = r.y, .width = r.width, .height = r.height};
}

constexpr MouseRect mouse_parent(uint32_t help_id = 0)
{
    return {.rect_type = area_kind_parent, .relative_box = {0, 0, 0, 0}, .cursor = cursor_shape_none,
            .help_id = help_id, .mouse_flags = 0, .event_id = 0, .mouse_function = nullptr, .api_data = 0};
}

constexpr MouseRect mouse_child_event(PixelBox box, uint32_t event_id)
{
    return {.rect_type = area_kind_child, .relative_box = box, .cursor = cursor_shape_hand, .help_id = 0,
            .mouse_flags = mouse_condition_click, .event_id = event_id, .mouse_function = nullptr, .api_data = 0};
}

constexpr MouseRect mouse_child_function(PixelBox box, MouseFunction function)
{
    return {.rect_type = area_kind_child, .relative_box = box, .cursor = cursor_shape_hand, .help_id = 0,
            .mouse_flags = mouse_condition_click, .event_id = 0, .mouse_function = function, .api_data = 0};
}

constexpr MouseRect mouse_end_of_parent()
{
    return {.rect_type = area_kind_parent_end, .relative_box = {0, 0, 0, 0}, .cursor = cursor_shape_none,
            .help_id = 0, .mouse_flags = 0, .event_id = 0, .mouse_function = nullptr, .api_data = 0};
}

constexpr MouseRect mouse_end_of_list()
{
    return {.rect_type = area_kind_list_end, .relative_box = {0, 0, 0, 0}, .cursor = cursor_shape_none,
            .help_id = 0, .mouse_flags = 0, .event_id = 0, .mouse_function = nullptr, .api_data = 0};
}

constexpr FailureRecord failure(uint32_t key, uint32_t action)
{
    // A key of 0 would end the list at this record and cut off those behind it.
    return {.failure_key = key, .failure_action = action, .reserved = 0};
}

constexpr FailureRecord failure_list_end()
{
    return {.failure_key = 0, .failure_action = 0, .reserved = 0};
}

constexpr NonlinearityPoint nonlinearity_point(CalibrationPoint p)
{
    return {.x = p.x, .y = p.y, .value = p.value, .host = 0.0};
}

// A needle's whole table, entry by entry from a gauge's calibration.
template <size_t N>
struct NonlinearityTable {
    NonlinearityPoint points[N];
};

// N is deduced from the calibration array, so adding a point there lengthens the table without a
// second edit.
template <size_t N>
constexpr NonlinearityTable<N> nonlinearity_table(const CalibrationPoint (&calibration)[N])
{
    NonlinearityTable<N> table = {};
    for (size_t i = 0; i < N; ++i) {
        table.points[i] = nonlinearity_point(calibration[i]);
    }
    return table;
}
