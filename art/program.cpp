#include "program.h"

#include <cstdio>
#include <cstring>

#include "palette_bmp.h"

namespace art {

int run(int argc, char** argv, const char* gauge, std::span<const Bitmap> bitmaps)
{
    bool png = argc == 3 && std::strcmp(argv[2], "--png") == 0;
    if (argc != 2 && !png) fail("usage: art_%s OUTDIR [--png]", gauge);
    const char* outdir = argv[1];
    for (const Bitmap& bitmap : bitmaps) {
        Canvas canvas = canvas_create(bitmap.format.width, bitmap.format.height);
        bitmap.draw(canvas.cr);
        if (cairo_status(canvas.cr) != CAIRO_STATUS_SUCCESS) {
            fail("%s bitmap 0x%x: drawing failed: %s", gauge, unsigned(bitmap.format.id),
                 cairo_status_to_string(cairo_status(canvas.cr)));
        }
        save_bitmap(canvas, outdir, gauge, bitmap.format);
        if (png) {
            char path[4096];
            std::snprintf(path, sizeof path, "%s/%s_%x.png", outdir, gauge, unsigned(bitmap.format.id));
            canvas_write_png(canvas, path);
        }
        canvas_destroy(canvas);
    }
    return 0;
}

}  // namespace art
