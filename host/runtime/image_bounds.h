// The mapped extent of a loaded module. Every pointer read from a module's
// records is checked against it before the host follows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "printed.h"

struct ImageBounds {
    uintptr_t begin = 0;
    uintptr_t end = 0;
    struct Range {
        uintptr_t begin, end;
    };
    std::vector<Range> code;  // executable sections

    // From the PE headers of a mapped image; empty bounds if they are not sane.
    static ImageBounds of_mapped_image(const void* base);

    bool contains(const void* p, size_t size) const;
    bool in_code(const void* p) const;
    // Length of the NUL-terminated string at p if it ends inside the image
    // within max characters; -1 otherwise.
    long string_length(const char* p, size_t max) const;
    uintptr_t offset_of(const void* p) const { return reinterpret_cast<uintptr_t>(p) - begin; }
};

