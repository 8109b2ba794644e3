#include "archive/archive.h"
#include "archive/lzss.h"
#include "tests/support/panic_throw.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<uint8_t> decode(const std::vector<uint8_t> &stream, int32_t unpacked,
                            int32_t stored) {
    std::FILE *f = std::tmpfile();
    std::fwrite(stream.data(), 1, stream.size(), f);
    std::rewind(f);
    std::vector<uint8_t> out(static_cast<size_t>(unpacked));
    try {
        lzss_decode(f, out.data(), unpacked, stored);
    } catch (...) {
        std::fclose(f);
        throw;
    }
    std::fclose(f);
    return out;
}
} // namespace

TEST(Lzss, StreamsFromTheFormat) {
    EXPECT_EQ(decode({0xFF, 1, 2, 3, 4, 5, 6, 7, 8}, 8, 9),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(decode({0x00, 0xED, 0xF0}, 3, 3), (std::vector<uint8_t>{' ', ' ', ' '}));
    EXPECT_EQ(decode({0x01, 0x61, 0xEE, 0xF2}, 6, 4), std::vector<uint8_t>(6, 0x61));
    EXPECT_EQ(decode({0x01, 0x61, 0xEE, 0xF2}, 4, 4), std::vector<uint8_t>(4, 0x61));
    EXPECT_EQ(panic_text([] { decode({0x01, 0x61, 0xEE, 0xF2}, 6, 2); }),
              "lzss_decode: premature end of input file (5 bytes left)");
    EXPECT_EQ(panic_text([] { decode({0xFF, 1}, 3, 100); }),
              "lzss_decode: premature end of input file (2 bytes left)");
}
