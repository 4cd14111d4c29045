#include "drawing/png.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

bool write_png(const std::string& path, const Canvas& canvas)
{
    std::vector<uint8_t> bytes = rgba_bytes(canvas);
    return stbi_write_png(path.c_str(), canvas.width, canvas.height, 4, bytes.data(), canvas.width * 4) != 0;
}
