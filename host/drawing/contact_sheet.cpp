/*
 * Lays out captioned pictures in a grid under a title. Each picture is first shrunk to the tile
 * width, the tallest result sets the height of every row, and from that the sheet is sized before
 * anything is drawn. If drawing a text fails, the function returns false at once and leaves the
 * sheet partly drawn.
 */
#include "drawing/contact_sheet.h"

#include <algorithm>
#include <cmath>

#include "drawing/text.h"

namespace {

const uint32_t sheet_colour = 0xFF1C1E20u;  // canvas pixel
const int margin = 12;
const int caption_height = 22;
const int title_height = 30;

TextStyle caption_style(uint32_t colour, size_t chars)
{
    TextStyle style;
    style.face = "Liberation Mono";
    style.fore = colour;
    style.back = 0x201E1C;  // the sheet colour as COLORREF
    style.flags = 0x24;  // left, vertically centred, one line
    style.char_count = static_cast<uint32_t>(chars);
    return style;
}

}  // namespace

// Averages the source area under each output pixel, weighting source pixels by the part covered.
// From width 5 to 2, k is 2.5, so output column 0 takes columns 0 and 1 whole and half of column
// 2. It never enlarges: a narrower source comes back as a copy. `width` must be positive.
Canvas shrink(const Canvas& source, int width)
{
    if (width >= source.width || source.width <= 0) return source;
    const double k = double(source.width) / width;
    const int height = std::max(1, static_cast<int>(std::lround(source.height / k)));
    Canvas out(width, height);
    for (int j = 0; j < height; ++j) {
        // The rounded height can reach past the source: 10 x 4 shrunk to width 4 gives 2 rows, the
        // second spanning 2.5 to 5, cut here to 4.
        const double sy0 = j * k, sy1 = std::min(double(source.height), (j + 1) * k);
        for (int i = 0; i < width; ++i) {
            const double sx0 = i * k, sx1 = std::min(double(source.width), (i + 1) * k);
            double acc[3] = {0, 0, 0}, total = 0;
            for (int y = static_cast<int>(sy0); y < sy1; ++y) {
                const double wy = std::min(sy1, y + 1.0) - std::max(sy0, double(y));
                for (int x = static_cast<int>(sx0); x < sx1; ++x) {
                    const double wgt = wy * (std::min(sx1, x + 1.0) - std::max(sx0, double(x)));
                    const uint32_t p = source.at(x, y);
                    acc[0] += wgt * ((p >> 16) & 0xFF), acc[1] += wgt * ((p >> 8) & 0xFF), acc[2] += wgt * (p & 0xFF);
                    total += wgt;
                }
            }
            // Divides by the weight gathered, not k * k, so cut edge pixels are not darkened.
            auto c = [&](int n) { return static_cast<uint32_t>(std::lround(acc[n] / total)); };
            out.at(i, j) = 0xFF000000u | c(0) << 16 | c(1) << 8 | c(2);
        }
    }
    return out;
}

bool make_contact_sheet(const std::string& title, const std::vector<SheetPicture>& pictures, Canvas& sheet,
                        std::string& error, int columns, int tile_width)
{
    std::vector<Canvas> tiles;
    int tile_height = 0;
    for (const SheetPicture& p : pictures) {
        tiles.push_back(shrink(p.canvas, tile_width));
        tile_height = std::max(tile_height, tiles.back().height);
    }
    const int n = static_cast<int>(tiles.size());
    // At least one column even without pictures, as the next line divides by it.
    columns = std::max(1, std::min(columns, n));
    // Rounds up: 7 pictures in 3 columns need 3 rows.
    const int rows = (n + columns - 1) / columns;
    const int width = margin + columns * (tile_width + margin);
    const int height = title_height + margin + rows * (tile_height + caption_height + margin);
    sheet = Canvas(width, height, sheet_colour);
    const size_t title_chars = std::max<size_t>(title.size(), 60);
    if (!draw_text(sheet, margin, 4, width - 2 * margin, title_height - 6, title, caption_style(0xFFFFFF, title_chars),
                   error)) {
        return false;
    }
    for (int k = 0; k < n; ++k) {
        const int x = margin + (k % columns) * (tile_width + margin);
        const int y = title_height + margin + (k / columns) * (tile_height + caption_height + margin);
        // Smaller tiles sit at the top left of their cell; captions go below the tallest tile's
        // height, so they line up across a row.
        blit_pixels(sheet, tiles[k].pixels.data(), tiles[k].width, tiles[k].height, x, y);
        const std::string& caption = pictures[k].caption;
        // COLORREF 0x00BBGGRR: a light grey.
        if (!draw_text(sheet, x, y + tile_height + 2, tile_width, caption_height - 4, caption,
                       caption_style(0xD0D0D0, std::max<size_t>(caption.size(), 52)), error)) {
            return false;
        }
    }
    return true;
}
