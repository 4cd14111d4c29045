// One error type for everything the host refuses: a single line that names
// the module file (or the command line) and the fault.
#pragma once

#include <stdexcept>
#include <string>

struct HostError : std::runtime_error {
    explicit HostError(const std::string& line) : std::runtime_error(line) {}
};

// "<who>: <fault>", the shape of every error line.
inline HostError fault(const std::string& who, const std::string& what)
{
    return HostError(who + ": " + what);
}
