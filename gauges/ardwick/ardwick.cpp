// "ardwick": shaft power on a thousands-of-horsepower dial, one needle. The
// only version-800 gauge: its mouse list and gauge callback sit in the header,
// and its needle callback receives the element.
#include "geometry.h"
#include "element_builders.h"
#include "gauge_header.h"
#include "record_shapes.h"

using namespace ardwick;

double __stdcall power_needle_cb(NeedleElement800* element);
void __stdcall power_gauge_cb(GaugeHeader* header, uint32_t notification, uint32_t extra);

extern "C" ModuleLinkage Linkage;
extern ElementHeader* ardwick_root_cell;

// The routines find the header through the module's own gauge_list.
constexpr HeaderOf ardwick_header = listed_header<Linkage>;

// ---------------------------------------------------------------- header region

// The 49-word header, the module's one word of state and the mouse list, in
// that order and without gaps: one aggregate, so nothing can move them apart.
struct ArdwickHeaderRegion {
    GaugeHeader800 gauge;
    uint32_t notification_10_seen;
    MouseRect mouse_list[3];
};
static_assert(offsetof(ArdwickHeaderRegion, gauge) == 0);
static_assert(offsetof(ArdwickHeaderRegion, notification_10_seen) == 196);
static_assert(offsetof(ArdwickHeaderRegion, mouse_list) == 200);
static_assert(sizeof(ArdwickHeaderRegion) == 200 + 3 * 44);

// The seven plain forwarding routines; the version-800 words hold the mouse
// list and the gauge callback.
constinit ArdwickHeaderRegion ardwick_region = {
    .gauge = gauge_header_800<ardwick_header>({
        .gauge_header_version = gauge_header_version_800,
        .gauge_name = "ardwick",
        .elements_list = &ardwick_root_cell,
        .size_x_mm = 100,
        .mouse_rect = ardwick_region.mouse_list,
        .gauge_callback = power_gauge_cb,
    }),
    .notification_10_seen = 0,
    // No clickable area: the host takes the list from the header, nothing installs it.
    .mouse_list = {mouse_parent(), mouse_end_of_parent(), mouse_end_of_list()},
};

extern "C" {
constinit ModuleLinkage Linkage = gauge_linkage(&ardwick_region.gauge.header, module_version_800);
}

// ---------------------------------------------------------------- failures and calibration

// Each element has a list of its own; both are empty.
constinit FailureRecord ardwick_dial_failures[] = {failure_list_end()};
constinit FailureRecord ardwick_needle_failures[] = {failure_list_end()};

constinit NonlinearityTable ardwick_calibration = nonlinearity_table(calibration);

// ---------------------------------------------------------------- callbacks

// The percentage goes to the calibration as it is: no limit, no scaling.
double __stdcall power_needle_cb(NeedleElement800* element)
{
    return element->needle.source_var.var_value;
}

// Remembers the first notification after install; nothing ever clears it.
void __stdcall power_gauge_cb(GaugeHeader*, uint32_t notification, uint32_t)
{
    if (notification == notify_installed && ardwick_region.notification_10_seen == 0) {
        ardwick_region.notification_10_seen = 1;
    }
}

// ---------------------------------------------------------------- element tree

constexpr uint32_t power_flags = image_flag_transparent | image_flag_spare_bit1 | image_flag_spare_bit7;

constinit NeedleElement800 ardwick_needle = needle_element_800(&ardwick_region.gauge.header,
    {.resource_id = needle.id, .position = pivot, .ofs = needle_ofs, .failure_systems = ardwick_needle_failures,
     .image_flags = power_flags},
    {.source_var = variable(power_token), .nonlinearity_table = ardwick_calibration.points,
     .nonlinearity_table_size = count_of(ardwick_calibration.points)},
    power_needle_cb);

constinit ElementHeader* ardwick_children[] = {&ardwick_needle.needle.header, nullptr};

constinit StaticImageElement800 ardwick_dial = static_image_element_800(&ardwick_region.gauge.header,
    {.resource_id = dial.id, .next_element = ardwick_children, .failure_systems = ardwick_dial_failures,
     .image_flags = power_flags});

constinit ElementHeader* ardwick_root_cell = &ardwick_dial.image.header;
