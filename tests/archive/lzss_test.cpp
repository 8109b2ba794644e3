// lzss_decode and lzss_encode: the format's streams, the input budget, and round trips.
#include "archive/lzss.h"
#include "tests/support/panic_throw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes decode(const Bytes &stream, int32_t unpacked, int32_t stored) {
    std::FILE *f = std::tmpfile();
    std::fwrite(stream.data(), 1, stream.size(), f);
    std::rewind(f);
    Bytes out(static_cast<size_t>(unpacked));
    try {
        lzss_decode(f, out.data(), unpacked, stored);
    } catch (...) {
        std::fclose(f);
        throw;
    }
    std::fclose(f);
    return out;
}

// The decoder exactly as the format describes it: one byte at a time through the ring, which
// carries positions 4078-4095 from one decode to the next.
struct ModelDecoder {
    uint8_t ring[4096] = {};
    Bytes run(const Bytes &in, int32_t unpacked) {
        std::memset(ring, ' ', 4078);
        Bytes out;
        size_t at = 0;
        unsigned r = 4078, flags = 0;
        while (int32_t(out.size()) < unpacked && at < in.size()) {
            flags >>= 1;
            if (!(flags & 0x100)) flags = in[at++] | 0xFF00u;
            if (flags & 1) {
                if (at >= in.size()) break;
                out.push_back(ring[r] = in[at++]);
                r = (r + 1) & 4095;
            } else {
                if (at + 2 > in.size()) break;
                unsigned p = in[at] | (in[at + 1] & 0xF0u) << 4;
                unsigned n = (in[at + 1] & 0x0Fu) + 3;
                at += 2;
                for (unsigned k = 0; k < n && int32_t(out.size()) < unpacked; k++) {
                    out.push_back(ring[r] = ring[(p + k) & 4095]);
                    r = (r + 1) & 4095;
                }
            }
        }
        return out;
    }
};

Bytes random_bytes(size_t size, uint32_t seed, int alphabet = 256) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto &b : out) b = static_cast<uint8_t>(rng() % unsigned(alphabet));
    return out;
}

Bytes text(size_t size) {
    static const char *words[] = {"korvath ", "music ", "disk ",    "the ", "dial ",
                                  "turns\n",  "song ",  "picture ", "of ",  "order "};
    std::mt19937 rng(7);
    Bytes out;
    while (out.size() < size) {
        const char *w = words[rng() % 10];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(size);
    return out;
}

Bytes runs(size_t size) {
    std::mt19937 rng(3);
    Bytes out;
    while (out.size() < size) out.resize(out.size() + 1 + rng() % 300, uint8_t(rng()));
    out.resize(size);
    return out;
}

// Leaves `value` in ring positions 4078-4095 (eighteen literals).
void leave_in_ring_tail(uint8_t value) {
    Bytes stream = {0xFF,  value, value, value, value, value, value, value, value, 0xFF, value,
                    value, value, value, value, value, value, value, 0xFF,  value, value};
    decode(stream, 18, int32_t(stream.size()));
}

} // namespace

