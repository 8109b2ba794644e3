// Shared by the GIF and RIX fuzzers: each input is decoded from memory by the same routine the
// loader hands a file's bytes to, into a 120 KiB internal heap made afresh for every input (a
// bound that keeps pictures small enough for many runs a second). Inputs of even length decode
// as palettized pictures, odd ones as grey.
#pragma once

#include "memory/heap.h"
#include "picture/picture.h"
#include "tests/support/panic_throw.h"

#include <cstddef>
#include <cstdint>

namespace fuzz_picture {

using Decoder = int32_t (*)(const uint8_t *bytes, int32_t size, const char *name, uint8_t **out,
                            int32_t type, int32_t heap);

inline int decode(const uint8_t *data, size_t size, Decoder decoder) {
    static bool ready = (install_throwing_panic_handler(), true);
    (void)ready;
    if (size > (1u << 20)) return 0;
    h_init(120 << 10);
    uint8_t *pixels = nullptr;
    try {
        decoder(data, static_cast<int32_t>(size), "fuzz", &pixels, size & 1 ? 1 : 2, 4);
    } catch (const Panic &) {
    }
    h_done();
    return 0;
}

} // namespace fuzz_picture
