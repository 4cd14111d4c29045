/*
 * Turns a Cairo canvas into an 8-bit BMP with a palette. save_bitmap checks the size and builds
 * the path, quantise_canvas hands over the premultiplied pixels, and quantise reduces them to
 * opaque colours and indexes, where index 0 stands for transparent. If the distinct colours fit,
 * each gets its own entry; otherwise median_cut picks the palette and nearest assigns the colours
 * to it. bmp_file_bytes then lays out the whole file in memory and write_bmp stores it. Errors end
 * the program through fail.
 */
#include "palette_bmp.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace art {

namespace {

uint32_t pack(Rgb8 c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; }
Rgb8 unpack(uint32_t v) { return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// Replaces a colour by the grey of lift_floor when all three channels are under it; a colour with
// one channel at the floor or above is kept as it is.
Rgb8 lifted(Rgb8 c)
{
    if (c.r < lift_floor && c.g < lift_floor && c.b < lift_floor) {
        return {lift_floor, lift_floor, lift_floor};
    }
    return c;
}

// alpha must not be 0; quantise skips values under 128 first. Half of alpha is added to round to
// nearest: channel 64 at alpha 128 gives 16384 / 128 = 128.
uint8_t unpremultiply(uint32_t channel, uint32_t alpha)
{
    return uint8_t(std::min<uint32_t>(255, (channel * 255 + alpha / 2) / alpha));
}

struct Entry {
    Rgb8 colour;
    uint32_t count;
};

uint8_t channel(Rgb8 c, int axis) { return axis == 0 ? c.r : axis == 1 ? c.g : c.b; }

// A box of the colour histogram, entries [begin, end).
struct Box {
    size_t begin;
    size_t end;
    int axis;   // widest channel
    int range;  // its extent
    uint64_t weight;
};

// Needs at least one entry, or lo stays above hi. On equal extents the earlier channel wins.
Box make_box(const std::vector<Entry>& entries, size_t begin, size_t end)
{
    int lo[3] = {255, 255, 255};
    int hi[3] = {0, 0, 0};
    uint64_t weight = 0;
    for (size_t i = begin; i < end; ++i) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min<int>(lo[a], channel(entries[i].colour, a));
            hi[a] = std::max<int>(hi[a], channel(entries[i].colour, a));
        }
        weight += entries[i].count;
    }
    int axis = 0;
    for (int a = 1; a < 3; ++a) {
        if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
    }
    return {.begin = begin, .end = end, .axis = axis, .range = hi[axis] - lo[axis], .weight = weight};
}

// Median cut: split the box with the most weighted spread at the weighted
// median of its widest channel until there are `limit` boxes.
std::vector<Rgb8> median_cut(std::vector<Entry> entries, size_t limit)
{
    std::vector<Box> boxes = {make_box(entries, 0, entries.size())};
    while (boxes.size() < limit) {
        size_t pick = boxes.size();
        double best = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            double score = double(boxes[i].range) * double(boxes[i].weight);
            // A box of one colour cannot be split; when no box qualifies, pick keeps its end value
            // and the loop stops short of limit.
            if (boxes[i].end - boxes[i].begin > 1 && boxes[i].range > 0 && score > best) {
                best = score;
                pick = i;
            }
        }
        if (pick == boxes.size()) break;
        // A copy, since the slot is overwritten with the lower part before the upper part is built
        // from the old end.
        Box box = boxes[pick];
        int axis = box.axis;
        // Sorting stays inside the box, so the ranges of the other boxes remain valid.
        std::sort(entries.begin() + box.begin, entries.begin() + box.end,
                  [axis](const Entry& a, const Entry& b) { return channel(a.colour, axis) < channel(b.colour, axis); });
        uint64_t half = box.weight / 2;
        uint64_t seen = 0;
        size_t split = box.begin + 1;
        // Stops one short of the end so that both parts keep an entry. Counts 5, 1, 1, 1 have half
        // = 4 and split after the first; counts 1, 1, 1, 5 do not reach 4 in the loop and split
        // before the last.
        for (size_t i = box.begin; i < box.end - 1; ++i) {
            seen += entries[i].count;
            split = i + 1;
            if (seen >= half) break;
        }
        boxes[pick] = make_box(entries, box.begin, split);
        boxes.push_back(make_box(entries, split, box.end));
    }
    std::vector<Rgb8> palette;
    for (const Box& box : boxes) {
        double sum[3] = {0, 0, 0};
        for (size_t i = box.begin; i < box.end; ++i) {
            for (int a = 0; a < 3; ++a) sum[a] += double(channel(entries[i].colour, a)) * entries[i].count;
        }
        double w = double(box.weight);
        // An average can fall under the floor though no entry did, for instance when a dark red
        // and a dark green share a box, so the result is lifted again.
        palette.push_back(lifted({uint8_t(sum[0] / w + 0.5), uint8_t(sum[1] / w + 0.5), uint8_t(sum[2] / w + 0.5)}));
    }
    return palette;
}

