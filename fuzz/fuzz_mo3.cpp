// Fuzzes disktool mo3's conversion on bytes in memory: the XM or MOD reader, the MO3 writer and
// its packers. Whatever is converted must at least carry the MO3 header.
#include "tests/support/panic_throw.h"
#include "tools/disktool/mo3.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = (install_throwing_panic_handler(), true);
    (void)ready;
    if (size > (1u << 20)) return 0;
    try {
        std::vector<uint8_t> out = mo3_convert(data, size);
        if (out.size() < 12 || std::memcmp(out.data(), "MO3", 3) != 0) std::abort();
    } catch (const Panic &) {
    }
    return 0;
}
