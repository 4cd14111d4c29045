#include "drawing/stream_fill.h"

#include <emmintrin.h>

void stream_fill(uint32_t* pixels, size_t count, uint32_t value)
{
    size_t i = 0;
    // Plain stores up to a 16-byte boundary, then four pixels per store.
    for (; i < count && (reinterpret_cast<uintptr_t>(pixels + i) & 15); ++i) pixels[i] = value;
    const __m128i four = _mm_set1_epi32(static_cast<int>(value));
    for (; i + 4 <= count; i += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(pixels + i), four);
    _mm_sfence();
    for (; i < count; ++i) pixels[i] = value;
}