// Starts at 1 because index 0 is the transparent one, so count must be at least 2. On equal
// distance the lower index wins.
int nearest(const Rgb8* palette, int count, Rgb8 c)
{
    int best = 1;
    int best_distance = 1 << 30;
    for (int i = 1; i < count; ++i) {
        int dr = int(palette[i].r) - c.r;
        int dg = int(palette[i].g) - c.g;
        int db = int(palette[i].b) - c.b;
        int d = dr * dr + dg * dg + db * db;
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    return best;
}

void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

IndexedImage quantise(const uint32_t* pixels, int width, int height, int stride)
{
    // Lies outside the packed colours, 0 to 0xFFFFFF, which is why colour_of holds signed 64-bit
    // values.
    constexpr int transparent = -1;
    std::vector<int64_t> colour_of(size_t(width) * height, transparent);
    std::unordered_map<uint32_t, uint32_t> histogram;
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) + size_t(y) * stride);
        for (int x = 0; x < width; ++x) {
            uint32_t argb = row[x];
            uint32_t alpha = argb >> 24;
            // Alpha has no partial state in the output: 127 becomes transparent, 128 fully opaque.
            if (alpha < 128) continue;
            Rgb8 c = lifted({unpremultiply((argb >> 16) & 0xFF, alpha), unpremultiply((argb >> 8) & 0xFF, alpha),
                             unpremultiply(argb & 0xFF, alpha)});
            colour_of[size_t(y) * width + x] = pack(c);
            ++histogram[pack(c)];
        }
    }

    IndexedImage image = {.width = width, .height = height, .palette = {}, .colours_used = 1, .pixels = {}};
    std::vector<Entry> entries;
    entries.reserve(histogram.size());
    for (const auto& [colour, count] : histogram) entries.push_back({unpack(colour), count});
    // A fixed order keeps the output the same from run to run.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return pack(a.colour) < pack(b.colour); });

    std::unordered_map<uint32_t, uint8_t> index_of;
    // One entry is set aside for transparent, hence palette_size - 1.
    if (entries.size() <= palette_size - 1) {
        for (const Entry& e : entries) {
            index_of[pack(e.colour)] = uint8_t(image.colours_used);
            image.palette[image.colours_used++] = e.colour;
        }
    } else {
        for (Rgb8 c : median_cut(entries, palette_size - 1)) image.palette[image.colours_used++] = c;
        for (const Entry& e : entries) {
            index_of[pack(e.colour)] = uint8_t(nearest(image.palette, image.colours_used, e.colour));
        }
    }

    image.pixels.resize(size_t(width) * height);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        // Each colour stored in colour_of was also counted in the histogram, so the lookup finds
        // an entry and does not add one.
        image.pixels[i] = colour_of[i] == transparent ? 0 : index_of[uint32_t(colour_of[i])];
    }
    return image;
}

IndexedImage quantise_canvas(const Canvas& canvas)
{
    // Finishes pending drawing before the pixels are read directly.
    cairo_surface_flush(canvas.surface);
    return quantise(reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(canvas.surface)),
                    cairo_image_surface_get_width(canvas.surface), cairo_image_surface_get_height(canvas.surface),
                    cairo_image_surface_get_stride(canvas.surface));
}

std::vector<uint8_t> bmp_file_bytes(const IndexedImage& image)
{
    constexpr uint32_t file_header_size = 14;
    constexpr uint32_t info_header_size = 40;
    // BMP rows are padded to a multiple of 4 bytes: width 13 takes 16.
    const uint32_t row_size = (uint32_t(image.width) + 3) & ~3u;
    const uint32_t pixel_offset = file_header_size + info_header_size + palette_size * 4;
    const uint32_t image_size = row_size * uint32_t(image.height);

    std::vector<uint8_t> out;
    out.reserve(pixel_offset + image_size);
    out.push_back('B');
    out.push_back('M');
    put32(out, pixel_offset + image_size);
    put32(out, 0);
    put32(out, pixel_offset);

    put32(out, info_header_size);
    put32(out, uint32_t(image.width));
    put32(out, uint32_t(image.height));  // positive: bottom-up
    put16(out, 1);                       // planes
    put16(out, 8);                       // bits per pixel
    put32(out, 0);                       // BI_RGB
    put32(out, image_size);
    put32(out, 2835);  // 72 dpi
    put32(out, 2835);
    put32(out, palette_size);
    put32(out, 0);

    for (const Rgb8& c : image.palette) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    for (int y = image.height - 1; y >= 0; --y) {
        const uint8_t* row = image.pixels.data() + size_t(y) * image.width;
        out.insert(out.end(), row, row + image.width);
        out.resize(out.size() + (row_size - uint32_t(image.width)), 0);
    }
    return out;
}

void write_bmp(const IndexedImage& image, const char* path)
{
    std::vector<uint8_t> bytes = bmp_file_bytes(image);
    FILE* f = std::fopen(path, "wb");
    if (!f) fail("cannot create %s: %s", path, std::strerror(errno));
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs even after a short write, and its result counts because buffered data may be
    // written out only then.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) fail("cannot write %s: %s", path, std::strerror(errno));
}

void save_bitmap(const Canvas& canvas, const char* outdir, const char* gauge, BitmapEntry bitmap)
{
    if (canvas.width != bitmap.width || canvas.height != bitmap.height) {
        fail("%s bitmap 0x%x: canvas is %dx%d, the bitmap is %dx%d", gauge, unsigned(bitmap.id), canvas.width,
             canvas.height, bitmap.width, bitmap.height);
    }
    char path[4096];
    int n = std::snprintf(path, sizeof path, "%s/%s_%x.bmp", outdir, gauge, unsigned(bitmap.id));
    // snprintf returns the length it wanted, so a value of sizeof path or more means the name was
    // cut.
    if (n < 0 || size_t(n) >= sizeof path) fail("output path too long for %s bitmap 0x%x", gauge, unsigned(bitmap.id));
    write_bmp(quantise_canvas(canvas), path);
}

}  // namespace art
