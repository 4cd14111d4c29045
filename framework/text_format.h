// Readout text for the modules that format numbers: the platform formatter
// and a copy that never writes past the host's buffer.
#pragma once

#include <stdint.h>

extern "C" __declspec(dllimport) int __cdecl wsprintfA(char* buffer, const char* format, ...);

// The formatter may produce more than a box holds; the host's buffer has
// room for char_count characters and the NUL only.
inline void copy_text(char* text_buffer, const char* text, uint32_t char_count)
{
    uint32_t i = 0;
    for (; i < char_count && text[i] != '\0'; ++i) {
        text_buffer[i] = text[i];
    }
    text_buffer[i] = '\0';
}
