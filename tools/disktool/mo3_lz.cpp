// MO3's LZ packing of the music data. The stream is the first byte as it stands, then items
// announced by control bits (MSB first, in control bytes that sit in the stream where the
// unpacker needs their first bit):
//   0                      a literal byte follows
//   1 gamma(2) length      a copy at the previous distance
//   1 gamma(v) byte length a copy at distance ((v - 3) << 8 | byte) + 1; the length coded is
//                          the length minus 1, minus 1 more beyond distance 1280 and 32000
// gamma(v), v >= 2: v's bits after its leading 1, each followed by 1 (more) or 0 (last).
// length n >= 1: n in two bits when n <= 3, else 00 then gamma(n - 2).
#include "tools/disktool/mo3.h"

#include "tools/disktool/mo3_bits.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace {

// How much a copy at distance d costs in length: the unpacker adds this much itself.
uint32_t length_bias(uint32_t d) {
    return 1 + (d > 1280) + (d > 32000);
}

constexpr uint32_t WINDOW = 65535;
constexpr int HASH_BITS = 15; // at most; small inputs use fewer (see mo3_pack)
constexpr int MAX_CHAIN = 64;

uint32_t hash3(const uint8_t *p, int bits) {
    return ((p[0] << 16 | p[1] << 8 | p[2]) * 2654435761u) >> (32 - bits);
}

} // namespace

std::vector<uint8_t> mo3_pack(const std::vector<uint8_t> &data) {
    Mo3Bits w;
    if (data.empty()) return w.out;
    const size_t n = data.size();
    w.out.push_back(data[0]);
    // Chains of earlier positions with the same hash, newest first, in a table no larger than
    // the data needs. chain[i] is read only once i is inserted, so it starts uninitialised.
    const int bits = std::clamp(int(std::bit_width(n)), 10, HASH_BITS);
    const size_t heads = size_t(1) << bits;
    std::unique_ptr<int32_t[]> head(new int32_t[heads]), chain(new int32_t[n]);
    std::memset(head.get(), 0xFF, heads * sizeof(int32_t));
    auto insert = [&](size_t i) {
        if (i + 3 > n) return;
        uint32_t h = hash3(&data[i], bits);
        chain[i] = head[h];
        head[h] = static_cast<int32_t>(i);
    };
    insert(0);
    uint32_t previous = 0; // distance of the last copy, 0 before the first
    size_t i = 1;
    while (i < n) {
        uint32_t best_len = 0, best_dist = 0;
        // The previous distance is cheapest: take it from two bytes on.
        if (previous && previous <= i) {
            uint32_t len = 0;
            while (i + len < n && data[i + len] == data[i + len - previous]) len++;
            if (len >= 2) best_len = len, best_dist = previous;
        }
        if (i + 3 <= n) {
            int32_t j = head[hash3(&data[i], bits)];
            for (int k = 0; j >= 0 && k < MAX_CHAIN && i - j <= WINDOW; k++, j = chain[j]) {
                uint32_t len = 0;
                while (i + len < n && data[i + len] == data[j + len]) len++;
                uint32_t dist = static_cast<uint32_t>(i - j);
                if (len >= 3 && len > best_len + 1 && len > length_bias(dist))
                    best_len = len, best_dist = dist;
            }
        }
        if (best_len == 0) {
            w.bit(0);
            w.out.push_back(data[i]);
            insert(i);
            i++;
            continue;
        }
        w.bit(1);
        if (best_dist == previous) {
            w.gamma(2);
            w.length(best_len);
        } else {
            uint32_t x = best_dist - 1;
            w.gamma((x >> 8) + 3);
            w.out.push_back(static_cast<uint8_t>(x & 0xFF));
            w.length(best_len - length_bias(best_dist));
            previous = best_dist;
        }
        for (uint32_t k = 0; k < best_len; k++) insert(i + k);
        i += best_len;
    }
    return w.out;
}
