#include "stress/fuzz_values.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <set>
#include <algorithm>

namespace {

uint64_t splitmix(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double unit(uint64_t& state)  // [0, 1)
{
    // The top 53 bits fill a double's precision exactly, so the largest result is 1 - 2^-53 and
    // never rounds up to 1.
    return static_cast<double>(splitmix(state) >> 11) * 0x1p-53;
}

std::vector<double> make_specials(const std::vector<double>& edges)
{
    // Magnitudes where any callback's behaviour may change: the smallest
    // numbers, fractions next to whole ones, text widths, truncation and
    // 16-, 32- and 64-bit conversion edges; then the gauges' own, all by size.
    std::vector<double> magnitudes = {
        0.0, 0x1p-1074, 0x1p-1073, DBL_MIN - 0x1p-1074, DBL_MIN, 1e-300, 1e-10,
        0.3, 0.5, 0.99, 1.0, 1.5, 10.0, 100.0, 1000.0, 9999.0, 65535.0, 65536.0,
        2147483647.0, 2147483648.0, 4294967295.0, 4294967296.0,
        0x1p52, 0x1p53, 0x1p62, 0x1p63, 0x1p64, 1e19, 1e100, 1e300, DBL_MAX,
    };
    for (double e : edges) {
        magnitudes.push_back(std::fabs(e));
    }
    std::sort(magnitudes.begin(), magnitudes.end());
    std::vector<double> out;
    std::set<uint64_t> seen;
    auto add = [&](double v) {
        // Duplicates are found by bit pattern, since == would merge the two zeros and could not
        // recognise a repeated NaN.
        if (seen.insert(bits_of(v)).second) {
            out.push_back(v);
        }
    };
    for (double m : magnitudes) {
        for (double sign : {1.0, -1.0}) {
            const double b = sign * m;
            add(b);
            add(std::nextafter(b, INFINITY));
            add(std::nextafter(b, -INFINITY));
            // From 2^52 on, neighbouring doubles are at least 1 apart, so the halves would only
            // round to whole numbers.
            if (m >= 1.0 && m < 0x1p52) {
                add(b + 1.0);
                add(b - 1.0);
                add(b + 0.5);
                add(b - 0.5);
                add(b + 0.999999);
            }
        }
    }
    // Quiet and signalling NaNs of both signs, with the smallest and largest payloads among them.
    for (uint64_t nan : {0x7FF8000000000000ull, 0xFFF8000000000000ull, 0x7FF0000000000001ull, 0x7FF4000000000000ull,
                         0x7FFFFFFFFFFFFFFFull, 0xFFF0000000000001ull, 0xFFFFFFFFFFFFFFFFull}) {
        add(from_bits(nan));
    }
    add(INFINITY);
    add(-INFINITY);
    return out;
}

// A whole number of any size up to 2^40, or a small one.
double whole_number(uint64_t& state)
{
    if (splitmix(state) & 1) {
        // Gives -2000 to 1999.
        return std::floor(unit(state) * 4000.0) - 2000.0;
    }
    return std::floor(std::ldexp(1.0 + unit(state), static_cast<int>(splitmix(state) % 41)));
}

}  // namespace

uint64_t bits_of(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double from_bits(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

Specials special_values(const std::vector<double>& edges)
{
    return std::make_shared<const std::vector<double>>(make_specials(edges));
}

FuzzValues fuzz_values(uint64_t seed, const Specials& specials)
{
    FuzzValues v;
    v.state = seed;
    v.specials = specials;
    return v;
}

uint64_t stream_seed(uint64_t seed, const char* name, uint64_t index)
{
    uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
    for (const char* p = name; *p; ++p) {
        // The cast keeps bytes above 127 from being sign-extended where char is signed, which
        // would change the hash between platforms.
        h = (h ^ static_cast<unsigned char>(*p)) * 0x100000001B3ull;
    }
    uint64_t state = seed ^ h ^ (index * 0xD6E8FEB86659FD93ull);
    return splitmix(state);
}

double next_value(FuzzValues& v)
{
    const std::vector<double>& specials = *v.specials;
    const uint64_t n = v.drawn++;
    // The list is served without touching the random state, so its length does not shift the
    // random values that follow.
    if (n < specials.size()) {
        return specials[n];
    }
    // The number and order of draws below fix the sequence for a seed; one more draw changes every
    // later value.
    uint64_t& s = v.state;
    const uint64_t kind = splitmix(s) % 16;
    if (kind < 6) {
        return from_bits(splitmix(s));
    }
    if (kind < 9) {
        return (unit(s) * 2.0 - 1.0) * 20000.0;
    }
    const double sign = (splitmix(s) & 1) ? -1.0 : 1.0;
    if (kind < 12) {
        // Magnitudes spread evenly over the exponents from 2^-30 to 2^70.
        return sign * std::exp2(unit(s) * 100.0 - 30.0);
    }
    if (kind < 14) {
        const double whole = whole_number(s);
        const double fractions[] = {0.0, 0.05, 0.5, 0.95, 0.999999};
        const uint64_t f = splitmix(s) % 7;
        // Five cases add a fraction, so 12 may become 12.95; the other two step to the adjacent
        // double on either side.
        const double near = f < 5 ? whole + fractions[f]
                            : f == 5 ? std::nextafter(whole, INFINITY)
                                     : std::nextafter(whole, -INFINITY);
        return sign * near;
    }
    const double special = specials[splitmix(s) % specials.size()];
    return kind == 14 ? special : special + (unit(s) - 0.5);
}
