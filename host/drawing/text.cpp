/*
 * Draws text into opaque boxes with GDI and copies them onto a canvas. draw_text asks font_for for
 * the largest font that fits the box, then reuses the finished pixels if the same box was drawn
 * before, or else renders them on a temporary surface. Fonts, face choices and rendered boxes are
 * kept in static maps between calls. chosen_face takes the same font path, so it reports what
 * draw_text would use.
 */
#include "drawing/text.h"

#include <windows.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Box size and character count belong to the key because the font is fitted to them; colours and
// flags do not affect the choice.
struct FontKey {
    std::string face;
    int weight, charset, w, h;
    uint32_t count;
    bool operator<(const FontKey& o) const
    {
        return std::tie(face, weight, charset, w, h, count) < std::tie(o.face, o.weight, o.charset, o.w, o.h, o.count);
    }
};

// The handle belongs to font_for's cache, so whoever gets a Font must not delete it.
struct Font {
    HFONT handle = nullptr;
    std::string face;
    int height = 0;
    bool fixed_pitch = false;
};

std::map<std::string, std::vector<uint32_t>>& rendered_boxes()
{
    static std::map<std::string, std::vector<uint32_t>> boxes;
    return boxes;
}

// What the drawn boxes hold, bounded so a large text box cannot grow it without limit.
constexpr size_t text_cache_bytes = size_t(8) << 20;
// The pixel bytes held in rendered_boxes; it has to change together with that map, or the limit no
// longer means anything.
size_t rendered_bytes = 0;
long drawn_boxes = 0;

// One shared context for measuring. Its users put the old font back before returning, since a
// probe font is deleted soon after and must not be selected then.
HDC measuring_dc()
{
    static HDC dc = CreateCompatibleDC(nullptr);
    return dc;
}

HFONT make_font(const std::string& face, int height, int weight, int charset)
{
    // The negative height asks for character height without internal leading, so the full cell can
    // be taller than the number given; fits checks that cell. Antialiased quality gives grey
    // edges, not ClearType's coloured ones.
    return CreateFontA(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, static_cast<DWORD>(charset), OUT_TT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, face.c_str());
}

