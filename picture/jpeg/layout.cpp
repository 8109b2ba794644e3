// JPEG layouts: the MCU loops for grey, 2x1 and 2x2 pictures, chroma upsampling by
// replication, YCbCr-to-RGB through tables and packing into 5-6-5 pixels.
#include "picture/jpeg/jpeg.h"
#include "system/panic.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jpeg {

uint8_t luma[256];
uint8_t chroma1[64];
uint8_t chroma2[64];
uint8_t rgb[768];
int32_t ycc_a[256], ycc_b[256], ycc_g[256], ycc_h[256];
uint8_t clamp_table[1024];

void create_ycc() {
    for (int v = 0; v < 256; v++) {
        double x = v - 128;
        // Rounded to nearest, ties to even (the default rounding mode).
        ycc_a[v] = static_cast<int32_t>(std::nearbyint(x * 1.402 + 128));
        ycc_b[v] = static_cast<int32_t>(std::nearbyint(x * 1.772 + 128));
        ycc_g[v] = static_cast<int32_t>(std::nearbyint((x * -0.71414 + 128) * 65536));
        ycc_h[v] = static_cast<int32_t>(std::nearbyint((x * -0.34414) * 65536));
    }
    // Wider than the 512 entries a sum from -128 to 383 needs: the tables reach -227 and 480.
    for (int k = 0; k < 1024; k++) {
        int s = k - 384;
        clamp_table[k] = static_cast<uint8_t>(s < 0 ? 0 : s > 255 ? 255 : s);
    }
}

namespace {

// One pixel from luma y and chroma p (Cb), q (Cr), blue first.
inline void ycc_pixel(int y, int p, int q, uint8_t *bgr) {
    bgr[0] = clamp_sample(y + ycc_b[p] - 128);
    bgr[1] = clamp_sample(y + ((ycc_h[p] + ycc_g[q]) >> 16) - 128);
    bgr[2] = clamp_sample(y + ycc_a[q] - 128);
}

// `vshift` 0: chroma rows match luma rows (2x1); 1: each chroma row covers two (2x2).
void ycc_mcu(int rows, int vshift) {
    for (int i = 0; i < rows; i++) {
        const uint8_t *cb = chroma1 + (i >> vshift) * 8;
        const uint8_t *cr = chroma2 + (i >> vshift) * 8;
        for (int j = 0; j < 16; j++)
            ycc_pixel(luma[i * 16 + j], cb[j / 2], cr[j / 2], rgb + (i * 16 + j) * 3);
    }
}

} // namespace

void ycc_h2v1() {
    ycc_mcu(8, 0);
}
void ycc_h2v2() {
    ycc_mcu(16, 1);
}

uint16_t pack_565(const uint8_t *bgr) {
    return static_cast<uint16_t>((bgr[2] >> 3) << 11 | (bgr[1] >> 2) << 5 | bgr[0] >> 3);
}

// The 16-bit output without the RGB buffer: each chroma sample's three table terms once, then
// per pixel three additions, the clamp and the packing. Same values as ycc_h2v1 / ycc_h2v2
// followed by pack_565.
void ycc_terms(ChromaTerms &t) {
    for (int i = 0; i < 64; i++) {
        int p = chroma1[i], q = chroma2[i];
        t.b[i] = static_cast<int16_t>(ycc_b[p] - 128);
        t.g[i] = static_cast<int16_t>(((ycc_h[p] + ycc_g[q]) >> 16) - 128);
        t.r[i] = static_cast<int16_t>(ycc_a[q] - 128);
    }
}

#if defined(__SSE2__)

namespace {

inline __m128i clamp_255(__m128i v) {
    return _mm_max_epi16(_mm_min_epi16(v, _mm_set1_epi16(255)), _mm_setzero_si128());
}

inline __m128i pack8(__m128i y, __m128i tb, __m128i tg, __m128i tr) {
    __m128i b = clamp_255(_mm_add_epi16(y, tb));
    __m128i g = clamp_255(_mm_add_epi16(y, tg));
    __m128i r = clamp_255(_mm_add_epi16(y, tr));
    r = _mm_slli_epi16(_mm_and_si128(r, _mm_set1_epi16(0xF8)), 8);
    g = _mm_slli_epi16(_mm_and_si128(g, _mm_set1_epi16(0xFC)), 3);
    return _mm_or_si128(_mm_or_si128(r, g), _mm_srli_epi16(b, 3));
}

} // namespace

