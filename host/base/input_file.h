// An input file the user named, read whole: checked first as every file
// the host opens is (no device, folder or pipe, which would block or read
// without end), and never read past its documented limit.
#pragma once

#include <cstddef>
#include <string>

// The whole file. Throws HostError "<path>: <fault>": not there, a device,
// a folder, not readable, or larger than `limit` bytes (the `what` named,
// "the panel file is at most 16 MiB"), found before it is read whole.
std::string read_input_file(const std::string& path, const std::string& what, size_t limit);

// "16 MiB", "512 KiB", "100 bytes".
std::string size_words(size_t bytes);
