/*
 * Turns two Windows time sources, the performance counter and the system time, into seconds held
 * as doubles.
 */
#include "base/clock.h"

#include <windows.h>

double seconds_now()
{
    // The counter's frequency is fixed at boot, so one query serves every later call.
    static const double period = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return 1.0 / double(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * period;
}

double wall_seconds()
{
    // FILETIME counts 100 ns from 1601; 11,644,473,600 s lie between the two starts.
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    const unsigned long long ticks = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return double(ticks) * 1e-7 - 11644473600.0;
}
