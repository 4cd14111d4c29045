/*
 * Reads a whole file into a string under a size limit, and reports a refused, missing, unreadable
 * or oversized file as a HostError. The name and attributes are checked first, then the type and
 * size of the open handle, and the byte count again while reading.
 */
#include "base/input_file.h"

#include <windows.h>

#include "base/error.h"
#include "base/error_line.h"
#include "base/file_path.h"
#include "base/printed.h"

std::string size_words(size_t bytes)
{
    // Only exact multiples get the larger unit: 2048 is "2 KiB", 1536 stays "1536 bytes".
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return printed("%zu MiB", bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0) return printed("%zu KiB", bytes >> 10);
    return printed("%zu bytes", bytes);
}

std::string read_input_file(const std::string& path, const std::string& what, size_t limit)
{
    const std::string who = escape_input(path, 200);
    if (path.empty()) throw HostError("panelhost: an empty name for the " + what);
    if (std::string refused; !file_path_allowed(path, refused)) throw fault(who, refused);
    if (!regular_file_exists(path)) throw fault(who, "cannot read the " + what + ": no such file");
    HANDLE h = CreateFileW(wide_of(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw fault(who, "cannot read the " + what + ": " + system_message(GetLastError()));
    // Closes the handle on every way out, the throws below included.
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{h};
    // The earlier checks went by the path; this one asks about what was actually opened.
    if (GetFileType(h) != FILE_TYPE_DISK) throw fault(who, "is not a regular file");
    auto too_large = [&]() {
        return fault(who, "larger than the " + what + " may be (" + size_words(limit) + ")");
    };
    LARGE_INTEGER size{};
    if (GetFileSizeEx(h, &size) && static_cast<unsigned long long>(size.QuadPart) > limit) throw too_large();
    // Read to the end, but never past the limit, whatever the size said.
    std::string text;
    text.reserve(static_cast<size_t>(size.QuadPart));
    char buffer[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
            throw fault(who, "cannot read the " + what + ": " + system_message(GetLastError()));
        }
        if (got == 0) break;
        // Writers may share the file, so it can grow after the size check. Exactly `limit` bytes
        // still pass.
        if (text.size() + got > limit) throw too_large();
        text.append(buffer, got);
    }
    return text;
}
