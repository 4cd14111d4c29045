// The mapped extent of a loaded module and the access of each section. Every
// pointer read from a module's records is checked against it before the
// host follows it: records and names must lie in readable sections, fields
// the host writes in writable ones, routines in executable ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/pe_format.h"
#include "base/printed.h"

struct ImageBounds {
    uintptr_t begin = 0;
    uintptr_t end = 0;
    struct Range {
        uintptr_t begin, end;
        uint32_t access;  // access_read, access_write, access_execute
    };
    std::vector<Range> sections;  // ascending

    // The image mapped at `base` from the checked file `image`.
    static ImageBounds of_image(const void* base, const PeImage& image);

    // [p, p + size) lies in sections that all allow `access`.
    bool allows(const void* p, size_t size, uint32_t access) const;
    bool contains(const void* p, size_t size) const { return allows(p, size, access_read); }
    // The host reads back what it writes.
    bool writable(const void* p, size_t size) const { return allows(p, size, access_read | access_write); }
    bool in_code(const void* p) const { return allows(p, 1, access_execute); }
    // "outside the module's image", "in a section without write access"...:
    // why [p, p + size) does not allow `access`, for a message.
    std::string why_not(const void* p, size_t size, uint32_t access) const;
    // Length of the NUL-terminated string at p if it ends inside readable
    // sections within max characters; -1 otherwise.
    long string_length(const char* p, size_t max) const;
    uintptr_t offset_of(const void* p) const { return reinterpret_cast<uintptr_t>(p) - begin; }
};
