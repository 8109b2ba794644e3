// Every row converter against a per-pixel reference for all 65,536 source values.
#include "video/convert.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

namespace {

uint32_t f5(uint32_t c) {
    return c * 255 / 31;
}
uint32_t f6(uint32_t g) {
    return g * 255 / 63;
}

// Places `value` (of `bits` bits) into the field `mask`, keeping its top bits when the field is
// narrower.
uint32_t place(uint32_t value, int bits, uint32_t mask) {
    int width = std::popcount(mask);
    return (value >> (bits - width)) << std::countr_zero(mask);
}

// The screen pixel for source pixel p under converter row r.
uint32_t reference(const ConverterRow &r, uint16_t p) {
    uint32_t red = p >> 11, green = (p >> 5) & 63, blue = p & 31;
    if (r.dst_bpp == 16)
        return place(red, 5, r.dst_red) | place(green, 6, r.dst_green) | place(blue, 5, r.dst_blue);
    // 8 bits per channel: red and blue scaled exactly, green in its two three-bit halves.
    uint32_t out = f5(red) << std::countr_zero(r.dst_red) |
                   (f6(green & 7) + f6(green & 0x38)) << std::countr_zero(r.dst_green) |
                   f5(blue) << std::countr_zero(r.dst_blue);
    if (r.dst_alpha) out |= r.dst_alpha;
    return out;
}

// Converts `rows` rows of `width` pixels (values first, first + 1, ...) into a surface whose rows
// carry 5 guard bytes, and checks every pixel and every guard byte.
void check_row(int index, int width, int rows, uint32_t first) {
    const ConverterRow &r = dx_converters[index];
    const int out_bytes = static_cast<int>(r.dst_bpp) / 8;
    const int dst_pitch = width * out_bytes + 5;
    std::vector<uint8_t> src(static_cast<size_t>(width) * rows * 2);
    for (size_t i = 0; i < src.size() / 2; i++) {
        uint16_t p = static_cast<uint16_t>(first + i);
        std::memcpy(&src[2 * i], &p, 2);
    }
    std::vector<uint8_t> dst(static_cast<size_t>(dst_pitch) * rows, 0xA5);
    r.convert(src.data(), dst.data(), width * 2, dst_pitch, rows);

    int errors = 0;
    for (int y = 0; y < rows && errors < 10; y++) {
        for (int x = 0; x < width && errors < 10; x++) {
            uint16_t p = static_cast<uint16_t>(first + y * width + x);
            uint32_t want = reference(r, p), got = 0;
            std::memcpy(&got, &dst[y * dst_pitch + x * out_bytes], out_bytes);
            if (got != want) {
                ADD_FAILURE() << "row " << index << " pixel " << std::hex << p << ": got " << got
                              << ", want " << want;
                errors++;
            }
        }
        for (int g = width * out_bytes; g < dst_pitch; g++)
            if (dst[y * dst_pitch + g] != 0xA5) {
                ADD_FAILURE() << "row " << index << " wrote past its pixels in row " << y;
                errors++;
                break;
            }
    }
}

class EveryConverter : public testing::TestWithParam<int> {};

TEST_P(EveryConverter, MatchesTheReferenceForAll65536Values) {
    check_row(GetParam(), 256, 256, 0);
}

TEST_P(EveryConverter, ConvertsOddWidthsToTheLastPixel) {
    check_row(GetParam(), 351, 3, 0xFE00);
}

TEST_P(EveryConverter, ZeroRowsWriteNothing) {
    uint8_t src[4] = {1, 2, 3, 4}, dst[16];
    std::memset(dst, 0xA5, sizeof dst);
    dx_converters[GetParam()].convert(src, dst, 4, 16, 0);
    for (uint8_t b : dst) EXPECT_EQ(b, 0xA5);
}

INSTANTIATE_TEST_SUITE_P(Rows, EveryConverter, testing::Range(0, DX_CONVERTER_COUNT));

uint32_t convert_one(int index, uint16_t p) {
    uint8_t src[2], dst[4] = {};
    std::memcpy(src, &p, 2);
    dx_converters[index].convert(src, dst, 2, 4, 1);
    uint32_t out;
    std::memcpy(&out, dst, 4);
    return out;
}

TEST(Converters, WhiteBecomesGreen254OnXrgb) {
    EXPECT_EQ(convert_one(0, 0xFFFF), 0x00FFFEFFu);
    EXPECT_EQ(convert_one(1, 0xFFFF), 0x00FFFEFFu);
    EXPECT_EQ(convert_one(0, 0xF800), 0x00FF0000u);
    EXPECT_EQ(convert_one(0, 0x001F), 0x000000FFu);
}

TEST(Converters, AlphaLayoutsAlwaysWriteOpaqueAlpha) {
    for (int row : {2, 3})
        for (uint32_t p = 0; p < 65536; p++)
            ASSERT_EQ(convert_one(row, static_cast<uint16_t>(p)) & 0xFF, 0xFFu) << row << " " << p;
    for (uint32_t p = 0; p < 65536; p++)
        ASSERT_EQ(convert_one(10, static_cast<uint16_t>(p)) >> 24, 0xFFu) << p;
    EXPECT_EQ(convert_one(2, 0), 0x000000FFu);
    EXPECT_EQ(convert_one(3, 0xFFFF), 0xFFFEFFFFu);
}

// A canvas's pixels are the bytes red, green, blue, alpha in memory, whatever the byte order.
TEST(Converters, CanvasRowWritesRedGreenBlueOpaqueBytes) {
    struct Case {
        uint16_t pixel;
        uint8_t bytes[4];
    };
    const Case cases[] = {{0xF800, {0xFF, 0, 0, 0xFF}},
                          {0x07E0, {0, 0xFE, 0, 0xFF}},
                          {0x001F, {0, 0, 0xFF, 0xFF}},
                          {0x0000, {0, 0, 0, 0xFF}},
                          {0xFFFF, {0xFF, 0xFE, 0xFF, 0xFF}}};
    for (const Case &c : cases) {
        uint8_t src[2], dst[4] = {};
        std::memcpy(src, &c.pixel, 2);
        dx_converters[10].convert(src, dst, 2, 4, 1);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(dst[i], c.bytes[i]) << std::hex << c.pixel << " " << i;
    }
}

} // namespace
