#include "drawing/canvas.h"

#include <algorithm>
#include <cmath>
#include <utility>

void Box::add(const Box& b)
{
    if (b.empty()) return;
    if (empty()) {
        *this = b;
        return;
    }
    x0 = std::min(x0, b.x0), y0 = std::min(y0, b.y0);
    x1 = std::max(x1, b.x1), y1 = std::max(y1, b.y1);
}

Box Box::clipped(int w, int h) const
{
    return meet({0, 0, w, h});
}

Box Box::meet(const Box& b) const
{
    return {std::max(x0, b.x0), std::max(y0, b.y0), std::min(x1, b.x1), std::min(y1, b.y1)};
}

void blit(Canvas& dst, const Bitmap& src, int x, int y, bool black_transparent)
{
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(dst.width, x + src.width), y1 = std::min(dst.height, y + src.height);
    for (int j = y0; j < y1; ++j) {
        const uint32_t* row = &src.pixels[static_cast<size_t>(j - y) * src.width] - x;
        uint32_t* out = &dst.pixels[static_cast<size_t>(j) * dst.width];
        if (black_transparent) {
            // A select, not a branch: the compiler vectorises it.
            for (int i = x0; i < x1; ++i) out[i] = is_black(row[i]) ? out[i] : row[i] | 0xFF000000u;
        } else {
            for (int i = x0; i < x1; ++i) out[i] = row[i] | 0xFF000000u;
        }
    }
}

void blit_pixels(Canvas& dst, const uint32_t* src, int w, int h, int x, int y)
{
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(dst.width, x + w), y1 = std::min(dst.height, y + h);
    for (int j = y0; j < y1; ++j) {
        const uint32_t* row = src + static_cast<size_t>(j - y) * w - x;
        uint32_t* out = &dst.pixels[static_cast<size_t>(j) * dst.width];
        for (int i = x0; i < x1; ++i) out[i] = row[i] | 0xFF000000u;
    }
}

namespace {

// The floors of the sample points whose four texels meet a box of opaque
// bitmap pixels: bitmap pixel x is texel x + 1, reached from floor x and x + 1.
Box sample_floors(const Box& opaque)
{
    return {opaque.x0, opaque.y0, opaque.x1 + 1, opaque.y1 + 1};
}

// Cuts the needle's sample floors into bands of whole columns. A band costs
// its setup (some eighty samples' work), a row loop (about two samples' work
// a row) and a sample for each floor in it; the cheapest cut, found column
// by column, keeps the thin shaft apart from the hub.
std::vector<Box> bands_of(const std::vector<Box>& columns)
{
    // columns[x]: the opaque rows of bitmap column x (empty: none). Floor
    // column f reaches bitmap columns f - 1 and f; its floors are then
    // [rows[f].y0, rows[f].y1).
    const int n = static_cast<int>(columns.size()) + 1;
    std::vector<Box> rows(static_cast<size_t>(n));
    for (int f = 0; f < n; ++f) {
        Box r;
        for (int x : {f - 1, f}) {
            if (x >= 0 && x < n - 1) r.add(columns[static_cast<size_t>(x)]);
        }
        if (!r.empty()) rows[static_cast<size_t>(f)] = {f, r.y0, f + 1, r.y1 + 1};
    }
    constexpr int longest = 128;  // bounds the search on very wide bitmaps
    std::vector<double> best(static_cast<size_t>(n) + 1, 0.0);
    std::vector<int> from(static_cast<size_t>(n) + 1, 0);
    for (int i = 1; i <= n; ++i) {
        best[i] = 1e300;
        Box band;
        for (int j = i - 1; j >= std::max(0, i - longest); --j) {
            band.add(rows[static_cast<size_t>(j)]);
            const double w = i - j, h = band.empty() ? 0 : band.y1 - band.y0;
            const double cost = best[j] + (h > 0 ? 80 + 2 * (w + h) + w * h : 0);
            if (cost < best[i]) best[i] = cost, from[i] = j;
        }
    }
    std::vector<Box> bands;
    for (int i = n; i > 0; i = from[i]) {
        Box band;
        for (int j = from[i]; j < i; ++j) band.add(rows[static_cast<size_t>(j)]);
        if (!band.empty()) bands.push_back(band);
    }
    return bands;
}

}  // namespace

