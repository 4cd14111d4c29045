// Showing and hiding an element at run time: bit 30 of image_flags is the
// only header bit a gauge may change, so no other bit is touched.
#pragma once

#include "gauge_records.h"

inline void set_element_hidden(ElementHeader& element, bool hidden)
{
    if (hidden) {
        element.image_flags |= image_flag_hidden;
    } else {
        element.image_flags &= ~image_flag_hidden;
    }
}