void ycc_565_row(const uint8_t *y, const ChromaTerms &t, int crow, uint8_t *out) {
    __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y));
    __m128i ylo = _mm_unpacklo_epi8(yy, _mm_setzero_si128());
    __m128i yhi = _mm_unpackhi_epi8(yy, _mm_setzero_si128());
    __m128i tb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.b + crow * 8));
    __m128i tg = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.g + crow * 8));
    __m128i tr = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.r + crow * 8));
    // Each chroma sample covers two pixels.
    __m128i lo = pack8(ylo, _mm_unpacklo_epi16(tb, tb), _mm_unpacklo_epi16(tg, tg),
                       _mm_unpacklo_epi16(tr, tr));
    __m128i hi = pack8(yhi, _mm_unpackhi_epi16(tb, tb), _mm_unpackhi_epi16(tg, tg),
                       _mm_unpackhi_epi16(tr, tr));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), hi);
}

#else

void ycc_565_row(const uint8_t *y, const ChromaTerms &t, int crow, uint8_t *out) {
    for (int j = 0; j < 16; j++) {
        int c = crow * 8 + j / 2;
        uint8_t bgr[3] = {clamp_sample(y[j] + t.b[c]), clamp_sample(y[j] + t.g[c]),
                          clamp_sample(y[j] + t.r[c])};
        uint16_t v = pack_565(bgr);
        std::memcpy(out + 2 * j, &v, 2);
    }
}

#endif

Layout choose_layout() {
    const JpegComponent *c = frame.comp;
    if (frame.count == 1 && c[0].h == 1 && c[0].v == 1) return LAYOUT_GREY;
    if (frame.count == 3 && c[1].h == 1 && c[1].v == 1 && c[2].h == 1 && c[2].v == 1 &&
        c[0].h == 2) {
        if (c[0].v == 1) return LAYOUT_H2V1;
        if (c[0].v == 2) return LAYOUT_H2V2;
    }
    s_panic("l_loadjpeg: unsupported subsampling type");
}

