// The host's PanelServices table. The provided slots (24-29, 31-34, 36, 38,
// 40) act for the gauge whose guarded call is running; every other slot is
// a stub that reports the module, the routine and the slot, and unwinds out
// of the module call.
#pragma once

#include "framework/panel_services.h"

PanelServices* host_services();
