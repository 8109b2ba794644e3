// Fuzzes lzss_decode with arbitrary streams (in memory) and sizes, and checks that lzss_encode's
// output of the same bytes decodes back to them whatever the previous decode left in the ring.
//
// Input: 2 bytes unpacked size, 2 bytes input budget (little-endian), then the stream.
#include "archive/archive.h"
#include "archive/lzss.h"
#include "tests/support/panic_throw.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Decodes `size` bytes in memory through a read-only stream over them.
void decode(const uint8_t *data, size_t size, uint8_t *dest, int32_t unpacked, int32_t stored) {
    static uint8_t none;
    l_file f(fmemopen(const_cast<uint8_t *>(size ? data : &none), size, "rb"));
    if (!f) std::abort();
    lzss_decode(f.get(), dest, unpacked, stored);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = (install_throwing_panic_handler(), true);
    (void)ready;
    if (size < 4) return 0;
    int32_t unpacked = data[0] | data[1] << 8;
    int32_t stored = data[2] | data[3] << 8;
    const uint8_t *body = data + 4;
    size_t body_size = size - 4;

    std::vector<uint8_t> out(size_t(unpacked) + 1);
    try {
        decode(body, body_size, out.data(), unpacked, stored);
    } catch (const Panic &) {
    }

    std::vector<uint8_t> packed = lzss_encode(body, body_size);
    std::vector<uint8_t> back(body_size + 1);
    decode(packed.data(), packed.size(), back.data(), int32_t(body_size), int32_t(packed.size()));
    for (size_t i = 0; i < body_size; i++)
        if (back[i] != body[i]) std::abort();
    return 0;
}