void prepare_needle(NeedleTexture& t, const Bitmap& src, bool black_transparent)
{
    if (t.made && t.black_transparent == black_transparent) return;
    t.made = true;
    t.black_transparent = black_transparent;
    t.width = src.width, t.height = src.height;
    const int stride = src.width + 2;
    t.texels.assign(static_cast<size_t>(stride) * (src.height + 2), 0u);
    t.opaque = {};
    std::vector<Box> columns(static_cast<size_t>(src.width));
    for (int y = 0; y < src.height; ++y) {
        for (int x = 0; x < src.width; ++x) {
            const uint32_t p = src.at(x, y);
            if (black_transparent && is_black(p)) continue;
            t.texels[static_cast<size_t>(y + 1) * stride + (x + 1)] = p | 0xFF000000u;
            columns[static_cast<size_t>(x)].add({0, y, 1, y + 1});
        }
    }
    for (int x = 0; x < src.width; ++x) {
        const Box& c = columns[static_cast<size_t>(x)];
        if (!c.empty()) t.opaque.add({x, c.y0, x + 1, c.y1});
    }
    t.bands = bands_of(columns);
}

namespace {

// Sample points in texels are fixed point with 16 fraction bits; bilinear
// weights use the top 8 of them.
constexpr int frac_bits = 16;
constexpr double one = 1 << frac_bits;

long long floor_div(long long a, long long b)  // b > 0
{
    const long long q = a / b;
    return q - (a % b != 0 && a < 0);
}

// Canvas pixel (pi + k, pj + l), (pi, pj) the pixel holding the pivot, has
// its centre's sample point, in texels of the bordered texture less half a
// texel (so the point's floor is the top-left texel of the bilinear four),
// at u = u0 + k*du + l*dv, v = v0 - k*dv + l*du. Only the pivot's fraction
// enters u0 and v0, and the steps are exact integers, so every pixel gets
// the same sample wherever the canvas starts and the row loop begins.
// At a scale other than 1 a canvas pixel is 1/scale texels: the steps
// shrink, nothing else changes.
struct Mapping {
    int pi, pj;
    long long u0, v0;
    int32_t du, dv;
    double c, s;
    double scale;
};

Mapping mapping(double pivot_x, double pivot_y, double ofs_x, double ofs_y, double degrees, double scale)
{
    const double rad = degrees * 3.14159265358979323846 / 180.0;
    Mapping m;
    m.c = std::cos(rad), m.s = std::sin(rad);
    m.scale = scale;
    m.pi = static_cast<int>(std::floor(pivot_x)), m.pj = static_cast<int>(std::floor(pivot_y));
    const double dx = (m.pi + 0.5 - pivot_x) / scale, dy = (m.pj + 0.5 - pivot_y) / scale;
    // +0.5: the border less half a texel; +128: rounds the weights' 8 bits.
    m.u0 = std::llround((ofs_x + 0.5 + m.c * dx + m.s * dy) * one) + 128;
    m.v0 = std::llround((ofs_y + 0.5 - m.s * dx + m.c * dy) * one) + 128;
    m.du = static_cast<int32_t>(std::lround(m.c / scale * one));
    m.dv = static_cast<int32_t>(std::lround(m.s / scale * one));
    return m;
}

// The sample points whose floors lie in a band, in the fixed point above.
struct Window {
    long long u_lo, u_hi, v_lo, v_hi;
};

Window window_of(const Box& band)
{
    return {static_cast<long long>(band.x0) << frac_bits, (static_cast<long long>(band.x1) << frac_bits) - 1,
            static_cast<long long>(band.y0) << frac_bits, (static_cast<long long>(band.y1) << frac_bits) - 1};
}

// The least k with a + k*step >= lo (step > 0), row after row as a grows
// by `rise`: exact, and divisions only at the start, since 64-bit division
// is a library call on this target, too slow for every row.
struct Edge {
    long long k;
    int32_t rest, step, fall, fall_rest;  // rest = k*step - (lo - a), in [0, step)
};

Edge edge(long long a, int32_t step, long long lo, int32_t rise)
{
    Edge e;
    e.k = -floor_div(a - lo, step);
    e.rest = static_cast<int32_t>(e.k * step - (lo - a));
    e.step = step;
    e.fall = static_cast<int32_t>(floor_div(rise, step));
    e.fall_rest = rise - e.fall * step;
    return e;
}

inline void next_row(Edge& e)
{
    e.k -= e.fall;
    e.rest += e.fall_rest;
    if (e.rest >= e.step) e.rest -= e.step, --e.k;
}

// The k with lo <= a + k*step <= hi: [first.k, past.k); for step 0, every
// k or none, as a alone decides.
struct Strip {
    bool level;
    long long a, lo, hi;
    int32_t rise;
    Edge first, past;
};

Strip strip(long long a, int32_t step, int32_t rise, long long lo, long long hi)
{
    Strip s{step == 0, a, lo, hi, rise, {}, {}};
    if (step < 0) {
        a = -a, step = -step, rise = -rise;
        std::swap(lo, hi);
        lo = -lo, hi = -hi;
    }
    if (step != 0) s.first = edge(a, step, lo, rise), s.past = edge(a, step, hi + 1, rise);
    return s;
}

inline void narrow(const Strip& s, long long& k0, long long& k1)
{
    if (!s.level) {
        k0 = std::max(k0, s.first.k), k1 = std::min(k1, s.past.k);
    } else if (s.a < s.lo || s.a > s.hi) {
        k1 = k0;
    }
}

inline void next_row(Strip& s)
{
    if (s.level) {
        s.a += s.rise;
    } else {
        next_row(s.first), next_row(s.past);
    }
}

// Row by row from row j, the pixels whose sample point lies in the window,
// and the sample point of the row's pixel in the pivot's column.
struct Spans {
    int pi;
    long long u, v;
    int32_t du, dv;
    Strip su, sv;
};

Spans spans_from(const Mapping& m, const Window& w, int j)
{
    const long long l = j - m.pj;
    const long long u = m.u0 + l * m.dv, v = m.v0 + l * m.du;
    return {m.pi, u, v, m.du, m.dv, strip(u, m.du, m.dv, w.u_lo, w.u_hi), strip(v, -m.dv, m.du, w.v_lo, w.v_hi)};
}

// This row's pixels [first, end) within [x0, x1) and the sample point of
// the first; then on to the next row.
inline bool take_row(Spans& s, int x0, int x1, int& first, int& end, long long& u, long long& v)
{
    long long k0 = x0 - s.pi, k1 = x1 - s.pi;
    narrow(s.su, k0, k1);
    narrow(s.sv, k0, k1);
    if (k0 < k1) {
        first = static_cast<int>(k0 + s.pi), end = static_cast<int>(k1 + s.pi);
        u = s.u + static_cast<long long>(first - s.pi) * s.du;
        v = s.v - static_cast<long long>(first - s.pi) * s.dv;
    }
    next_row(s.su), next_row(s.sv);
    s.u += s.dv, s.v += s.du;
    return k0 < k1;
}

// Rows that can hold a span: the band's corners turned onto the canvas (a
// sample's floor f is at bitmap point f - 0.5 .. f + 0.5).
void row_range(const Mapping& m, const Box& band, double pivot_y, double ofs_x, double ofs_y, int& j0, int& j1)
{
    double lo = 1e300, hi = -1e300;
    for (double bx : {band.x0 - 0.5, band.x1 - 0.5}) {
        for (double by : {band.y0 - 0.5, band.y1 - 0.5}) {
            const double y = pivot_y + m.scale * (m.s * (bx - ofs_x) + m.c * (by - ofs_y));
            lo = std::min(lo, y), hi = std::max(hi, y);
        }
    }
    j0 = static_cast<int>(std::max(std::floor(lo) - 2, -1e9));
    j1 = static_cast<int>(std::min(std::ceil(hi) + 2, 1e9));
}

// Bilinear mix of two texels, two 8-bit channels at a time (bits 0-7 and
// 16-23 of each operand): 0 takes p, 256 takes q; rounded.
inline uint32_t mix_pair(uint32_t p, uint32_t q, uint32_t weight)
{
    return ((p * (256 - weight) + q * weight + 0x00800080u) >> 8) & 0x00FF00FFu;
}

// The turned texels over out[first, end); Fixed holds a sample coordinate.
template <typename Fixed>
void turn_span(uint32_t* out, int first, int end, const uint32_t* texels, int stride, Fixed u, Fixed v, Fixed du,
               Fixed dv)
{
    constexpr uint32_t lanes = 0x00FF00FFu;
    for (int i = first; i < end; ++i, u += du, v += dv) {
        const uint32_t* p = texels + static_cast<size_t>(v >> frac_bits) * stride + static_cast<size_t>(u >> frac_bits);
        const uint32_t a = p[0], b = p[1], c = p[stride], d = p[stride + 1];
        if ((a | b | c | d) == 0) continue;  // a needle is mostly empty
        if (a == b && a == c && a == d && a >= 0xFF000000u) {
            out[i] = a;  // inside the needle: the mix is the texel itself
            continue;
        }
        const uint32_t fu = static_cast<uint32_t>(u >> 8) & 0xFF, fv = static_cast<uint32_t>(v >> 8) & 0xFF;
        // Red and blue, then alpha and green, premultiplied.
        const uint32_t rb = mix_pair(mix_pair(a & lanes, b & lanes, fu), mix_pair(c & lanes, d & lanes, fu), fv);
        const uint32_t ag = mix_pair(mix_pair((a >> 8) & lanes, (b >> 8) & lanes, fu),
                                     mix_pair((c >> 8) & lanes, (d >> 8) & lanes, fu), fv);
        // What shows of the canvas: (255 - alpha) / 255, rounded.
        const uint32_t keep = 255 - (ag >> 16), under = out[i];
        uint32_t urb = (under & lanes) * keep + 0x00800080u, uag = ((under >> 8) & lanes) * keep + 0x00800080u;
        urb = ((urb + ((urb >> 8) & lanes)) >> 8) & lanes;
        uag = ((uag + ((uag >> 8) & lanes)) >> 8) & lanes;
        out[i] = 0xFF000000u | (rb + urb) | ((ag + uag) & 0xFFu) << 8;
    }
}

}  // namespace

