// Text through FreeType with the DejaVu fonts: measuring, drawing, turned drawing, wrapping.
#include "tools/makepics/makepics.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

namespace {

// Turns UTF-8 strings into blended pixels through one shared FreeType library and one open face
// per Face value. text_init must run before any measuring or drawing, and text_done ends that use.
// Both drawing functions first render the text upright into a coverage bitmap, sized by
// text_width, and then blend it into the canvas, straight or turned. Wrapping relies on the same
// measurement.
FT_Library library;
FT_Face faces[FACE_COUNT];
const char *const face_files[FACE_COUNT] = {
    "DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansCondensed.ttf",
    "DejaVuSansCondensed-Bold.ttf", "DejaVuSansMono-Bold.ttf"};

// Next code point of UTF-8 text at i (malformed bytes are taken as Latin-1).
uint32_t next_char(const std::string &s, size_t &i) {
    uint8_t b = uint8_t(s[i++]);
    // The lead byte tells how many bytes follow. E2 98 85 has two: E2 leaves 2, 98 makes it 0x98,
    // and 85 makes it 0x2605, the star. A sequence cut off by the end of the text stops there.
    int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    uint32_t cp = more ? b & (0x3F >> more) : b;
    for (; more && i < s.size(); more--) cp = cp << 6 | (uint8_t(s[i++]) & 0x3F);
    return cp;
}

// The returned slot belongs to the face and the next load on that face overwrites it, so callers
// must use it before loading again. Measuring and rendering share the same hinting target, which
// keeps their advances in step.
FT_GlyphSlot load(Face face, int size, uint32_t cp, bool render) {
    FT_Face f = faces[face];
    if (FT_Set_Pixel_Sizes(f, 0, FT_UInt(size))) fail("freetype: cannot set the size");
    FT_Int32 flags = FT_LOAD_TARGET_LIGHT | (render ? FT_LOAD_RENDER : 0);
    if (FT_Load_Char(f, cp, flags)) fail("freetype: cannot load a glyph");
    return f->glyph;
}

// Renders text into a coverage bitmap (0..1) with the baseline at `base` rows from its top.
struct Coverage {
    int w, h, base;
    std::vector<float> a;
};

Coverage render(Face face, int size, const std::string &text) {
    Coverage cov;
    // Two spare columns on each side catch ink that reaches past the advance. At size 16 the
    // bitmap has 28 rows with the baseline at row 18.
    cov.w = text_width(face, size, text) + 4;
    cov.h = size * 3 / 2 + 4;
    cov.base = size + 2;
    cov.a.assign(size_t(cov.w) * cov.h, 0);
    // The pen counts in 64ths of a pixel and starts after the two spare columns.
    long pen = 2 * 64;
    for (size_t i = 0; i < text.size();) {
        FT_GlyphSlot g = load(face, size, next_char(text, i), true);
        const FT_Bitmap &bm = g->bitmap;
        int ox = int(pen >> 6) + g->bitmap_left, oy = cov.base - g->bitmap_top;
        for (unsigned r = 0; r < bm.rows; r++)
            for (unsigned col = 0; col < bm.width; col++) {
                int x = ox + int(col), y = oy + int(r);
                if (x < 0 || y < 0 || x >= cov.w || y >= cov.h) continue;
                cov.a[size_t(y) * cov.w + x] = float(bm.buffer[r * bm.pitch + col]) / 255.0f;
            }
        pen += g->advance.x;
    }
    return cov;
}

} // namespace

void text_init(const std::string &font_dir) {
    if (FT_Init_FreeType(&library)) fail("freetype: cannot start");
    for (int i = 0; i < FACE_COUNT; i++) {
        std::string path = font_dir + "/" + face_files[i];
        if (FT_New_Face(library, path.c_str(), 0, &faces[i])) fail("cannot open the font " + path);
    }
}

void text_done() {
    // Faces go before the library, which would otherwise free them itself.
    for (FT_Face f : faces) FT_Done_Face(f);
    FT_Done_FreeType(library);
}

int text_width(Face face, int size, const std::string &text) {
    long pen = 0;
    for (size_t i = 0; i < text.size();)
        pen += load(face, size, next_char(text, i), false)->advance.x;
    // Rounds up to whole pixels: 128 gives 2, 130 gives 3.
    return int((pen + 63) >> 6);
}

int text_draw(Canvas &c, Face face, int size, int x, int baseline, const std::string &text,
              Rgb colour, float alpha) {
    Coverage cov = render(face, size, text);
    for (int y = 0; y < cov.h; y++)
        for (int cx = 0; cx < cov.w; cx++) {
            float a = cov.a[size_t(y) * cov.w + cx];
            // Taking off the 2 spare columns and the bitmap's own base puts the pen's start at x
            // and the baseline at the row asked for.
            if (a > 0) c.blend(x - 2 + cx, baseline - cov.base + y, colour, a * alpha);
        }
    return cov.w - 4;
}

void text_draw_turned(Canvas &c, Face face, int size, double cx, double cy, double angle,
                      const std::string &text, Rgb colour) {
    Coverage cov = render(face, size, text);
    // The ink's centre: half the advance across, and the digits' middle (0.36 em) above the base.
    double mx = cov.w / 2.0, my = cov.base - size * 0.36;
    // Half the bitmap's diagonal, plus a small margin, covers the text at any angle.
    double cs = std::cos(angle), sn = std::sin(angle), reach = std::hypot(cov.w, cov.h) / 2 + 2;
    for (int y = int(cy - reach); y <= int(cy + reach); y++)
        for (int x = int(cx - reach); x <= int(cx + reach); x++) {
            // Back from the canvas into the upright bitmap, then bilinear coverage.
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            // The last 0.5 moves from pixel centres to array indices, so that an unturned, aligned
            // pixel reads one cell exactly.
            double u = dx * cs + dy * sn + mx - 0.5, v = -dx * sn + dy * cs + my - 0.5;
            int iu = int(std::floor(u)), iv = int(std::floor(v));
            double fu = u - iu, fv = v - iv, a = 0;
            for (int k = 0; k < 4; k++) {
                // Bit 0 of k picks the column and bit 1 the row. At u = 5.25 column 5 weighs 0.75
                // and column 6 weighs 0.25; neighbours outside the bitmap count as 0, which
                // softens the edge.
                int su = iu + (k & 1), sv = iv + (k >> 1);
                if (su < 0 || sv < 0 || su >= cov.w || sv >= cov.h) continue;
                double wgt = ((k & 1) ? fu : 1 - fu) * ((k >> 1) ? fv : 1 - fv);
                a += wgt * cov.a[size_t(sv) * cov.w + su];
            }
            if (a > 0.004) c.blend(x, y, colour, float(a));
        }
}

std::vector<std::string> text_wrap(Face face, int size, const std::string &text, int width) {
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find(' ', i);
        if (j == std::string::npos) j = text.size();
        std::string word = text.substr(i, j - i);
        std::string tried = line.empty() ? word : line + " " + word;
        // A word wider than the line still gets a line of its own, unbroken, because an empty line
        // is never pushed out ahead of it.
        if (!line.empty() && text_width(face, size, tried) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = tried;
        }
        i = j + 1;
    }
    // Empty text still gives one empty line, so the result has at least one entry.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}
