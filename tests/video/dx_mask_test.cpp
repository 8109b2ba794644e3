// Channel-mask decoding and the choice of converter row.
#include "tests/support/panic_throw.h"
#include "video/convert.h"

#include <gtest/gtest.h>

namespace {

// A mask decodes to the length of its run of one bits and the number of zero bits below it: 0x07E0
// has five zeros, then six ones, so bits 6 and shift 5. An empty mask gives 0 for both.
TEST(DxDecodeMask, GivesTheRunOfOneBits) {
    struct Case {
        uint32_t mask, bits, shift;
    };
    const Case cases[] = {
        {0, 0, 0},           {0xF800, 5, 11},     {0x07E0, 6, 5},      {0x001F, 5, 0},
        {0x7C00, 5, 10},     {0x00FF0000, 8, 16}, {0xFF000000, 8, 24}, {0x80000000, 1, 31},
        {0xFFFFFFFF, 32, 0}, {0x00000001, 1, 0},
    };
    for (const Case &c : cases) {
        // 99 matches no expected value, so an output left unwritten fails the case, the zero mask
        // included.
        uint32_t bits = 99, shift = 99;
        dx_decodemask(c.mask, &bits, &shift);
        EXPECT_EQ(bits, c.bits) << std::hex << c.mask;
        EXPECT_EQ(shift, c.shift) << std::hex << c.mask;
    }
}

// The number in the message is the mask shifted down past its lowest run, not the mask itself:
// 0xF0F0 loses four zeros and four ones, which leaves 0xF0.
TEST(DxDecodeMask, SplitMasksAreFatalShowingTheBitsAboveTheRun) {
    struct Case {
        uint32_t mask;
        const char *message;
    };
    const Case cases[] = {
        {0x0000F0F0, "dx_decodemask: invalid mask (000000f0)"},
        {0x80000001, "dx_decodemask: invalid mask (40000000)"},
        {0xFF00FF00, "dx_decodemask: invalid mask (0000ff00)"},
        {0x00000005, "dx_decodemask: invalid mask (00000002)"},
    };
    for (const Case &c : cases) {
        uint32_t bits, shift;
        EXPECT_EQ(panic_text([&] { dx_decodemask(c.mask, &bits, &shift); }), c.message);
    }
}

// Sets the screen to the given layout on a 16-bit 5-6-5 frame buffer and picks.
int pick(uint32_t bpp, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    video.bpp = 16;
    video.buffer_format = v_format16;
    // Starts from an empty format, so the bit counts and shifts stay zero and only the depth and
    // masks describe the screen.
    video.screen_format = PixelFormat{};
    video.screen_format.bpp = bpp;
    video.screen_format.red_mask = red;
    video.screen_format.green_mask = green;
    video.screen_format.blue_mask = blue;
    video.screen_format.alpha_mask = alpha;
    video.convert = nullptr;
    bool found = dx_pickconverter();
    // converter_row is not reset beforehand, so a failed pick has to write -1 itself.
    EXPECT_EQ(found, video.converter_row >= 0);
    EXPECT_EQ(video.convert, found ? dx_converters[video.converter_row].convert : nullptr);
    return video.converter_row;
}

TEST(DxPickConverter, FindsTheRowOfEachScreenLayout) {
    // Each row's own layout must lead back to its own index, so two rows with equal layouts would
    // fail here.
    for (int i = 0; i < DX_CONVERTER_COUNT; i++) {
        const ConverterRow &r = dx_converters[i];
        EXPECT_EQ(pick(r.dst_bpp, r.dst_red, r.dst_green, r.dst_blue, r.dst_alpha), i);
    }
    EXPECT_EQ(pick(16, 0xF800, 0x07E0, 0x001F, 0), 6);             // 5-6-5 desktop: copy
    EXPECT_EQ(pick(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0), 0); // XRGB desktop
}

TEST(DxPickConverter, LayoutsOutsideTheTableLeaveNoConverter) {
    EXPECT_EQ(pick(8, 0, 0, 0, 0), -1);                                      // palette display
    // The same colour masks as the XRGB desktop, which finds row 0: the alpha mask alone rules
    // this one out.
    EXPECT_EQ(pick(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000), -1); // ARGB
    EXPECT_EQ(pick(24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF), -1);
    EXPECT_EQ(pick(16, 0x0F00, 0x00F0, 0x000F, 0xF000), -1); // 4-4-4-4
}

// Even a screen format identical to the frame buffer's finds no row here.
TEST(DxPickConverter, A32BitFrameBufferNeverMatches) {
    video.bpp = 32;
    video.buffer_format = v_format32;
    video.screen_format = v_format32;
    EXPECT_FALSE(dx_pickconverter());
    EXPECT_EQ(video.convert, nullptr);
    EXPECT_EQ(video.converter_row, -1);
}

TEST(PixelFormats, FrameBufferLayouts) {
    EXPECT_EQ(v_format16.bpp, 16u);
    // Together the three masks cover all 16 bits.
    EXPECT_EQ(v_format16.red_mask | v_format16.green_mask | v_format16.blue_mask, 0xFFFFu);
    EXPECT_EQ(v_format16.red_shift, 11);
    EXPECT_EQ(v_format16.green_bits, 6);
    EXPECT_EQ(v_format32.bpp, 32u);
    EXPECT_EQ(v_format32.red_mask, 0x00FF0000u);
    EXPECT_EQ(v_format32.red_shift, 16);
    EXPECT_EQ(v_format32.alpha_mask, 0u);
}

} // namespace
