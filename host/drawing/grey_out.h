// A picture part shown as out of service: grey, dimmed, its shapes still
// readable.
#pragma once

#include "drawing/canvas.h"

void grey_out(Canvas& canvas, const Box& box);