// Face actually chosen, and whether it is fixed pitch.
std::string face_of(HFONT font, bool& fixed)
{
    HDC dc = measuring_dc();
    HGDIOBJ old = SelectObject(dc, font);
    char name[LF_FACESIZE] = {};
    GetTextFaceA(dc, sizeof name, name);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // The TMPF_FIXED_PITCH bit is set for variable-pitch fonts.
    fixed = (tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;
    SelectObject(dc, old);
    return name;
}

// Measures a row of zeros, which stands for any text of that length in a fixed-pitch font. A count
// of 0 is measured as one character.
bool fits(HFONT font, const TextStyle& style, int w, int h)
{
    HDC dc = measuring_dc();
    HGDIOBJ old = SelectObject(dc, font);
    std::string probe(style.char_count ? style.char_count : 1, '0');
    SIZE size{};
    GetTextExtentPoint32A(dc, probe.c_str(), static_cast<int>(probe.size()), &size);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    return size.cx <= w && tm.tmHeight <= h;
}

// The requested face if the system has it; otherwise a fixed-pitch face of
// the same metrics, then any fixed-pitch face.
std::string available_face(const TextStyle& style)
{
    // Creating and probing fonts is slow, so the answer is remembered for each requested name.
    static std::map<std::string, std::string> known;
    auto it = known.find(style.face);
    if (it != known.end()) {
        return it->second;
    }
    std::string result;
    for (const char* candidate : {style.face.c_str(), "Liberation Mono", "Courier New", "Courier", "DejaVu Sans Mono", ""}) {
        HFONT font = make_font(candidate, 20, style.weight, style.charset);
        bool fixed = false;
        std::string got = face_of(font, fixed);
        DeleteObject(font);
        // GDI substitutes another font for a name it lacks, so a fallback counts only if the name
        // it reports is the one asked for. The requested face itself passes on pitch alone, and
        // the empty candidate takes whatever fixed-pitch face GDI offers.
        if (fixed && (*candidate == 0 || lstrcmpiA(got.c_str(), candidate) == 0 ||
                      lstrcmpiA(candidate, style.face.c_str()) == 0)) {
            result = *candidate ? candidate : got;
            break;
        }
    }
    known[style.face] = result;
    return result;
}

// The reference stays good because map elements do not move and nothing is erased from this cache.
const Font& font_for(const TextStyle& style, int w, int h)
{
    static std::map<FontKey, Font> cache;
    FontKey key{style.face, style.weight, style.charset, w, h, style.char_count};
    auto it = cache.find(key);
    if (it != cache.end()) {
        return it->second;
    }
    Font font;
    std::string face = available_face(style);
    // Largest pixel height at which char_count characters fit the box.
    int lo = 1, hi = h > 1 ? h : 1;
    while (lo < hi) {
        // Rounding up makes lo = mid advance when lo and hi are neighbours. With h 20 and 13 the
        // largest that fits, the probes are 11, 16, 13 and 14. Height 1 is not probed; it is the
        // result when nothing larger fits.
        int mid = (lo + hi + 1) / 2;
        HFONT probe = make_font(face, mid, style.weight, style.charset);
        bool ok = fits(probe, style, w, h);
        DeleteObject(probe);
        if (ok) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    font.height = lo;
    font.handle = make_font(face, lo, style.weight, style.charset);
    font.face = face_of(font.handle, font.fixed_pitch);
    return cache[key] = font;
}

}  // namespace

bool draw_text(Canvas& canvas, int x, int y, int w, int h, const std::string& text, const TextStyle& style,
               std::string& error)
{
    if (w <= 0 || h <= 0) {
        return true;
    }
    // Wholly outside the canvas: nothing to draw (a partial redraw).
    if (x >= canvas.width || y >= canvas.height || x + w <= 0 || y + h <= 0) {
        return true;
    }
    const Font& font = font_for(style, w, h);
    if (!font.handle) {
        error = "no font for face \"" + style.face + "\"";
        return false;
    }
    // The box is opaque, so the same text in the same style and box always
    // gives the same pixels: readouts that come back skip GDI.
    std::map<std::string, std::vector<uint32_t>>& rendered = rendered_boxes();
    // The position is left out, as it does not change the pixels. The text comes last, so digits
    // in it cannot be taken for one of the numbers.
    const std::string key = style.face + '\n' + std::to_string(style.weight) + ' ' + std::to_string(style.charset) +
                            ' ' + std::to_string(style.fore) + ' ' + std::to_string(style.back) + ' ' +
                            std::to_string(style.flags) + ' ' + std::to_string(style.char_count) + ' ' +
                            std::to_string(w) + ' ' + std::to_string(h) + '\n' + text;
    if (auto it = rendered.find(key); it != rendered.end()) {
        blit_pixels(canvas, it->second.data(), w, h, x, y);
        return true;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    // GDI draws into this section and the code reads the same memory through bits.
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !dib || !bits) {
        if (dib) DeleteObject(dib);
        if (dc) DeleteDC(dc);
        error = "could not make a text surface";
        return false;
    }
    ++drawn_boxes;
    HGDIOBJ old_bitmap = SelectObject(dc, dib);
    HGDIOBJ old_font = SelectObject(dc, font.handle);
    RECT box{0, 0, w, h};
    HBRUSH brush = CreateSolidBrush(style.back);
    FillRect(dc, &box, brush);
    DeleteObject(brush);
    // The brush has already painted the background, so the glyphs are drawn without one.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, style.fore);
    if (!text.empty()) {
        // DT_NOPREFIX keeps an ampersand as a character instead of underlining the next one. Empty
        // text still leaves a filled box.
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &box, style.flags | DT_NOPREFIX);
    }
    // GDI may batch its calls, so they must finish before the memory is read.
    GdiFlush();
    blit_pixels(canvas, static_cast<const uint32_t*>(bits), w, h, x, y);
    const size_t box_bytes = static_cast<size_t>(w) * h * sizeof(uint32_t);
    if (box_bytes <= text_cache_bytes) {
        // When either limit is reached the whole cache goes, which needs no record of use. A 200 x
        // 40 box takes 32000 bytes, so about 262 of them fit. A box larger than the limit is drawn
        // but not kept.
        if (rendered.size() >= 1024 || rendered_bytes + box_bytes > text_cache_bytes) {
            rendered.clear();
            rendered_bytes = 0;
        }
        const auto* pixels = static_cast<const uint32_t*>(bits);
        rendered[key].assign(pixels, pixels + static_cast<size_t>(w) * h);
        rendered_bytes += box_bytes;
    }
    // The font goes back because the cache still owns it, and the bitmap must be deselected before
    // it can be deleted.
    SelectObject(dc, old_font);
    SelectObject(dc, old_bitmap);
    DeleteObject(dib);
    DeleteDC(dc);
    return true;
}

// Returns the name GDI reports for the font, which can differ from style.face. Either pointer may
// be null.
std::string chosen_face(const TextStyle& style, int w, int h, int* height, bool* fixed_pitch)
{
    const Font& font = font_for(style, w, h);
    if (height) *height = font.height;
    if (fixed_pitch) *fixed_pitch = font.fixed_pitch;
    return font.face;
}

// Drops the rendered pixels but keeps the fonts, so the next draw renders again without fitting
// again.
void clear_text_cache()
{
    rendered_boxes().clear();
    rendered_bytes = 0;
}

// Counts boxes rendered through GDI; cache hits and skipped boxes do not add to it, and clearing
// the cache does not reset it.
long text_boxes_drawn()
{
    return drawn_boxes;
}
