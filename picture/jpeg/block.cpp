// JPEG blocks: coefficient decoding, dequantisation tables, the AA&N inverse DCT in double
// precision and the range table that level-shifts and limits its output.
#include "picture/jpeg/bits.h"
#include "picture/jpeg/idct.h"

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
    Bits b{bit_buffer, bit_count};
    b.need32();
    int32_t e = dc.fast[b.peek(FAST_BITS)];
    if ((e & 255) && (e & 0xF000) == 0) { // a DC category is the whole symbol
        b.count -= e & 255;
        coef[0] = e >> 16;
    } else {
        int s = b.huf(dc);
        // Categories above 16 exist only in damaged data; they read 16 bits, as many as the bit
        // input hands out at once.
        if (s > 16) s = 16;
        coef[0] = s ? b.take_signed(s) : 0;
    }
    int last = 0;
    for (int k = 1; k < 64; k++) {
        b.need32();
        e = ac.fast[b.peek(FAST_BITS)];
        int rs;
        int32_t v;
        if (e & 255) {
            b.count -= e & 255;
            rs = (e >> 8) & 255;
            v = e >> 16;
        } else {
            rs = b.huf(ac);
            v = 0;
            if (rs & 15) {
                if (k + (rs >> 4) >= 64) break; // a run past the block: magnitude not read
                v = b.take_signed(rs & 15);
            }
        }
        int r = rs >> 4, s = rs & 15;
        if (s) {
            k += r;
            if (k >= 64) {
                b.count += s; // a run past the block ends it; its magnitude is not read
                break;
            }
            coef[zigzag[k]] = v;
            last = k;
        } else if (r == 15) {
            k += 15;
        } else {
            break;
        }
    }
    bit_buffer = b.buffer;
    bit_count = b.count;
    return last;
}

namespace {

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

// __m128d carries attributes a template argument drops; this is the same vector.
using v2d = double __attribute__((vector_size(16)));

const Consts<v2d> vector_consts = {{1.414213562, 1.414213562},
                                   {1.847759065, 1.847759065},
                                   {1.082392200, 1.082392200},
                                   {-2.613125930, -2.613125930}};

// Column pass over the pairs of columns below `cols`, two at a time; `rows4`: rows 4-7 are zero.
// Skipping the column shortcut changes nothing: with rows 1-7 zero the butterfly gives x0 + 0
// = x0 in every row.
template <bool rows4>
inline void idct_columns(const int32_t *c, const double *dq, double *ws, int cols) {
#pragma GCC unroll 4
    for (int col = 0; col < cols; col += 2) {
        v2d x[8], o[8];
#pragma GCC unroll 8
        for (int r = 0; r < (rows4 ? 4 : 8); r++) {
            __m128i ci = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(c + r * 8 + col));
            x[r] = _mm_mul_pd(_mm_cvtepi32_pd(ci), _mm_loadu_pd(dq + r * 8 + col));
        }
        if (rows4)
            butterfly4(vector_consts, x, o);
        else
            butterfly(vector_consts, x, o);
#pragma GCC unroll 8
        for (int r = 0; r < 8; r++) _mm_store_pd(ws + r * 8 + col, o[r]);
    }
}

// Row pass, two rows at a time; `cols4`: workspace columns 4-7 are zero. The range table is
// replaced by its arithmetic: the low 9 bits sign-extended, plus 128, saturated to 0-255.
template <bool cols4> inline void idct_rows(const double *ws, uint8_t *dst, int stride) {
    const __m128d magic = _mm_set1_pd(ROUND_MAGIC);
    const __m128i bias = _mm_set1_epi32(128);
#pragma GCC unroll 4
    for (int r = 0; r < 8; r += 2) {
        v2d w[8], o[8];
#pragma GCC unroll 8
        for (int j = 0; j < (cols4 ? 4 : 8); j += 2) {
            __m128d a = _mm_load_pd(ws + r * 8 + j);
            __m128d b = _mm_load_pd(ws + (r + 1) * 8 + j);
            w[j] = _mm_unpacklo_pd(a, b); // column j of rows r, r + 1
            w[j + 1] = _mm_unpackhi_pd(a, b);
        }
        if (cols4)
            butterfly4(vector_consts, w, o);
        else
            butterfly(vector_consts, w, o);
        // Low 32 bits of each rounded output, gathered per row.
        __m128i q[4];
#pragma GCC unroll 8
        for (int j = 0; j < 8; j += 2) {
            __m128 lo = _mm_castpd_ps(_mm_add_pd(o[j], magic));
            __m128 hi = _mm_castpd_ps(_mm_add_pd(o[j + 1], magic));
            __m128i p = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
            q[j / 2] = _mm_shuffle_epi32(p, _MM_SHUFFLE(3, 1, 2, 0)); // r: j, j+1; r+1: j, j+1
        }
        __m128i rows[4] = {_mm_unpacklo_epi64(q[0], q[1]), _mm_unpacklo_epi64(q[2], q[3]),
                           _mm_unpackhi_epi64(q[0], q[1]), _mm_unpackhi_epi64(q[2], q[3])};
#pragma GCC unroll 8
        for (__m128i &v : rows) v = _mm_add_epi32(_mm_srai_epi32(_mm_slli_epi32(v, 23), 23), bias);
        __m128i a = _mm_packs_epi32(rows[0], rows[1]);
        __m128i b = _mm_packs_epi32(rows[2], rows[3]);
        __m128i bytes = _mm_packus_epi16(a, b);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + r * stride), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + (r + 1) * stride),
                         _mm_unpackhi_epi64(bytes, bytes));
    }
}

void idct_full_sse2(const int32_t *c, uint8_t *dst, const double *dq, int stride) {
    alignas(16) double ws[64];
    idct_columns<false>(c, dq, ws, 8);
    idct_rows<false>(ws, dst, stride);
}

void idct_quarter_sse2(const int32_t *c, uint8_t *dst, const double *dq, int stride) {
    alignas(16) double ws[64];
    idct_columns<true>(c, dq, ws, 4);
    idct_rows<true>(ws, dst, stride);
}

const IdctRoutines idct_sse2 = {"sse2", idct_full_sse2, idct_quarter_sse2};

#else

const IdctRoutines idct_sse2 = {"scalar", idct_block_reference, idct_block_reference};

#endif

namespace {

// The widest transform the processor runs, chosen once.
const IdctRoutines &pick_idct() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (idct_avx2_usable()) return idct_avx2;
#endif
    return idct_sse2;
}

const IdctRoutines &idct = pick_idct();

} // namespace

void idct_block(const int32_t *c, uint8_t *dst, const double *dq, int stride) {
    idct.full(c, dst, dq, stride);
}

void idct_sparse(const int32_t *c, uint8_t *dst, const double *dq, int stride, int last) {
    if (last == 0) return idct_dc(c[0], dst, dq, stride);
    // Zig-zag positions up to 9 lie in the top left 4 x 4 coefficients.
    if (last <= 9) return idct.quarter(c, dst, dq, stride);
    idct.full(c, dst, dq, stride);
}

void idct_dc(int32_t dc, uint8_t *dst, const double *dq, int stride) {
    uint8_t v = range_table[round_low(dc * dq[0]) & 511];
    for (int r = 0; r < 8; r++) std::memset(dst + r * stride, v, 8);
}

} // namespace jpeg
