#include "canvas.h"

#include <algorithm>
#include <cmath>

void blit(Canvas& dst, const Bitmap& src, int x, int y, bool black_transparent)
{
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

struct Rgba {
    float r, g, b, a;  // premultiplied
};

inline Rgba texel(const Bitmap& src, int x, int y, bool black_transparent)
{
    if (x < 0 || y < 0 || x >= src.width || y >= src.height) {
        return {0, 0, 0, 0};
    }
    uint32_t p = src.at(x, y);
    if (black_transparent && is_black(p)) {
        return {0, 0, 0, 0};
    }
    return {float((p >> 16) & 0xFF), float((p >> 8) & 0xFF), float(p & 0xFF), 1.0f};
}

inline Rgba bilinear(const Bitmap& src, double u, double v, bool black_transparent)
{
    // Texel centres sit at +0.5.
    double fu = u - 0.5, fv = v - 0.5;
    int iu = static_cast<int>(std::floor(fu)), iv = static_cast<int>(std::floor(fv));
    float tu = static_cast<float>(fu - iu), tv = static_cast<float>(fv - iv);
    Rgba a = texel(src, iu, iv, black_transparent), b = texel(src, iu + 1, iv, black_transparent);
    Rgba c = texel(src, iu, iv + 1, black_transparent), d = texel(src, iu + 1, iv + 1, black_transparent);
    float wa = (1 - tu) * (1 - tv), wb = tu * (1 - tv), wc = (1 - tu) * tv, wd = tu * tv;
    return {a.r * a.a * wa + b.r * b.a * wb + c.r * c.a * wc + d.r * d.a * wd,
            a.g * a.a * wa + b.g * b.a * wb + c.g * c.a * wc + d.g * d.a * wd,
            a.b * a.a * wa + b.b * b.a * wb + c.b * c.a * wc + d.b * d.a * wd,
            a.a * wa + b.a * wb + c.a * wc + d.a * wd};
}

inline uint32_t over(Rgba s, uint32_t d)
{
    float k = 1.0f - s.a;
    auto mix = [&](float sc, uint32_t dc) {
        float v = sc + k * static_cast<float>(dc);
        return static_cast<uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
    };
    return 0xFF000000u | (mix(s.r, (d >> 16) & 0xFF) << 16) | (mix(s.g, (d >> 8) & 0xFF) << 8) | mix(s.b, d & 0xFF);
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
            double X = pivot_x + c * dx - s * dy, Y = pivot_y + s * dx + c * dy;
            min_x = std::min(min_x, X), max_x = std::max(max_x, X);
            min_y = std::min(min_y, Y), max_y = std::max(max_y, Y);
        }
    }
    const int x0 = std::max(0, static_cast<int>(std::floor(min_x)) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(min_y)) - 1);
    const int x1 = std::min(dst.width, static_cast<int>(std::ceil(max_x)) + 1);
    const int y1 = std::min(dst.height, static_cast<int>(std::ceil(max_y)) + 1);
    for (int j = y0; j < y1; ++j) {
        for (int i = x0; i < x1; ++i) {
            // Inverse turn of the canvas pixel centre into the bitmap.
            double dx = i + 0.5 - pivot_x, dy = j + 0.5 - pivot_y;
            double u = ofs_x + c * dx + s * dy, v = ofs_y - s * dx + c * dy;
            if (u < -1 || v < -1 || u > src.width + 1 || v > src.height + 1) {
                continue;
            }
            Rgba p = bilinear(src, u, v, black_transparent);
            if (p.a > 0.0f) {
                dst.at(i, j) = over(p, dst.at(i, j));
            }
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
