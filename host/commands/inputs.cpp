#include "commands/inputs.h"

#include <cerrno>
#include <cstdlib>

#include "base/error_line.h"
#include "runtime/variables.h"
#include "panel/vocabulary.h"

bool read_count(const std::string& text, long low, long high, long& value)
{
    // strtol reads an empty string as 0 with nothing left over, so a click written as "5," would
    // pass as 5,0.
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno || *end || v < low || v > high) return false;
    value = v;
    return true;
}

bool read_inputs(const CommandLine& line, Inputs& in, std::ostream& err)
{
    for (const auto& [name, v] : line.given()) {
        if (name == "--set") {
            SetInput s;
            const std::string named = v.substr(0, v.find('='));
            if (v.find('=') != std::string::npos && !read_token(named, s.token)) {
                err << "panelhost: --set " << quote_input(v) << ": " << unknown_token(named) << "\n";
                return false;
            }
            if (!read_assignment(v, s.written, s.token, s.value)) {
                err << "panelhost: malformed --set " << quote_input(v
                   ) << " (expected TOKEN=VALUE, the token a name from panelhost tokens or a number, decimal or 0x "
                       "hex, the value a decimal number, nan or inf)\n";
                return false;
            }
            in.sets.push_back(s);
        } else if (name == "--fail") {
            FailInput f{v, 0};
            if (!read_failure_key(v, f.key)) {
                err << "panelhost: --fail: " << unknown_failure(v) << "\n";
                return false;
            }
            if (f.key == 0) {
                err << "panelhost: malformed --fail " << quote_input(v
                   ) << " (expected a failure key: a name from panelhost tokens or a number above 0)\n";
                return false;
            }
            in.fails.push_back(f);
        } else if (name == "--click") {
            const size_t comma = v.find(',');
            long x, y;
            if (comma == std::string::npos || !read_count(v.substr(0, comma), -100000, 100000, x) ||
                !read_count(v.substr(comma + 1), -100000, 100000, y)) {
                err << "panelhost: malformed --click " << quote_input(v) << " (expected X,Y in whole pixels)\n";
                return false;
            }
            in.clicks.push_back({static_cast<int>(x), static_cast<int>(y)});
        }
    }
    return true;
}

void warn_unused(const Inputs& in, const PanelUses& uses, std::ostream& err)
{
    for (const SetInput& s : in.sets) {
        if (uses.readers(s.token).empty()) {
            err << "panelhost: warning: --set " << spoken_token(s.written, s.token) << ": no gauge here reads it\n";
        }
    }
    for (const FailInput& f : in.fails) {
        if (uses.listers(f.key).empty()) {
            err << "panelhost: warning: --fail " << spoken_failure(f.written, f.key) << ": no gauge here lists it\n";
        }
    }
}
