// The file fuzz's verdict on one run of panelhost on a mutant: what the
// user saw (exit status, the lines on stderr), how it ended, its memory and
// what it left in its output place.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class Verdict {
    clean,        // refused: non-zero status and one line naming the file
    harmless,     // ran: status 0
    results,      // a scenario ran and its expectations failed: results written, one line each
    crash,        // the process ended without finishing, or an unknown status
    hang,         // stopped by the time limit
    memory,       // peak memory above the bound
    lines,        // no line, several lines, or a line not fit to print
    left_behind,  // a refused run left output behind
    count
};

const char* verdict_name(Verdict v);
inline bool is_bad(Verdict v)
{
    return v != Verdict::clean && v != Verdict::harmless && v != Verdict::results;
}

struct RunFacts {
    bool finished = false;       // ended by itself, with its status
    bool stopped = false;        // ended by the time limit
    unsigned long status = 0;    // its exit status
    std::string err;             // its stderr
    std::string out;             // its stdout (the start of it)
    size_t peak_bytes = 0;
    size_t memory_bound = 0;
    bool output_left = false;    // something is in its output place
    std::vector<std::string> names;  // what a line may start with ("m17.gau", a path, "panelhost")
    bool scenario_run = false;   // `run`: failed expectations are results
};

// The verdict and, for a bad one, why in a few words.
Verdict classify(const RunFacts& facts, std::string& why);

// Whether a line is fit to print: no control characters, no CR, not longer
// than a screenful.
bool printable_line(const std::string& line);
