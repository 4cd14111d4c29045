/*
 * Moves pictures between canvases and PNG files, with stb's implementation compiled into this
 * unit. Writing picks one of two encoders; reading loads the whole file into memory, checks the
 * header's size, then decodes. The canvas is replaced after decoding succeeds, so a failed read
 * leaves it as it was.
 */
#include "drawing/png.h"

#include "base/error.h"
#include "base/input_file.h"
#include "drawing/png_fast.h"

// Names are UTF-8, opened through the wide-character interface.
#define STBIW_WINDOWS_UTF8
#define STBI_WINDOWS_UTF8
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include <stb_image.h>

bool write_png(const std::string& path, const Canvas& canvas, PngEncoding encoding)
{
    if (encoding == PngEncoding::fast) return write_png_fast(path, canvas);
    std::vector<uint8_t> bytes = rgba_bytes(canvas);
    return stbi_write_png(path.c_str(), canvas.width, canvas.height, 4, bytes.data(), canvas.width * 4) != 0;
}

bool read_png(const std::string& path, Canvas& canvas, std::string& fault)
{
    // Through the host's input check: a device name or a pipe would block.
    std::string bytes;
    try {
        bytes = read_input_file(path, "picture", max_png_bytes);
    } catch (const HostError& e) {
        fault = std::string("cannot be read: ") + e.what();
        return false;
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    // The cast fits: max_png_bytes is 536870912, below the int limit.
    const int length = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    // The size first, so that a header claiming a huge picture costs nothing.
    if (!stbi_info_from_memory(data, length, &w, &h, &channels)) {
        fault = "is not a PNG picture";
        return false;
    }
    // At 8192 a side the decoded pixels take at most 256 MiB.
    if (w < 1 || h < 1 || w > max_png_side || h > max_png_side) {
        fault = "is " + std::to_string(w) + " x " + std::to_string(h) + " pixels, more than a panel can be";
        return false;
    }
    // The final 4 asks for RGBA whatever the file holds. A file cut short after its header passes
    // the size check and fails here.
    unsigned char* rgba = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
    if (!rgba) {
        fault = std::string("is not a whole PNG picture (") + stbi_failure_reason() + ")";
        return false;
    }
    canvas = Canvas(w, h);
    for (size_t i = 0; i < canvas.pixels.size(); ++i) {
        const unsigned char* p = rgba + 4 * i;
        // Alpha is dropped, not blended: a transparent pixel shows its stored colour.
        canvas.pixels[i] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    stbi_image_free(rgba);
    return true;
}
