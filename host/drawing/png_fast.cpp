/*
 * Builds a complete PNG in memory and writes it in one go. Canvas rows become filter-prefixed
 * bytes, zlib_of compresses them through the bit writer, and chunk frames each part with its
 * length and checksum. The compressor tries two fixed distances at each position instead of
 * searching.
 */
#include "drawing/png_fast.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <vector>

#include "base/file_path.h"

namespace {

// Entry n is what eight single-bit CRC steps make of byte n, so crc32 can take a byte per lookup.
std::array<uint32_t, 256> crc_table()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}

// The inversions at entry and exit cancel between calls, so passing an earlier result as crc
// continues it over further bytes.
uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0)
{
    static const std::array<uint32_t, 256> table = crc_table();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Deflate's bits go least significant first; Huffman codes most significant
// first, so a code is put reversed.
class Bits {
public:
    explicit Bits(std::vector<uint8_t>& out) : out_(out) {}
    void put(uint32_t value, int count)
    {
        // At most 7 bits are left over from the last call, so the 64-bit accumulator has ample
        // room for the short fields put here.
        acc_ |= uint64_t(value) << used_;
        used_ += count;
        while (used_ >= 8) {
            out_.push_back(static_cast<uint8_t>(acc_));
            acc_ >>= 8;
            used_ -= 8;
        }
    }
    void code(uint32_t code, int length)
    {
        uint32_t reversed = 0;
        for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
        put(reversed, length);
    }
    void flush()
    {
        // The last partial byte is padded with zero bits; without this the end of the stream would
        // be lost.
        if (used_) out_.push_back(static_cast<uint8_t>(acc_));
        acc_ = 0;
        used_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    int used_ = 0;
};

// The fixed literal/length code of symbol s (0 to 287).
void symbol(Bits& b, unsigned s)
{
    if (s < 144) b.code(0x30 + s, 8);
    else if (s < 256) b.code(0x190 + (s - 144), 9);
    else if (s < 280) b.code(s - 256, 7);
    else b.code(0xC0 + (s - 280), 8);
}

constexpr uint16_t length_base[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t length_extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t distance_base[] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                      193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t distance_extra[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Writes a copy of length bytes (3 to 258) from distance bytes back. Each value becomes the index
// of the largest base not above it, plus the remainder in extra bits. Length 20 has base 19 at
// index 12: symbol 269, then 1 in two bits. Distance 401 has base 385 at index 17: code 17, then
// 16 in seven bits.
void match(Bits& b, unsigned length, unsigned distance)
{
    const unsigned l = static_cast<unsigned>(std::upper_bound(std::begin(length_base), std::end(length_base), length) -
                                             std::begin(length_base)) - 1;
    symbol(b, 257 + l);
    b.put(length - length_base[l], length_extra[l]);
    const unsigned d = static_cast<unsigned>(std::upper_bound(std::begin(distance_base), std::end(distance_base), distance) -
                                             std::begin(distance_base)) - 1;
    // Fixed distance codes are plain 5-bit numbers, but still Huffman codes, so they go reversed;
    // the extra bits do not.
    b.code(d, 5);
    b.put(distance - distance_base[d], distance_extra[d]);
}

// zlib stream of `raw`: one fixed-code block.
std::vector<uint8_t> zlib_of(const std::vector<uint8_t>& raw, size_t stride)
{
    // The two header bytes read as one number must divide by 31: 0x7801 is 31 * 991.
    std::vector<uint8_t> out{0x78, 0x01};
    out.reserve(raw.size() / 4 + 64);
    Bits b(out);
    b.put(1, 1);  // the last block
    b.put(1, 2);  // fixed codes
    const size_t n = raw.size();
    size_t i = 0;
    while (i < n) {
        size_t best = 0, from = 0;
        // One pixel back is 4 bytes; the pixel above is a whole row back, filter byte included.
        for (size_t d : {size_t(4), stride}) {
            // A match may not start before the data nor lie beyond deflate's window. A canvas 8192
            // wide has a stride of 32769, so it uses the pixel distance alone.
            if (d > i || d > 32768) continue;
            size_t k = 0;
            // 258 is the longest match deflate can express. k may pass d: the copy then reads its
            // own output, which is how a flat run is coded.
            const size_t most = std::min<size_t>(258, n - i);
            while (k < most && raw[i + k] == raw[i + k - d]) ++k;
            // On a tie the nearer distance stays, as it needs fewer bits.
            if (k > best) {
                best = k;
                from = d;
            }
        }
        // Deflate has no match shorter than 3; such bytes go out as literals.
        if (best >= 3) {
            match(b, static_cast<unsigned>(best), static_cast<unsigned>(from));
            i += best;
        } else {
            symbol(b, raw[i++]);
        }
    }
    // Symbol 256 ends the block, and the reader needs it even when raw is empty.
    symbol(b, 256);
    b.flush();
    uint32_t s1 = 1, s2 = 0;
    for (size_t k = 0; k < n;) {
        // Sums stay below 2^32 for 5552 bytes at a time.
        const size_t end = std::min(n, k + 5552);
        for (; k < end; ++k) {
            s1 += raw[k];
            s2 += s1;
        }
        s1 %= 65521;
        s2 %= 65521;
    }
    const uint32_t adler = (s2 << 16) | s1;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(adler >> shift));
    return out;
}

void put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int shift = 24; shift >= 0; shift -= 8) v.push_back(static_cast<uint8_t>(x >> shift));
}

void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data)
{
    put32(png, static_cast<uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so it starts after the length
    // field.
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(png, crc32(png.data() + start, png.size() - start));
}

}  // namespace

bool write_png_fast(const std::string& path, const Canvas& canvas)
{
    if (canvas.width <= 0 || canvas.height <= 0) return false;
    const std::vector<uint8_t> rgba = rgba_bytes(canvas);
    const size_t row = static_cast<size_t>(canvas.width) * 4;
    std::vector<uint8_t> raw;
    raw.reserve((row + 1) * static_cast<size_t>(canvas.height));
    for (int y = 0; y < canvas.height; ++y) {
        // PNG wants a filter byte before each row, which makes the stride row + 1.
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), rgba.begin() + static_cast<long>(y * row), rgba.begin() + static_cast<long>((y + 1) * row));
    }
    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(canvas.width));
    put32(header, static_cast<uint32_t>(canvas.height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, not interlaced
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", zlib_of(raw, row + 1));
    chunk(png, "IEND", {});
    std::ofstream file(path_of(path), std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Closing before the test lets a failure to flush the buffered bytes show in the result; a
    // failed open shows there too.
    file.close();
    return static_cast<bool>(file);
}
