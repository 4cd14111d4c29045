/*
 * Draws bitmaps and pixel arrays onto a canvas in memory. Each drawing function clips its target
 * area to the canvas, so positions partly or wholly outside are allowed, and the pixels it writes
 * are opaque. The turned drawing samples a bordered float copy of the bitmap, while the scaled one
 * clamps its sample positions to the source instead. Finished pixels can then be unpacked into
 * bytes.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

void blit(Canvas& dst, const Bitmap& src, int x, int y, bool black_transparent)
{
    // Clipping keeps both loops inside the canvas and the bitmap: with x = -3 the first column is
    // 0 and reads row[3]. When nothing overlaps, the start is not below the end and no pixel is
    // touched.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(dst.width, x + src.width), y1 = std::min(dst.height, y + src.height);
    for (int j = y0; j < y1; ++j) {
        const uint32_t* row = &src.pixels[static_cast<size_t>(j - y) * src.width];
        uint32_t* out = &dst.pixels[static_cast<size_t>(j) * dst.width];
        for (int i = x0; i < x1; ++i) {
            uint32_t p = row[i - x];
            if (!(black_transparent && is_black(p))) {
                out[i] = p | 0xFF000000u;
            }
        }
    }
}

void blit_pixels(Canvas& dst, const uint32_t* src, int w, int h, int x, int y)
{
    for (int j = std::max(0, y); j < std::min(dst.height, y + h); ++j) {
        for (int i = std::max(0, x); i < std::min(dst.width, x + w); ++i) {
            dst.at(i, j) = src[static_cast<size_t>(j - y) * w + (i - x)] | 0xFF000000u;
        }
    }
}

namespace {

// Premultiplied texels with a transparent border one texel wide, so the
// bilinear fetch needs no bounds checks.
struct Texels {
    int width, height;  // with the border
    std::vector<float> rgba;
    Texels(const Bitmap& src, bool black_transparent)
        : width(src.width + 2), height(src.height + 2), rgba(static_cast<size_t>(width) * height * 4, 0.0f)
    {
        for (int y = 0; y < src.height; ++y) {
            for (int x = 0; x < src.width; ++x) {
                uint32_t p = src.at(x, y);
                // A keyed black texel stays all zero like the border, so it adds neither colour
                // nor coverage to a sample.
                if (black_transparent && is_black(p)) {
                    continue;
                }
                float* t = &rgba[(static_cast<size_t>(y + 1) * width + (x + 1)) * 4];
                t[0] = float((p >> 16) & 0xFF), t[1] = float((p >> 8) & 0xFF), t[2] = float(p & 0xFF), t[3] = 1.0f;
            }
        }
    }
};

// Truncation toward minus infinity for the small coordinates used here.
inline int floor_int(double v)
{
    // The cast drops the fraction toward zero, so one is taken off when that went up: -1.5 becomes
    // -1, then -2.
    int i = static_cast<int>(v);
    return i - (v < i);
}

}  // namespace

void draw_rotated(Canvas& dst, const Bitmap& src, double pivot_x, double pivot_y, double ofs_x, double ofs_y,
                  double degrees, bool black_transparent)
{
    const double rad = degrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(rad), s = std::sin(rad);
    // The bitmap's corners on the canvas bound the pixels to visit.
    double min_x = 1e300, min_y = 1e300, max_x = -1e300, max_y = -1e300;
    for (double cx : {0.0, double(src.width)}) {
        for (double cy : {0.0, double(src.height)}) {
            double dx = cx - ofs_x, dy = cy - ofs_y;
            // With y down, 90 degrees carries the offset (1, 0) to (0, 1), a clockwise turn.
            double X = pivot_x + c * dx - s * dy, Y = pivot_y + s * dx + c * dy;
            min_x = std::min(min_x, X), max_x = std::max(max_x, X);
            min_y = std::min(min_y, Y), max_y = std::max(max_y, Y);
        }
    }
    // One pixel more on each side takes in the soft edge, where samples reach beyond the bitmap's
    // outline.
    const int x0 = std::max(0, floor_int(min_x) - 1);
    const int y0 = std::max(0, floor_int(min_y) - 1);
    const int x1 = std::min(dst.width, static_cast<int>(std::ceil(max_x)) + 1);
    const int y1 = std::min(dst.height, static_cast<int>(std::ceil(max_y)) + 1);
    const Texels tex(src, black_transparent);
    for (int j = y0; j < y1; ++j) {
        // Inverse turn of the canvas pixel centre into the bitmap (texel
        // centres at +0.5, shifted by the border).
        double dx = x0 + 0.5 - pivot_x, dy = j + 0.5 - pivot_y;
        // A bitmap x of 0.5, the centre of texel 0, gives u = 1, that texel's index behind the
        // border. One canvas pixel to the right moves u by c and v by -s, which the loop adds
        // instead of turning each pixel anew.
        double u = ofs_x + c * dx + s * dy + 0.5, v = ofs_y - s * dx + c * dy + 0.5;
        uint32_t* out = &dst.pixels[static_cast<size_t>(j) * dst.width];
        for (int i = x0; i < x1; ++i, u += c, v -= s) {
            // Keeps iu and iv between 0 and the size less 2, so the neighbours at +1 exist. With u
            // and v above 0, the casts below also round down.
            if (u <= 0.0 || v <= 0.0 || u >= tex.width - 1 || v >= tex.height - 1) {
                continue;
            }
            const int iu = static_cast<int>(u), iv = static_cast<int>(v);
            const float tu = static_cast<float>(u - iu), tv = static_cast<float>(v - iv);
            const float* a = &tex.rgba[(static_cast<size_t>(iv) * tex.width + iu) * 4];
            const float* b = a + 4;
            const float* d0 = a + static_cast<size_t>(tex.width) * 4;
            const float* d1 = d0 + 4;
            const float wa = (1 - tu) * (1 - tv), wb = tu * (1 - tv), wc = (1 - tu) * tv, wd = tu * tv;
            const float alpha = a[3] * wa + b[3] * wb + d0[3] * wc + d1[3] * wd;
            if (alpha <= 0.0f) {
                continue;
            }
            const float k = 1.0f - alpha;
            uint32_t under = out[i], result = 0xFF000000u;
            for (int ch = 0; ch < 3; ++ch) {
                const int shift = 16 - 8 * ch;
                // The weighted colours already carry their coverage, so only the canvas is scaled
                // by k: white at coverage 0.5 over 100 gives 127.5 + 50 = 177.5, stored as 178.
                float value = a[ch] * wa + b[ch] * wb + d0[ch] * wc + d1[ch] * wd + k * float((under >> shift) & 0xFF);
                int q = static_cast<int>(value + 0.5f);
                result |= static_cast<uint32_t>(q < 0 ? 0 : q > 255 ? 255 : q) << shift;
            }
            out[i] = result;
        }
    }
}

void draw_scaled(Canvas& dst, const Canvas& src, int x, int y, double scale)
{
    const int w = static_cast<int>(std::lround(src.width * scale));
    const int h = static_cast<int>(std::lround(src.height * scale));
    for (int j = std::max(0, y); j < std::min(dst.height, y + h); ++j) {
        double v = (j - y + 0.5) / scale - 0.5;
        int iv = std::clamp(static_cast<int>(std::floor(v)), 0, src.height - 1);
        int iv1 = std::min(iv + 1, src.height - 1);
        float tv = static_cast<float>(std::clamp(v - iv, 0.0, 1.0));
        for (int i = std::max(0, x); i < std::min(dst.width, x + w); ++i) {
            // Pixel centres map to pixel centres: at scale 2, columns 0, 1 and 2 give u = -0.25,
            // 0.25 and 0.75. The clamps turn -0.25 into pixel 0 with weight 0, so the border
            // repeats the edge pixel.
            double u = (i - x + 0.5) / scale - 0.5;
            int iu = std::clamp(static_cast<int>(std::floor(u)), 0, src.width - 1);
            int iu1 = std::min(iu + 1, src.width - 1);
            float tu = static_cast<float>(std::clamp(u - iu, 0.0, 1.0));
            uint32_t a = src.at(iu, iv), b = src.at(iu1, iv), c = src.at(iu, iv1), d = src.at(iu1, iv1);
            uint32_t out = 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                float top = ((a >> shift) & 0xFF) * (1 - tu) + ((b >> shift) & 0xFF) * tu;
                float bottom = ((c >> shift) & 0xFF) * (1 - tu) + ((d >> shift) & 0xFF) * tu;
                out |= static_cast<uint32_t>(top * (1 - tv) + bottom * tv + 0.5f) << shift;
            }
            dst.at(i, j) = out;
        }
    }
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
