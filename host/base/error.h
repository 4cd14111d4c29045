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

// False with `why` as the fault.
inline bool refused(std::string& fault, const std::string& why)
{
    fault = why;
    return false;
}

// A fault found while tearing down after the command had its result (a
// module's deinit routine crashing at unload): kept here, for the command
// line to report once the command returns, counted as a further fault when
// the command already failed.
void note_late_fault(const std::string& line);
const std::vector<std::string>& late_faults();

// The faults of one input file, gathered so that all of them (up to a
// bound) are reported at once, one line each.
class FileErrors {
public:
    static constexpr size_t bound = 20;
    void add(const std::string& line)
    {
        if (lines_.size() < bound) lines_.push_back(line);
        ++count_;
    }
    bool empty() const { return count_ == 0; }
    size_t count() const { return count_; }
    // Throws one HostError whose text is the lines, if there are any.
    void raise() const
    {
        if (empty()) return;
        std::string text;
        for (const std::string& l : lines_) text += (text.empty() ? "" : "\n") + l;
        // Every line names the file; the last one counts the rest.
        if (count_ > lines_.size()) {
            text += " (and " + std::to_string(count_ - lines_.size()) + " more faults not shown)";
        }
        throw HostError(text);
    }

private:
    std::vector<std::string> lines_;
    size_t count_ = 0;
};
