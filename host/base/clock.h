// The performance counter in seconds, for benchmarks and the window's pace.
#pragma once

double seconds_now();
