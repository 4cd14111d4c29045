// One error type for everything the host refuses: a single line that names
// the module file (or the command line) and the fault.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

struct HostError : std::runtime_error {
    explicit HostError(const std::string& line) : std::runtime_error(line) {}
};

// "<who>: <fault>", the shape of every error line.
inline HostError fault(const std::string& who, const std::string& what)
{
    return HostError(who + ": " + what);
}

// A fault found while tearing down after the command had its result (a
// module's deinit routine crashing at unload): kept here, for the command
// line to report once the command returns, counted as a further fault when
// the command already failed.
void note_late_fault(const std::string& line);
const std::vector<std::string>& late_faults();
