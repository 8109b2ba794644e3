// MO3's delta packing of sample data. Each sample's difference from the one before becomes
// v = 2d + 1 (d >= 0) or 2(-d - 1) (d < 0), written as a variable prefix (each group of one bit,
// or two for 16-bit data while the width is below 5, followed by a "more" bit) and then `width`
// plain bits; the width follows the size of the values: width = (width + top bit of v) / 2.
#include "tools/disktool/mo3.h"
#include "tools/disktool/mo3_bits.h"

std::vector<uint8_t> mo3_pack_samples(const std::vector<int16_t> &pcm, bool is16) {
    Mo3Bits w;
    const uint32_t mask = is16 ? 0xFFFF : 0xFF;
    const int top_limit = is16 ? 15 : 7;
    uint32_t width = is16 ? 8 : 4;
    int32_t previous = 0;
    for (int16_t sample : pcm) {
        // The difference as a signed value of the sample's width.
        int32_t d = (sample - previous) & static_cast<int32_t>(mask);
        if (d > static_cast<int32_t>(mask >> 1)) d -= static_cast<int32_t>(mask) + 1;
        previous = sample;
        uint32_t v = d >= 0 ? 2 * static_cast<uint32_t>(d) + 1 : 2 * static_cast<uint32_t>(-d - 1);
        uint32_t prefix = v >> width;
        int bits = 1;
        while (prefix >> bits) bits++;
        int group = is16 && width < 5 ? 2 : 1;
        bits = (bits + group - 1) / group * group;
        for (int i = bits - 1; i >= 0; i--) {
            w.bit((prefix >> i) & 1);
            if (i % group == 0) w.bit(i > 0);
        }
        for (int i = static_cast<int>(width) - 1; i >= 0; i--) w.bit((v >> i) & 1);
        int top = 1;
        if (v >= 4) {
            top = top_limit;
            while (!((v >> top) & 1) && top > 1) top--;
        }
        width = (width + static_cast<uint32_t>(top)) >> 1;
    }
    return w.out;
}