void draw_rotated(Canvas& dst, const NeedleTexture& src, double pivot_x, double pivot_y, double ofs_x, double ofs_y,
                  double degrees, double scale, const Box* clip)
{
    if (!std::isfinite(degrees) || !(scale > 0)) return;
    const Box area = clip ? clip->clipped(dst.width, dst.height) : Box{0, 0, dst.width, dst.height};
    if (area.empty()) return;
    const Mapping m = mapping(pivot_x, pivot_y, ofs_x, ofs_y, degrees, scale);
    const int stride = src.width + 2;
    // Sample coordinates in a span stay below (size + 2) << 16: 32 bits hold
    // them for any sane needle, 64 for the rest.
    const bool narrow_fits = stride < (1 << 14) && src.height + 2 < (1 << 14);
    // The bands hold different samples: no pixel is drawn twice.
    for (const Box& band : src.bands) {
        int j0, j1;
        row_range(m, band, pivot_y, ofs_x, ofs_y, j0, j1);
        j0 = std::max(j0, area.y0), j1 = std::min(j1, area.y1);
        if (j0 >= j1) continue;
        Spans spans = spans_from(m, window_of(band), j0);
        for (int j = j0; j < j1; ++j) {
            int first = 0, end = 0;
            long long u = 0, v = 0;
            if (!take_row(spans, area.x0, area.x1, first, end, u, v)) continue;
            uint32_t* out = &dst.pixels[static_cast<size_t>(j) * dst.width];
            if (narrow_fits) {
                turn_span<int32_t>(out, first, end, src.texels.data(), stride, static_cast<int32_t>(u),
                                   static_cast<int32_t>(v), m.du, -m.dv);
            } else {
                turn_span<long long>(out, first, end, src.texels.data(), stride, u, v, m.du, -m.dv);
            }
        }
    }
}

