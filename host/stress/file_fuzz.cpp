#include "stress/file_fuzz.h"

#include <vector>

#include "base/printed.h"

const char* verdict_name(Verdict v)
{
    // Indexed by the enum's value, so the order must follow Verdict. Verdict::count has no name
    // here.
    static const char* names[] = {"clean refusal", "harmless",  "results written", "crash",
                                  "hang",          "memory",    "not one line",    "output left behind"};
    return names[static_cast<int>(v)];
}

bool printable_line(const std::string& line)
{
    if (line.size() > 600) return false;
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 text, aren't taken for negative
    // values below 0x20.
    for (unsigned char c : line) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

namespace {

// Empty text gives no lines and counts as ending in LF. "a\nb" gives two lines and sets ends_in_lf
// to false.
std::vector<std::string> split_lines(const std::string& text, bool& ends_in_lf)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            ends_in_lf = false;
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    ends_in_lf = true;
    return lines;
}

}  // namespace

Verdict classify(const RunFacts& f, std::string& why)
{
    // Comes before the next test, which would call a run cut off by the time limit a crash.
    if (f.stopped) {
        why = "stopped by the time limit";
        return Verdict::hang;
    }
    // Statuses 0 to 2 are the program's own answers; a Windows exception code such as 0xC0000005
    // is far above them.
    if (!f.finished || f.status > 2) {
        why = printed("ended without finishing (exit code 0x%lX)", f.status);
        return Verdict::crash;
    }
    // A bound of 0 means memory isn't judged.
    if (f.memory_bound && f.peak_bytes > f.memory_bound) {
        why = printed("peak %zu MiB", f.peak_bytes >> 20);
        return Verdict::memory;
    }
    bool lf = true;
    const std::vector<std::string> lines = split_lines(f.err, lf);
    if (!lf) {
        why = "stderr does not end in LF";
        return Verdict::lines;
    }
    for (const std::string& l : lines) {
        if (!printable_line(l)) {
            why = "a line with control characters or too long: " + l.substr(0, 80);
            return Verdict::lines;
        }
    }
    if (f.status == 0) return Verdict::harmless;
    if (lines.empty()) {
        why = printed("exit status %lu and nothing on stderr", f.status);
        return Verdict::lines;
    }
    // A scenario that ran to its end with expectations failed: results.
    if (f.scenario_run && f.status == 1 && f.out.find(" expectations met") != std::string::npos) {
        return Verdict::results;
    }
    if (f.output_left) {
        why = "refused, but output was left: " + lines[0].substr(0, 200);
        return Verdict::left_behind;
    }
    // A bad input file may have several errors, each its own line naming
    // the file; anything else is one line.
    for (const std::string& l : lines) {
        bool named = false;
        // The name must open the line and be followed by a colon: with "m17.gau" in names,
        // "m17.gau: bad header" passes and "error in m17.gau" doesn't.
        for (const std::string& n : f.names) named = named || l.rfind(n + ":", 0) == 0;
        if (!named) {
            why = "a line that names no input file: " + l.substr(0, 200);
            return Verdict::lines;
        }
    }
    if (lines.size() > 1 && f.status != 2) {
        why = printed("%zu lines: ", lines.size()) + lines[0].substr(0, 200);
        return Verdict::lines;
    }
    return Verdict::clean;
}
