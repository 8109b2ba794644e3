// LZSS encoder: hash-chain match search and a cost-optimal choice of literals and references.
//
// The encoder works on a virtual text of 4078 spaces followed by the input; virtual position v
// sits at ring position v mod 4096 in the decoder. A reference at position `cur` may start at
// any v with max(0, cur - 4096) <= v < cur: every such byte is known to the decoder when it is
// copied (reading ring[r] before writing it yields the byte 4096 back).
#include "archive/lzss.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr int HASH_BITS = 15; // at most; small inputs use fewer (see lzss_encode)
constexpr int MAX_CHAIN = 32; // candidates looked at per position

static_assert(std::endian::native == std::endian::little, "match_length reads words LSB first");

// Number of equal leading bytes of a and b, at most `limit` (<= 24); both may be read 24 bytes
// far.
size_t match_length(const uint8_t *a, const uint8_t *b, size_t limit) {
    for (size_t n = 0; n < limit; n += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (uint64_t diff = x ^ y) {
            n += size_t(std::countr_zero(diff) / 8); // the first differing byte
            return n < limit ? n : limit;
        }
    }
    return limit;
}

unsigned hash3(const uint8_t *p, int bits) {
    return ((unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2]) * 2654435761u) >> (32 - bits);
}

} // namespace

std::vector<uint8_t> lzss_encode(const uint8_t *data, size_t size) {
    std::vector<uint8_t> out;
    if (size == 0) return out;

    const size_t pre = LZSS_START;
    const size_t total = pre + size;
    std::vector<uint8_t> text(total + 24); // zero padding for match_length's 8-byte reads
    std::memset(text.data(), ' ', pre);
    std::memcpy(text.data() + pre, data, size);

    // Longest match (and where it starts) for every input position.
    std::vector<uint8_t> best_len(size, 0);
    std::vector<uint32_t> best_pos(size, 0);
    // Chains of earlier positions with the same hash, newest first, in a table no larger than
    // the positions inserted need. prev[v] is read only once v is inserted, so it starts
    // uninitialised; head is set to -1 (empty) with one memset.
    const int bits = std::clamp(int(std::bit_width(size + LZSS_MAX)), 10, HASH_BITS);
    const size_t heads = size_t{1} << bits;
    std::unique_ptr<int32_t[]> head(new int32_t[heads]);
    std::memset(head.get(), 0xFF, heads * sizeof(int32_t));
    std::unique_ptr<int32_t[]> prev(new int32_t[total]);

    auto insert = [&](size_t v) {
        if (v + LZSS_MIN > total) return;
        unsigned h = hash3(&text[v], bits);
        prev[v] = head[h];
        head[h] = static_cast<int32_t>(v);
    };
    // Positions of the space fill at least LZSS_MAX before the input all hold the same string;
    // the last of them matches as far as any earlier one, so the others are left out.
    for (size_t v = pre - LZSS_MAX; v < pre; v++) insert(v);

    for (size_t cur = pre; cur < total; cur++) {
        size_t limit = std::min<size_t>(LZSS_MAX, total - cur);
        if (limit >= LZSS_MIN) {
            size_t lowest = cur >= LZSS_RING ? cur - LZSS_RING : 0;
            const uint8_t *want = &text[cur];
            size_t best = 0;
            size_t where = 0;
            int chain = MAX_CHAIN;
            for (int32_t cand = head[hash3(want, bits)];
                 cand >= 0 && size_t(cand) >= lowest && chain-- > 0; cand = prev[cand]) {
                const uint8_t *have = &text[size_t(cand)];
                if (have[best] != want[best]) continue;
                size_t n = match_length(have, want, limit);
                if (n > best) {
                    best = n;
                    where = size_t(cand);
                    if (n == limit) break;
                }
            }
            if (best >= LZSS_MIN) {
                best_len[cur - pre] = static_cast<uint8_t>(best);
                best_pos[cur - pre] = static_cast<uint32_t>(where % LZSS_RING);
            }
        }
        insert(cur);
    }

    // Cheapest encoding of the rest from every position: a literal costs 9 bits, a reference
    // 17; every prefix of the longest match is a match too.
    std::vector<uint32_t> cost(size + 1, 0);
    std::vector<uint8_t> choice(size, 1);
    for (size_t i = size; i-- > 0;) {
        uint32_t c = cost[i + 1] + 9;
        uint8_t pick = 1;
        for (size_t len = LZSS_MIN; len <= best_len[i]; len++) {
            uint32_t m = cost[i + len] + 17;
            if (m < c) {
                c = m;
                pick = static_cast<uint8_t>(len);
            }
        }
        cost[i] = c;
        choice[i] = pick;
    }

    out.reserve(size + size / 8 + 1);
    size_t flag_at = 0;
    int bit = 8;
    for (size_t i = 0; i < size;) {
        if (bit == 8) {
            flag_at = out.size();
            out.push_back(0);
            bit = 0;
        }
        if (choice[i] == 1) {
            out[flag_at] |= uint8_t(1u << bit);
            out.push_back(data[i]);
            i++;
        } else {
            uint32_t p = best_pos[i];
            out.push_back(static_cast<uint8_t>(p & 0xFF));
            out.push_back(static_cast<uint8_t>((p >> 4 & 0xF0) | (choice[i] - LZSS_MIN)));
            i += choice[i];
        }
        bit++;
    }
    return out;
}
