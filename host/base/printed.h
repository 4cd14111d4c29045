// printf into a string, for the host's one-line reports and logs, and
// numbers written as the host writes them.
#pragma once

#include <cstdint>
#include <string>

std::string printed(const char* format, ...);

// 0x hex, capitals: how tokens, ids and events are written.
std::string hex(uint32_t value);
