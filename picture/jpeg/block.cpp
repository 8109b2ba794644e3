// JPEG blocks: coefficient decoding, dequantisation tables, the AA&N inverse DCT in double
// precision and the range table that level-shifts and limits its output.
#include "picture/jpeg/bits.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jpeg {

int32_t coef[64];
double dqt[2][64];
uint8_t range_table[512];

void create_range() {
    for (int k = 0; k < 512; k++) {
        int v = k < 256 ? k : k - 512; // the low 9 bits as two's complement
        v += 128;
        range_table[k] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

void create_dqt(int t) {
    static const double a[8] = {1.0, 1.387039845, 1.306562965, 1.175875602,
                                1.0, 0.785694958, 0.5411961,   0.275899379};
    for (int i = 0; i < 64; i++) dqt[t][i] = ((qt[t][i] * a[i / 8]) * a[i % 8]) * 0.125;
}

int get_block(const HuffTable &dc, const HuffTable &ac) {
    std::memset(coef, 0, sizeof coef);
    int s = huf_take(dc);
    // Categories above 16 exist only in damaged data; they read 16 bits, as many as the bit
    // input hands out at once.
    if (s > 16) s = 16;
    coef[0] = s ? bits_signed(s) : 0;
    int last = 0;
    for (int k = 1; k < 64; k++) {
        int rs = huf_take(ac);
        int r = rs >> 4;
        s = rs & 15;
        if (s) {
            k += r;
            if (k >= 64) break; // a run past the block ends it; its magnitude is not read
            coef[zigzag[k]] = bits_signed(s);
            last = k;
        } else if (r == 15) {
            k += 15;
        } else {
            break;
        }
    }
    return last;
}

namespace {

// Rounds to the nearest integer, ties to even, and gives its value modulo 2^32: adding 1.5 x 2^52
// leaves the integer in the low bits of the significand. Exact for |x| < 2^51; the decoder's
// outputs stay below 2^47 (|coefficient| < 2^31 times at most 32 after two passes of gain < 32).
constexpr double ROUND_MAGIC = 6755399441055744.0;

inline uint32_t round_low(double x) {
    double y = x + ROUND_MAGIC;
    uint64_t bits;
    std::memcpy(&bits, &y, 8);
    return static_cast<uint32_t>(bits);
}

// The AA&N one-dimensional inverse transform; T is double or a vector of doubles.
template <typename T> struct Consts { T c1414, c1847, c1082, cm2613; };

template <typename T> inline void butterfly(const Consts<T> &k, const T *x, T *o) {
    T t10 = x[0] + x[4];
    T t11 = x[0] - x[4];
    T t13 = x[2] + x[6];
    T t12 = (x[2] - x[6]) * k.c1414 - t13;
    T t0 = t10 + t13;
    T t3 = t10 - t13;
    T t1 = t11 + t12;
    T t2 = t11 - t12;

    T z13 = x[5] + x[3];
    T z10 = x[5] - x[3];
    T z11 = x[1] + x[7];
    T z12 = x[1] - x[7];
    T t7 = z11 + z13;
    T u11 = (z11 - z13) * k.c1414;
    T z5 = (z10 + z12) * k.c1847;
    T u10 = z12 * k.c1082 - z5;
    T u12 = z10 * k.cm2613 + z5;
    T t6 = u12 - t7;
    T t5 = u11 - t6;
    T t4 = u10 + t5;

    o[0] = t0 + t7;
    o[7] = t0 - t7;
    o[1] = t1 + t6;
    o[6] = t1 - t6;
    o[2] = t2 + t5;
    o[5] = t2 - t5;
    o[4] = t3 + t4;
    o[3] = t3 - t4;
}

const Consts<double> scalar_consts = {1.414213562, 1.847759065, 1.082392200, -2.613125930};

} // namespace

// The transform as written: columns with a shortcut for those without AC coefficients, then
// rows, each output rounded and looked up in the range table.
void idct_block_reference(const int32_t *c, uint8_t *dst, const double *dq, int stride) {
    double ws[64];
    for (int col = 0; col < 8; col++) {
        bool ac = false;
        for (int r = 1; r < 8; r++) ac |= c[r * 8 + col] != 0;
        if (!ac) {
            double v = c[col] * dq[col];
            for (int r = 0; r < 8; r++) ws[r * 8 + col] = v;
            continue;
        }
        double x[8], o[8];
        for (int r = 0; r < 8; r++) x[r] = c[r * 8 + col] * dq[r * 8 + col];
        butterfly(scalar_consts, x, o);
        for (int r = 0; r < 8; r++) ws[r * 8 + col] = o[r];
    }
    for (int r = 0; r < 8; r++) {
        double o[8];
        butterfly(scalar_consts, ws + r * 8, o);
        for (int j = 0; j < 8; j++) dst[r * stride + j] = range_table[round_low(o[j]) & 511];
    }
}

#if defined(__SSE2__)

// Two columns, then two rows at a time. Skipping the column shortcut changes nothing: with
// rows 1-7 zero the butterfly gives x0 + 0 = x0 in every row. The range table is replaced by
// its arithmetic: the low 9 bits sign-extended, plus 128, saturated to 0-255.
// __m128d carries attributes a template argument drops; this is the same vector.
using v2d = double __attribute__((vector_size(16)));

void idct_block(const int32_t *c, uint8_t *dst, const double *dq, int stride) {
    const Consts<v2d> k = {_mm_set1_pd(1.414213562), _mm_set1_pd(1.847759065),
                           _mm_set1_pd(1.082392200), _mm_set1_pd(-2.613125930)};
    alignas(16) double ws[64];
    for (int col = 0; col < 8; col += 2) {
        v2d x[8], o[8];
        for (int r = 0; r < 8; r++) {
            __m128i ci = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(c + r * 8 + col));
            x[r] = _mm_mul_pd(_mm_cvtepi32_pd(ci), _mm_loadu_pd(dq + r * 8 + col));
        }
        butterfly(k, x, o);
        for (int r = 0; r < 8; r++) _mm_store_pd(ws + r * 8 + col, o[r]);
    }
    const __m128d magic = _mm_set1_pd(ROUND_MAGIC);
    const __m128i bias = _mm_set1_epi32(128);
    for (int r = 0; r < 8; r += 2) {
        v2d w[8], o[8];
        for (int j = 0; j < 8; j += 2) {
            __m128d a = _mm_load_pd(ws + r * 8 + j);
            __m128d b = _mm_load_pd(ws + (r + 1) * 8 + j);
            w[j] = _mm_unpacklo_pd(a, b); // column j of rows r, r + 1
            w[j + 1] = _mm_unpackhi_pd(a, b);
        }
        butterfly(k, w, o);
        // Low 32 bits of each rounded output, gathered per row.
        __m128i q[4];
        for (int j = 0; j < 8; j += 2) {
            __m128 lo = _mm_castpd_ps(_mm_add_pd(o[j], magic));
            __m128 hi = _mm_castpd_ps(_mm_add_pd(o[j + 1], magic));
            __m128i p = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
            q[j / 2] = _mm_shuffle_epi32(p, _MM_SHUFFLE(3, 1, 2, 0)); // r: j, j+1; r+1: j, j+1
        }
        __m128i rows[4] = {_mm_unpacklo_epi64(q[0], q[1]), _mm_unpacklo_epi64(q[2], q[3]),
                           _mm_unpackhi_epi64(q[0], q[1]), _mm_unpackhi_epi64(q[2], q[3])};
        for (__m128i &v : rows) v = _mm_add_epi32(_mm_srai_epi32(_mm_slli_epi32(v, 23), 23), bias);
        __m128i a = _mm_packs_epi32(rows[0], rows[1]);
        __m128i b = _mm_packs_epi32(rows[2], rows[3]);
        __m128i bytes = _mm_packus_epi16(a, b);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + r * stride), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + (r + 1) * stride),
                         _mm_unpackhi_epi64(bytes, bytes));
    }
}

#else

void idct_block(const int32_t *c, uint8_t *dst, const double *dq, int stride) {
    idct_block_reference(c, dst, dq, stride);
}

#endif

void idct_dc(int32_t dc, uint8_t *dst, const double *dq, int stride) {
    uint8_t v = range_table[round_low(dc * dq[0]) & 511];
    for (int r = 0; r < 8; r++) std::memset(dst + r * stride, v, 8);
}

} // namespace jpeg
