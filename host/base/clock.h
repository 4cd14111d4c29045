// The host's clocks: the performance counter for intervals (benchmarks,
// runs, paces, limits) and the wall clock for stamps a person reads.
#pragma once

// Seconds on the performance counter, from an arbitrary start.
double seconds_now();

// Seconds since 1970-01-01 UTC.
double wall_seconds();
