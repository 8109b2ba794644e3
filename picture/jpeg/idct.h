// The AA&N inverse transform's parts shared by its scalar and vector versions.
#pragma once

#include <cstdint>
#include <cstring>

namespace jpeg {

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

template <typename T>
[[gnu::always_inline]] inline void butterfly(const Consts<T> &k, const T *x, T *o) {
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

// The same transform when x4 to x7 are zero: every term they enter is x + 0 or x - 0 = x, so
// the results are the same doubles (only the sign of a zero result can differ, and every zero
// rounds to 0).
template <typename T>
[[gnu::always_inline]] inline void butterfly4(const Consts<T> &k, const T *x, T *o) {
    T t12 = x[2] * k.c1414 - x[2];
    T t0 = x[0] + x[2];
    T t3 = x[0] - x[2];
    T t1 = x[0] + t12;
    T t2 = x[0] - t12;

    T t7 = x[1] + x[3];
    T u11 = (x[1] - x[3]) * k.c1414;
    T z5 = (x[1] - x[3]) * k.c1847; // z10 + z12 = -x3 + x1
    T u10 = x[1] * k.c1082 - z5;
    T u12 = x[3] * -k.cm2613 + z5; // z10 = -x3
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

} // namespace jpeg
