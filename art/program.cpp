/*
 * Draws each listed bitmap on a canvas of its own, quantises and saves it, and optionally adds a
 * PNG of the same canvas. A failed drawing ends the whole run before its bitmap is written.
 */
#include "program.h"

#include <cstdio>
#include <cstring>

#include "palette_bmp.h"

namespace art {

int run(int argc, char** argv, const char* gauge, std::span<const Drawing> drawings)
{
    bool png = argc == 3 && std::strcmp(argv[2], "--png") == 0;
    if (argc != 2 && !png) fail("usage: art_%s OUTDIR [--png]", gauge);
    const char* outdir = argv[1];
    for (const Drawing& drawing : drawings) {
        const BitmapEntry& bitmap = drawing.bitmap;
        Canvas canvas = canvas_create(bitmap.width, bitmap.height);
        drawing.draw(canvas.cr, bitmap);
        // A Cairo context keeps its first error and ignores later drawing, so one check here
        // covers every call the routine made on cr.
        if (cairo_status(canvas.cr) != CAIRO_STATUS_SUCCESS) {
            fail("%s bitmap 0x%x: drawing failed: %s", gauge, unsigned(bitmap.id),
                 cairo_status_to_string(cairo_status(canvas.cr)));
        }
        save_bitmap(canvas, outdir, gauge, bitmap);
        if (png) {
            char path[4096];
            std::snprintf(path, sizeof path, "%s/%s_%x.png", outdir, gauge, unsigned(bitmap.id));
            canvas_write_png(canvas, path);
        }
        canvas_destroy(canvas);
    }
    return 0;
}

}  // namespace art
