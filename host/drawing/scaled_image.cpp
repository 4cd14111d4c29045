/*
 * Resamples a bitmap once into premultiplied pixels and then composites it cheaply as often as
 * needed. scale_image finds the target box, works out the sampling positions for each axis, mixes
 * the texels and records runs of visible pixels. draw_image walks those runs, so it relies on
 * row_runs, runs and pixels describing the same box.
 */
#include "drawing/scaled_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

Box scaled_box(int x, int y, int w, int h, double scale)
{
    return {static_cast<int>(std::lround(x * scale)), static_cast<int>(std::lround(y * scale)),
            static_cast<int>(std::lround((x + w) * scale)), static_cast<int>(std::lround((y + h) * scale))};
}

namespace {

// For each target pixel along one axis: the first of its two texels and the
// second's weight in 256ths (0 at scale 1, so the bitmap is copied exactly).
struct Tap {
    int first, second;
    uint32_t weight;
};

// At scale 2 with place 0, target pixel 1 has its centre at 1.5 / 2 - 0.5 = 0.25 in texels: first
// 0, second 1, weight 64. Pixel 0 would fall at -0.25 and is clamped to texel 0.
std::vector<Tap> taps(int from, int to, int place, int size, double scale)
{
    std::vector<Tap> out;
    out.reserve(static_cast<size_t>(std::max(0, to - from)));
    for (int i = from; i < to; ++i) {
        const double u = std::clamp((i + 0.5) / scale - 0.5 - place, 0.0, double(size - 1));
        int first = static_cast<int>(std::floor(u));
        long weight = std::lround((u - first) * 256);
        // A fraction such as 0.999 rounds to 256, which is the next texel at weight 0.
        if (weight >= 256) ++first, weight = 0;
        first = std::min(first, size - 1);
        out.push_back({first, std::min(first + 1, size - 1), static_cast<uint32_t>(weight)});
    }
    return out;
}

// Two 8-bit channels at a time (bits 0-7 and 16-23): 0 takes p, 256 takes q.
inline uint32_t mix_pair(uint32_t p, uint32_t q, uint32_t weight)
{
    // A lane reaches at most 255 * 256 + 128 = 65408, so it cannot carry into its neighbour.
    return ((p * (256 - weight) + q * weight + 0x00800080u) >> 8) & 0x00FF00FFu;
}

inline uint32_t mix(uint32_t p, uint32_t q, uint32_t weight)
{
    constexpr uint32_t lanes = 0x00FF00FFu;
    // The formula would give p in both cases; this just skips the work.
    if (weight == 0 || p == q) return p;
    return mix_pair(p & lanes, q & lanes, weight) | mix_pair((p >> 8) & lanes, (q >> 8) & lanes, weight) << 8;
}

}  // namespace

