// Every pixel of a buffer written once with non-temporal stores: nothing
// read, nothing kept in the cache. The fastest a picture of that size can
// be written, the benchmarks' baseline.
#pragma once

#include <cstddef>
#include <cstdint>

void stream_fill(uint32_t* pixels, size_t count, uint32_t value);