TEST(Lzss, StreamsFromTheFormat) {
    EXPECT_EQ(decode({0xFF, 1, 2, 3, 4, 5, 6, 7, 8}, 8, 9), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(decode({0x00, 0xED, 0xF0}, 3, 3), (Bytes{' ', ' ', ' '}));
    EXPECT_EQ(decode({0x01, 0x61, 0xEE, 0xF2}, 6, 4), Bytes(6, 0x61));
    EXPECT_EQ(decode({0x01, 0x61, 0xEE, 0xF2}, 4, 4), Bytes(4, 0x61));
    // A reference to r - 1 with length 18 repeats one byte.
    EXPECT_EQ(decode({0x01, 'z', 0xEE, 0xFF}, 19, 4), Bytes(19, 'z'));
    // Budget left over when the output is complete is not an error.
    EXPECT_EQ(decode({0xFF, 9, 9, 9}, 1, 100), Bytes{9});
}

// Found by fuzzing: a reference whose source starts in the ring before the output and runs on
// into the output itself (its index used to be formed from a negative offset).
TEST(Lzss, ReferenceFromTheRingRunningIntoTheOutput) {
    // 'a' at 4078, then 5 bytes from 4077: a space, 'a', and what the copy itself wrote.
    EXPECT_EQ(decode({0x01, 'a', 0xED, 0xF2}, 6, 4), (Bytes{'a', ' ', 'a', ' ', 'a', ' '}));
}

TEST(Lzss, InputRunningOutIsFatalAtEveryRead) {
    struct Case {
        const char *what;
        Bytes stream;
        int32_t unpacked, stored;
        int left;
    };
    const Case cases[] = {
        {"second byte of a reference, budget", {0x01, 0x61, 0xEE, 0xF2}, 6, 3, 5},
        {"first byte of a reference, budget", {0x01, 0x61, 0xEE, 0xF2}, 6, 2, 5},
        {"second byte of a reference, end of file", {0x00, 0xED}, 3, 100, 3},
        {"literal, budget", {0xFF, 1, 2}, 3, 3, 1},
        {"literal, end of file", {0xFF, 1}, 3, 100, 2},
        {"flag byte, budget", {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 9}, 9, 9, 1},
        {"flag byte, end of file", {0xFF, 1, 2, 3, 4, 5, 6, 7, 8}, 10, 100, 2},
        {"nothing stored", {}, 5, 0, 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(panic_text([&] { decode(c.stream, c.unpacked, c.stored); }),
                  "lzss_decode: premature end of input file (" + std::to_string(c.left) +
                      " bytes left)")
            << c.what;
}

TEST(Lzss, EmptyOutputReadsNothing) {
    EXPECT_EQ(panic_text([] { decode({}, 0, 0); }), "");
}

// Random streams, including references into the space fill and into positions 4078-4095, must
// decode as the byte-by-byte ring decoder does, decode after decode.
TEST(Lzss, MatchesTheRingDecoderAcrossDecodes) {
    ModelDecoder model;
    std::memset(model.ring, 0, sizeof model.ring);
    // Runs after whatever earlier tests left in the ring: start both from the same state.
    leave_in_ring_tail(0);
    model.run(Bytes{0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0}, 18);
    std::mt19937 rng(11);
    for (int round = 0; round < 300; round++) {
        Bytes stream = random_bytes(1 + rng() % 3000, rng());
        // Mostly references, some near the write position to make overlapping copies.
        for (size_t i = 0; i < stream.size(); i += 17) stream[i] &= uint8_t(rng());
        int32_t unpacked = int32_t(rng() % 20000);
        Bytes want = model.run(stream, unpacked);
        if (int32_t(want.size()) < unpacked) unpacked = int32_t(want.size());
        ASSERT_EQ(decode(stream, unpacked, int32_t(stream.size())),
                  Bytes(want.begin(), want.begin() + unpacked))
            << "round " << round;
    }
}

TEST(Lzss, EncoderRoundTrips) {
    struct Case {
        const char *what;
        Bytes data;
    };
    const Case cases[] = {
        {"one byte", {42}},
        {"spaces", Bytes(5000, ' ')},
        {"zeros", Bytes(5000, 0)},
        {"random", random_bytes(70000, 1)},
        {"few symbols", random_bytes(70000, 2, 3)},
        {"text", text(200000)},
        {"runs", runs(200000)},
        {"period 4096",
         [] {
             Bytes b = random_bytes(4096, 5);
             Bytes r;
             for (int i = 0; i < 5; i++) r.insert(r.end(), b.begin(), b.end());
             return r;
         }()},
    };
    for (const Case &c : cases) {
        Bytes stream = lzss_encode(c.data.data(), c.data.size());
        // Whatever a previous decode left at 4078-4095 must not matter.
        for (uint8_t tail : {0x00, 0x20, 0xAB}) {
            leave_in_ring_tail(tail);
            EXPECT_EQ(decode(stream, int32_t(c.data.size()), int32_t(stream.size())), c.data)
                << c.what << ", ring tail " << int(tail);
        }
    }
}

TEST(Lzss, EncoderCompressesRepetitiveData) {
    Bytes t = text(100000);
    EXPECT_LT(lzss_encode(t.data(), t.size()).size(), t.size() / 3);
    Bytes zeros(100000, 0);
    // At best 18 bytes per 17 bits.
    EXPECT_LT(lzss_encode(zeros.data(), zeros.size()).size(), zeros.size() / 8 + 100);
    // Incompressible input costs one flag byte per eight literals.
    Bytes r = random_bytes(80000, 9);
    EXPECT_LE(lzss_encode(r.data(), r.size()).size(), r.size() + r.size() / 8 + 1);
}
