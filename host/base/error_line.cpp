/*
 * Builds the text of error lines from input and system codes. The quoting routines share one
 * escaper that goes byte by byte and, on meeting a byte from 0x80 up, asks a UTF-8 check whether a
 * whole displayable character starts there. System codes are looked up among fixed phrases first
 * and fall back to the system's own text, which is tidied and then escaped like input. Late faults
 * gather in one process-wide list that is only appended to here.
 */
#include "base/error_line.h"

#include <windows.h>

#include "base/error.h"
#include "base/printed.h"

namespace {

// The length of the UTF-8 sequence at `at` if it is a whole one of a
// character a terminal shows as it is (no C1 control, no line or paragraph
// separator, nothing that turns the text's direction), 0 otherwise.
size_t shown_utf8(std::string_view s, size_t at)
{
    const unsigned char c = static_cast<unsigned char>(s[at]);
    // The lead byte gives the length: 0xC2 to 0xDF two, 0xE0 to 0xEF three, 0xF0 to 0xF4 four.
    // 0xF5 and up also come out as three, and the next line turns them away.
    const size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (n == 0 || c > 0xF4 || at + n > s.size()) return 0;
    // Drops the length bits of the lead byte. C3 A9 leaves 0x03, and the loop then makes 0x03 << 6
    // | 0x29 = 0xE9.
    uint32_t code = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[at + k]);
        if ((t & 0xC0) != 0x80) return 0;
        code = code << 6 | (t & 0x3F);
    }
    // The smallest code each length may carry, indexed by n: E0 80 80 decodes to 0, below 0x800,
    // and is refused as an overlong form.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code <= 0x9F || code == 0x2028 || code == 0x2029 || (code >= 0x202A && code <= 0x202E) ||
        (code >= 0x2066 && code <= 0x2069) || code == 0x200E || code == 0x200F || code == 0x061C) {
        return 0;
    }
    return n;
}

std::string escape(std::string_view input, size_t limit)
{
    std::string s;
    const size_t shown = input.size() > limit ? limit : input.size();
    for (size_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(input[i]);
        if (c >= 0x80) {
            // The view ends at the cut, so a character split by the limit is not whole and its
            // bytes come out as \xNN.
            if (const size_t n = shown_utf8(input.substr(0, shown), i); n > 0) {
                s.append(input.substr(i, n));
                i += n - 1;
                continue;
            }
        }
        switch (c) {
        case '\n': s += "\\n"; break;
        case '\r': s += "\\r"; break;
        case '\t': s += "\\t"; break;
        case '"': s += "\\\""; break;
        case '\\': s += "\\\\"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                s += printed("\\x%02X", c);
            } else {
                s += static_cast<char>(c);
            }
        }
    }
    return s;
}

std::string length_note(std::string_view input, size_t limit)
{
    // Gives the full length, not the part shown: 75 bytes under a limit of 60 yield "... (75
    // bytes)".
    return input.size() > limit ? printed("... (%zu bytes)", input.size()) : std::string();
}

}  // namespace

std::string printable_line(std::string_view line)
{
    std::string s;
    for (size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable.
        if (c < 0x20 || c == 0x7F) {
            s += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : c == '\t' ? std::string("\\t")
                                                                                  : printed("\\x%02X", c);
        } else {
            s += static_cast<char>(c);
        }
    }
    return s;
}

std::string escape_input(std::string_view input, size_t limit)
{
    return escape(input, limit) + length_note(input, limit);
}

std::string quote_input(std::string_view input, size_t limit)
{
    std::string s(1, '"');
    s += escape(input, limit);
    s += '"';
    // Outside the quotes, so the note cannot be taken for part of the input.
    s += length_note(input, limit);
    return s;
}

std::string first_of(const std::vector<std::string>& faults)
{
    if (faults.empty()) return {};
    if (faults.size() == 1) return faults[0];
    const size_t more = faults.size() - 1;
    return faults[0] + printed(" (and %zu more fault%s)", more, more == 1 ? "" : "s");
}

std::string system_message(uint32_t code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND: return "no such file";
    case ERROR_PATH_NOT_FOUND: return "no such folder";
    case ERROR_ACCESS_DENIED: return "permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return "in use by another program";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "no space left on the disk";
    case ERROR_WRITE_PROTECT: return "the disk is write-protected";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "out of memory";
    case ERROR_BAD_EXE_FORMAT: return "not a valid Windows program or library";
    case ERROR_MOD_NOT_FOUND: return "a library it needs was not found";
    case ERROR_PROC_NOT_FOUND: return "a routine it imports was not found";
    case ERROR_DLL_INIT_FAILED: return "its entry routine failed";
    case ERROR_DIRECTORY: return "not a folder";
    case ERROR_FILENAME_EXCED_RANGE: return "name too long";
    case ERROR_INVALID_NAME: return "not a valid file name";
    default: break;
    }
    // Zeroed, so a failed call leaves an empty text and the code's number is reported instead.
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                   nullptr);
    std::string s;
    for (const char* p = text; *p; ++p) {
        if (*p == '%' && p[1] >= '0' && p[1] <= '9') {
            // Steps over all digits of the insert: "%12 is" becomes "it is".
            ++p;
            while (p[1] >= '0' && p[1] <= '9') ++p;
            s += "it";
        } else if (*p == '\r' || *p == '\n') {
            // The system's text usually ends in a line break; as spaces it falls to the trim after
            // the loop.
            s += ' ';
        } else {
            s += *p;
        }
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
    return s.empty() ? "system error " + std::to_string(code) : escape_input(s, 200);
}

namespace {

std::vector<std::string>& late_list()
{
    static std::vector<std::string> lines;
    return lines;
}

}  // namespace

void note_late_fault(const std::string& line)
{
    late_list().push_back(line);
}

const std::vector<std::string>& late_faults()
{
    return late_list();
}
