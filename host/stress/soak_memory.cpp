/*
 * Takes one reading of the process's memory and puts readings into words. sample_memory gets the
 * system's figures in one call, then lists the process's heaps and walks each under its lock,
 * adding up the busy blocks. A heap that cannot be locked adds 0, so the reading goes on with a
 * lower sum.
 */
#include "stress/soak_memory.h"

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <vector>

namespace {

uint64_t heap_busy_bytes(HANDLE heap)
{
    uint64_t busy = 0;
    if (!HeapLock(heap)) {
        return 0;
    }
    // HeapWalk begins at the heap's first block only when the entry starts out zeroed.
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry)) {
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
            busy += entry.cbData;
        }
    }
    HeapUnlock(heap);
    return busy;
}

std::string mebibytes(double bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f MiB", bytes / (1024.0 * 1024.0));
    return text;
}

}  // namespace

MemorySample sample_memory()
{
    MemorySample s;
    // PagefileUsage is the commit charge, the process's private bytes; Wine
    // leaves the newer PrivateUsage at zero.
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        s.private_bytes = counters.PagefileUsage;
        s.working_set = counters.WorkingSetSize;
    }
    // The list can grow between the two calls: ask until it fits.
    std::vector<HANDLE> heaps(16);
    for (;;) {
        const DWORD n = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
        // A count above the size passed in means the list did not fit, so its handles are not
        // used.
        if (n <= heaps.size()) {
            heaps.resize(n);
            break;
        }
        heaps.resize(n + 8);
    }
    for (HANDLE h : heaps) {
        s.heap_in_use += heap_busy_bytes(h);
    }
    return s;
}

std::string describe(const MemorySample& s)
{
    return "private " + mebibytes(double(s.private_bytes)) + ", working set " + mebibytes(double(s.working_set)) +
           ", heap in use " + mebibytes(double(s.heap_in_use));
}

std::string mebibytes_change(uint64_t from, uint64_t to)
{
    // Subtracted as doubles, since unsigned values would wrap when memory shrinks: 3 MiB to 1.5
    // MiB gives "-1.50 MiB".
    const double d = double(to) - double(from);
    std::string text(1, d < 0 ? '-' : '+');
    return text += mebibytes(d < 0 ? -d : d);
}