namespace {

void add_band_bounds(Box& box, const Mapping& m, const Box& band, double pivot_y, double ofs_x, double ofs_y)
{
    int j0, j1;
    row_range(m, band, pivot_y, ofs_x, ofs_y, j0, j1);
    Spans spans = spans_from(m, window_of(band), j0);
    for (int j = j0; j < j1; ++j) {
        int first = 0, end = 0;
        long long u = 0, v = 0;
        if (take_row(spans, -(1 << 30), 1 << 30, first, end, u, v)) box.add({first, j, end, j + 1});
    }
}

}  // namespace

Box rotated_bounds(const NeedleTexture& src, double pivot_x, double pivot_y, double ofs_x, double ofs_y,
                   double degrees, double scale)
{
    Box box;
    if (!std::isfinite(degrees) || !(scale > 0)) return box;
    const Mapping m = mapping(pivot_x, pivot_y, ofs_x, ofs_y, degrees, scale);
    for (const Box& band : src.bands) add_band_bounds(box, m, band, pivot_y, ofs_x, ofs_y);
    return box;
}

Box rotated_bounds(const Box& opaque, double pivot_x, double pivot_y, double ofs_x, double ofs_y, double degrees,
                   double scale)
{
    Box box;
    if (opaque.empty() || !std::isfinite(degrees) || !(scale > 0)) return box;
    add_band_bounds(box, mapping(pivot_x, pivot_y, ofs_x, ofs_y, degrees, scale), sample_floors(opaque), pivot_y,
                    ofs_x, ofs_y);
    return box;
}

std::vector<uint8_t> rgba_bytes(const Canvas& canvas)
{
    std::vector<uint8_t> bytes(canvas.pixels.size() * 4);
    for (size_t i = 0; i < canvas.pixels.size(); ++i) {
        uint32_t p = canvas.pixels[i];
        bytes[4 * i] = (p >> 16) & 0xFF;
        bytes[4 * i + 1] = (p >> 8) & 0xFF;
        bytes[4 * i + 2] = p & 0xFF;
        bytes[4 * i + 3] = 0xFF;
    }
    return bytes;
}