ScaledImage scale_image(const Bitmap& src, bool black_transparent, int x, int y, double scale)
{
    ScaledImage image;
    image.box = scaled_box(x, y, src.width, src.height, scale);
    const int w = std::max(0, image.box.x1 - image.box.x0), h = std::max(0, image.box.y1 - image.box.y0);
    image.row_runs.assign(static_cast<size_t>(h) + 1, 0);
    // With nothing to sample, the box is emptied too, and row_runs keeps the one closing entry
    // that zero rows need.
    if (w == 0 || h == 0 || src.pixels.empty()) {
        image.box = {};
        image.row_runs.assign(1, 0);
        return image;
    }
    // Premultiplied texels: black has none of either when it is transparent.
    std::vector<uint32_t> texels(src.pixels.size());
    for (size_t i = 0; i < texels.size(); ++i) {
        const uint32_t p = src.pixels[i];
        // Colour and alpha fade together when mixed: halfway between opaque red and a transparent
        // texel gives 0x80800000, so black does not bleed into the edge.
        texels[i] = black_transparent && is_black(p) ? 0u : p | 0xFF000000u;
    }
    // Positions depend on one axis alone, so they are computed once per column and once per row.
    const std::vector<Tap> across = taps(image.box.x0, image.box.x1, x, src.width, scale);
    const std::vector<Tap> down = taps(image.box.y0, image.box.y1, y, src.height, scale);
    image.pixels.resize(static_cast<size_t>(w) * h);
    std::vector<uint32_t> upper(static_cast<size_t>(w)), lower(static_cast<size_t>(w));
    for (int j = 0; j < h; ++j) {
        const Tap& t = down[static_cast<size_t>(j)];
        const uint32_t* top = &texels[static_cast<size_t>(t.first) * src.width];
        const uint32_t* bottom = &texels[static_cast<size_t>(t.second) * src.width];
        uint32_t* out = &image.pixels[static_cast<size_t>(j) * w];
        for (int i = 0; i < w; ++i) {
            const Tap& a = across[static_cast<size_t>(i)];
            // Across first in both source rows, then down between the two results.
            const uint32_t p = mix(top[a.first], top[a.second], a.weight);
            const uint32_t q = mix(bottom[a.first], bottom[a.second], a.weight);
            out[i] = mix(p, q, t.weight);
        }
        // Runs: opaque or mixed stretches; transparent pixels left out.
        image.row_runs[static_cast<size_t>(j)] = static_cast<int>(image.runs.size());
        for (int i = 0; i < w;) {
            const uint32_t alpha = out[i] >> 24;
            if (alpha == 0) {
                ++i;
                continue;
            }
            // A run ends where alpha reaches 0 or changes between full and partial. Alphas 0, 128,
            // 255, 255, 128 give [1, 2) mixed, [2, 4) opaque and [4, 5) mixed.
            const bool opaque = alpha == 255;
            int k = i + 1;
            while (k < w && (out[k] >> 24) != 0 && ((out[k] >> 24) == 255) == opaque) ++k;
            image.runs.push_back({i, k, opaque});
            i = k;
        }
    }
    // The closing entry lets the last row find its end like the others.
    image.row_runs[static_cast<size_t>(h)] = static_cast<int>(image.runs.size());
    return image;
}

void draw_image(Canvas& dst, const ScaledImage& image, int ox, int oy, const Box& clip)
{
    const Box placed = image.box.moved(ox, oy);
    const Box area = placed.meet(clip).clipped(dst.width, dst.height);
    if (area.empty()) return;
    const int w = image.box.x1 - image.box.x0;
    constexpr uint32_t lanes = 0x00FF00FFu;
    for (int j = area.y0; j < area.y1; ++j) {
        const int row = j - placed.y0;
        const uint32_t* in = &image.pixels[static_cast<size_t>(row) * w];
        uint32_t* out = &dst.pixels[static_cast<size_t>(j) * dst.width] + placed.x0;
        // Run positions count from the image's left edge, so the area is turned into the same
        // terms: placed at -5 and cut at 0, lo is 5.
        const int lo = area.x0 - placed.x0, hi = area.x1 - placed.x0;
        for (int r = image.row_runs[static_cast<size_t>(row)]; r < image.row_runs[static_cast<size_t>(row) + 1]; ++r) {
            const ScaledImage::Run& run = image.runs[static_cast<size_t>(r)];
            const int a = std::max(run.x0, lo), b = std::min(run.x1, hi);
            if (a >= b) continue;
            if (run.opaque) {
                std::memcpy(out + a, in + a, static_cast<size_t>(b - a) * 4);
                continue;
            }
            for (int i = a; i < b; ++i) {
                // What shows of the canvas: (255 - alpha) / 255, rounded.
                const uint32_t p = in[i], keep = 255 - (p >> 24), under = out[i];
                // Two channels at once, divided by 255 without a division: 200 * 127 + 128 =
                // 25528, plus its own high byte 99 is 25627, and shifted by 8 that is 100.
                uint32_t urb = (under & lanes) * keep + 0x00800080u, uag = ((under >> 8) & lanes) * keep + 0x00800080u;
                urb = ((urb + ((urb >> 8) & lanes)) >> 8) & lanes;
                uag = ((uag + ((uag >> 8) & lanes)) >> 8) & lanes;
                // The sums stay within 255, because a premultiplied channel is at most alpha and
                // the canvas's share at most 255 - alpha. The canvas pixel comes out opaque.
                out[i] = 0xFF000000u | ((p & lanes) + urb) | ((((p >> 8) & 0xFFu) + (uag & 0xFFu)) & 0xFFu) << 8;
            }
        }
    }
}
