// The inverse transform four columns, then four rows at a time with AVX2, for processors that
// have it; the same operations in the same order as the scalar transform, so the same samples.
#include "picture/jpeg/idct.h"
#include "picture/jpeg/jpeg.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace jpeg {

namespace {

using v4d = double __attribute__((vector_size(32)));

#define AVX2 __attribute__((target("avx2")))

template <bool rows4>
AVX2 inline void columns(const int32_t *c, const double *dq, double *ws, int cols) {
    const Consts<v4d> k = {_mm256_set1_pd(1.414213562), _mm256_set1_pd(1.847759065),
                           _mm256_set1_pd(1.082392200), _mm256_set1_pd(-2.613125930)};
#pragma GCC unroll 4
    for (int col = 0; col < cols; col += 4) {
        v4d x[8], o[8];
#pragma GCC unroll 8
        for (int r = 0; r < (rows4 ? 4 : 8); r++) {
            __m128i ci = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + r * 8 + col));
            x[r] = _mm256_mul_pd(_mm256_cvtepi32_pd(ci), _mm256_loadu_pd(dq + r * 8 + col));
        }
        if (rows4)
            butterfly4(k, x, o);
        else
            butterfly(k, x, o);
#pragma GCC unroll 8
        for (int r = 0; r < 8; r++) _mm256_store_pd(ws + r * 8 + col, o[r]);
    }
}

// Columns j to j + 3 of rows r to r + 3 as four vectors over the rows.
AVX2 inline void transpose4(const double *ws, v4d *w) {
    __m256d a0 = _mm256_load_pd(ws), a1 = _mm256_load_pd(ws + 8);
    __m256d a2 = _mm256_load_pd(ws + 16), a3 = _mm256_load_pd(ws + 24);
    __m256d t0 = _mm256_unpacklo_pd(a0, a1), t1 = _mm256_unpackhi_pd(a0, a1);
    __m256d t2 = _mm256_unpacklo_pd(a2, a3), t3 = _mm256_unpackhi_pd(a2, a3);
    w[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
    w[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
    w[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
    w[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// Rows as in the SSE2 version: rounding by the magic constant, then the range table's
// arithmetic (low 9 bits sign-extended, plus 128, saturated).
template <bool cols4> AVX2 inline void rows(const double *ws, uint8_t *dst, int stride) {
    const Consts<v4d> k = {_mm256_set1_pd(1.414213562), _mm256_set1_pd(1.847759065),
                           _mm256_set1_pd(1.082392200), _mm256_set1_pd(-2.613125930)};
    const __m256d magic = _mm256_set1_pd(ROUND_MAGIC);
    const __m256i low = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    const __m128i bias = _mm_set1_epi32(128);
#pragma GCC unroll 4
    for (int r = 0; r < 8; r += 4) {
        v4d w[8], o[8];
        transpose4(ws + r * 8, w);
        if (!cols4) transpose4(ws + r * 8 + 4, w + 4);
        if (cols4)
            butterfly4(k, w, o);
        else
            butterfly(k, w, o);
        __m128i m[8]; // output j of rows r to r + 3
#pragma GCC unroll 8
        for (int j = 0; j < 8; j++) {
            __m256i v = _mm256_castpd_si256(_mm256_add_pd(o[j], magic));
            m[j] = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, low));
        }
        __m128i row[8]; // row[2 i]: outputs 0-3 of row r + i, row[2 i + 1]: outputs 4-7
#pragma GCC unroll 8
        for (int h = 0; h < 2; h++) {
            __m128i u0 = _mm_unpacklo_epi32(m[4 * h], m[4 * h + 1]);
            __m128i u1 = _mm_unpacklo_epi32(m[4 * h + 2], m[4 * h + 3]);
            __m128i u2 = _mm_unpackhi_epi32(m[4 * h], m[4 * h + 1]);
            __m128i u3 = _mm_unpackhi_epi32(m[4 * h + 2], m[4 * h + 3]);
            row[0 + h] = _mm_unpacklo_epi64(u0, u1);
            row[2 + h] = _mm_unpackhi_epi64(u0, u1);
            row[4 + h] = _mm_unpacklo_epi64(u2, u3);
            row[6 + h] = _mm_unpackhi_epi64(u2, u3);
        }
#pragma GCC unroll 8
        for (__m128i &v : row) v = _mm_add_epi32(_mm_srai_epi32(_mm_slli_epi32(v, 23), 23), bias);
#pragma GCC unroll 8
        for (int i = 0; i < 4; i += 2) {
            __m128i a = _mm_packs_epi32(row[2 * i], row[2 * i + 1]);
            __m128i b = _mm_packs_epi32(row[2 * i + 2], row[2 * i + 3]);
            __m128i bytes = _mm_packus_epi16(a, b);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + (r + i) * stride), bytes);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + (r + i + 1) * stride),
                             _mm_unpackhi_epi64(bytes, bytes));
        }
    }
}

AVX2 void full(const int32_t *c, uint8_t *dst, const double *dq, int stride) {
    alignas(32) double ws[64];
    columns<false>(c, dq, ws, 8);
    rows<false>(ws, dst, stride);
}

AVX2 void quarter(const int32_t *c, uint8_t *dst, const double *dq, int stride) {
    alignas(32) double ws[64];
    columns<true>(c, dq, ws, 4);
    rows<true>(ws, dst, stride);
}

} // namespace

const IdctRoutines idct_avx2 = {"avx2", full, quarter};

bool idct_avx2_usable() {
    return __builtin_cpu_supports("avx2");
}

} // namespace jpeg

#else

namespace jpeg {
const IdctRoutines idct_avx2 = idct_sse2;
bool idct_avx2_usable() {
    return false;
}
} // namespace jpeg

#endif
