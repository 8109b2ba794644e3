// Fuzzes the JPEG loader on bytes in memory: header parsing, both output types and the bounds
// on picture size (a 120 KiB internal heap, made afresh for every input, keeps pictures small
// enough for many runs a second).
#include "memory/heap.h"
#include "picture/jpeg/jpeg.h"
#include "tests/support/panic_throw.h"

#include <cstdint>
#include <cstddef>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = [] {
        install_throwing_panic_handler();
        return true;
    }();
    (void)ready;
    if (size > (1u << 20)) return 0;
    for (int32_t type : {0, 1}) {
        h_done();
        h_init(120 << 10);
        try {
            uint8_t *out = nullptr;
            jpeg::decode(data, static_cast<int32_t>(size), "fuzz.jpg", &out, type, 0);
        } catch (const Panic &) {
        }
    }
    h_done();
    return 0;
}
