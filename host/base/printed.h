// printf into a string, for the host's one-line reports and logs, and
// numbers written as the host writes them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The compiler checks every call's arguments against its format, as the C
// runtime in use reads it.
#ifdef __MINGW_PRINTF_FORMAT
#define PRINTED_FORMAT __MINGW_PRINTF_FORMAT
#else
#define PRINTED_FORMAT printf
#endif

std::string printed(const char* format, ...) __attribute__((format(PRINTED_FORMAT, 1, 2)));

// 0x hex, capitals: how tokens, ids and events are written.
std::string hex(uint32_t value);
