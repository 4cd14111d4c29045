// The host process's memory, for the soak's growth check: private bytes and
// working set as the system counts them, and the bytes held in busy blocks
// of every heap of the process.
#pragma once

#include <cstdint>
#include <string>

struct MemorySample {
    uint64_t private_bytes = 0;
    uint64_t working_set = 0;
    uint64_t heap_in_use = 0;
};

MemorySample sample_memory();

// "private 12.3 MiB, working set 40.1 MiB, heap in use 9.8 MiB"
std::string describe(const MemorySample& sample);
// "+0.12 MiB", "-1.50 MiB"
std::string mebibytes_change(uint64_t from, uint64_t to);