namespace {

// DC prediction: the difference get_block left in coef[0] becomes the value. The sum wraps in
// 32 bits (only damaged data gets near it) instead of overflowing.
inline void predict(int32_t &pred) {
    pred = static_cast<int32_t>(static_cast<uint32_t>(pred) + static_cast<uint32_t>(coef[0]));
    coef[0] = pred;
}

inline void transform(int last, uint8_t *dst, const double *dq, int stride) {
    idct_sparse(coef, dst, dq, stride, last);
}

enum Output { OUT_GREY, OUT_565, OUT_RGB24 };

// Copies the part of an MCU (`rows` x `cols` samples or pixels) that lies inside the picture,
// for grey and 24-bit output (16-bit output is written row by row as it is converted).
template <Output out> void copy_out(uint8_t *pixels, int x, int y, int rows, int cols) {
    int w = frame.width, h = frame.height;
    int nr = rows < h - y ? rows : h - y;
    int nc = cols < w - x ? cols : w - x;
    for (int i = 0; i < nr; i++) {
        size_t at = static_cast<size_t>(y + i) * w + x;
        if constexpr (out == OUT_GREY) {
            std::memcpy(pixels + at, luma + i * 16, nc);
        } else {
            uint8_t *d = pixels + at * 3;
            for (int j = 0; j < nc; j++, d += 3) {
                const uint8_t *s = rgb + (i * 16 + j) * 3;
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
            }
        }
    }
}

// The three-component layouts: 2 (2x1) or 4 (2x2) luma blocks, then one block of each chroma
// component. Grey output drops the chroma blocks after decoding them.
template <Output out> void decode_colour(int vblocks, uint8_t *pixels) {
    for (int t = 0; t < 4; t++) create_huf(huf[t]);
    create_dqt(0);
    create_dqt(1);
    if (out != OUT_GREY) create_ycc();
    const HuffTable &dc0 = huf[HUF_DC0], &ac0 = huf[HUF_AC0];
    const HuffTable &dc1 = huf[HUF_DC1], &ac1 = huf[HUF_AC1];
    int32_t pred[3] = {0, 0, 0};
    int rows = 8 * vblocks;
    int w = frame.width, h = frame.height;
    for (int y = 0; y < h; y += rows) {
        for (int x = 0; x < w; x += 16) {
            // Grey output of a whole MCU goes straight into the picture.
            bool direct = out == OUT_GREY && x + 16 <= w && y + rows <= h;
            uint8_t *base = direct ? pixels + static_cast<size_t>(y) * w + x : luma;
            int stride = direct ? w : 16;
            for (int b = 0; b < 2 * vblocks; b++) {
                int last = get_block(dc0, ac0);
                predict(pred[0]);
                transform(last, base + (b >> 1) * 8 * stride + (b & 1) * 8, dqt[0], stride);
            }
            if (out == OUT_GREY) {
                get_block(dc1, ac1);
                get_block(dc1, ac1);
                if (!direct) copy_out<OUT_GREY>(pixels, x, y, rows, 16);
                continue;
            }
            int last = get_block(dc1, ac1);
            predict(pred[1]);
            transform(last, chroma1, dqt[1], 8);
            last = get_block(dc1, ac1);
            predict(pred[2]);
            transform(last, chroma2, dqt[1], 8);
            if constexpr (out == OUT_565) {
                ChromaTerms terms;
                ycc_terms(terms);
                int nr = rows < h - y ? rows : h - y;
                bool whole = x + 16 <= w;
                for (int i = 0; i < nr; i++) {
                    // The buffer may lie on any byte: 16-bit values are stored bytewise.
                    uint8_t *row = pixels + (static_cast<size_t>(y + i) * w + x) * 2;
                    if (whole) {
                        ycc_565_row(luma + i * 16, terms, i >> (vblocks - 1), row);
                    } else {
                        uint8_t part[32];
                        ycc_565_row(luma + i * 16, terms, i >> (vblocks - 1), part);
                        std::memcpy(row, part, static_cast<size_t>(w - x) * 2);
                    }
                }
                continue;
            }
            if (vblocks == 1)
                ycc_h2v1();
            else
                ycc_h2v2();
            copy_out<out>(pixels, x, y, rows, 16);
        }
    }
}

} // namespace

void decode_grey(uint8_t *pixels) {
    create_huf(huf[HUF_DC0]);
    create_huf(huf[HUF_AC0]);
    create_dqt(0);
    const HuffTable &dc = huf[HUF_DC0], &ac = huf[HUF_AC0];
    int32_t pred = 0;
    int w = frame.width, h = frame.height;
    for (int y = 0; y < h; y += 8) {
        for (int x = 0; x < w; x += 8) {
            int last = get_block(dc, ac);
            predict(pred);
            if (x + 8 <= w && y + 8 <= h) {
                transform(last, pixels + static_cast<size_t>(y) * w + x, dqt[0], w);
                continue;
            }
            transform(last, luma, dqt[0], 8);
            int nr = h - y < 8 ? h - y : 8, nc = w - x < 8 ? w - x : 8;
            for (int i = 0; i < nr; i++)
                std::memcpy(pixels + static_cast<size_t>(y + i) * w + x, luma + i * 8, nc);
        }
    }
}

void decode_h2v1_grey(uint8_t *pixels) {
    decode_colour<OUT_GREY>(1, pixels);
}
void decode_h2v2_grey(uint8_t *pixels) {
    decode_colour<OUT_GREY>(2, pixels);
}
void decode_h2v1_565(uint8_t *pixels) {
    decode_colour<OUT_565>(1, pixels);
}
void decode_h2v2_565(uint8_t *pixels) {
    decode_colour<OUT_565>(2, pixels);
}

void decode_rgb24(Layout layout, uint8_t *pixels) {
    decode_colour<OUT_RGB24>(layout == LAYOUT_H2V2 ? 2 : 1, pixels);
}

} // namespace jpeg
