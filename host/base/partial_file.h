// One output file written all or nothing: under a temporary name beside
// its target (`NAME.partial-PID`), moved over the target only when the run
// that wrote it succeeded, and removed otherwise. Its place must not be
// one of the run's inputs.
#pragma once

#include <ext/stdio_filebuf.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

class PartialFile {
public:
    // Throws HostError naming the target when it cannot be written there.
    explicit PartialFile(const std::string& target);
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile();

    const std::string& target() const { return target_; }
    // Where it is written for now, and the stream that writes it. The file
    // may be removed while it is open, so an interrupt can take it away.
    const std::string& path() const { return partial_; }
    std::ostream& out() { return *out_; }
    // Closes it and moves it into place; false with a line naming the
    // target (a write that failed, or the move).
    bool commit(std::string& fault);

private:
    std::string target_, partial_;
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buffer_;
    std::unique_ptr<std::ostream> out_;
};

// Called with a partial file's path when it is made (true) and when it is
// gone or in place (false), so that a supervisor can remove it if the
// process dies before it could.
void on_partial_file(void (*listener)(const std::string& path, bool made));

// Empty if `output` is none of `inputs` (compared as files, so another
// name for the same file is found too); otherwise the line refusing it.
std::string output_over_input(const std::string& option, const std::string& output,
                              const std::vector<std::string>& inputs);
