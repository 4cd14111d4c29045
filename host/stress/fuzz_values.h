// The doubles the fuzz feeds a callback: first every value of a fixed list
// of specials (NaN, infinities, zeros, denormals, integer and text-width
// boundaries, the edges the gauges' rules name, and their neighbours), then
// a deterministic mix of random bit patterns, magnitudes across the integer
// ranges and values near whole numbers. The same seed gives the same
// sequence on every machine.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

using Specials = std::shared_ptr<const std::vector<double>>;

struct FuzzValues {
    uint64_t state = 0;   // splitmix64
    uint64_t drawn = 0;
    Specials specials;
};

FuzzValues fuzz_values(uint64_t seed, const Specials& specials);
double next_value(FuzzValues& values);

// The fixed list, in the order it is fed: every magnitude where a callback's
// answer may change, those of every gauge (`edges`, see gauge_rules.h)
// merged in by size, each with its neighbours and both signs.
Specials special_values(const std::vector<double>& edges);

// A stream seed for one callback: the run's seed mixed with what names the
// callback, so streams differ and do not depend on what else is fuzzed.
uint64_t stream_seed(uint64_t seed, const char* name, uint64_t index);

uint64_t bits_of(double value);
double from_bits(uint64_t bits);
