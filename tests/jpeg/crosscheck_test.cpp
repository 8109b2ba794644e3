// Our decoder against libjpeg-turbo (float IDCT, no fancy upsampling) on files its encoder made:
// every sample within 2 and a PSNR of at least 50 dB.
#include "picture/jpeg/jpeg.h"
#include "picture/picture.h"
#include "tests/jpeg/jpeg_support.h"
#include "tests/support/panic_throw.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    int channels, hs, vs; // sampling of luma for colour files
    int w, h, quality;
};

std::vector<Case> cases() {
    std::vector<Case> list;
    const int sizes[][2] = {{23, 19}, {160, 230}, {350, 250}};
    const int samplings[][3] = {{1, 1, 1}, {3, 2, 1}, {3, 2, 2}};
    for (auto &s : samplings)
        for (auto &z : sizes)
            for (int q : {50, 75, 95}) list.push_back({s[0], s[1], s[2], z[0], z[1], q});
    return list;
}

std::string describe(const Case &c) {
    return (c.channels == 1 ? std::string("grey")
                            : std::to_string(c.hs) + "x" + std::to_string(c.vs)) +
           " " + std::to_string(c.w) + "x" + std::to_string(c.h) + " q" + std::to_string(c.quality);
}

void expect_close(const Bytes &ours, const Bytes &theirs, const std::string &what) {
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    EXPECT_LE(max_difference(ours, theirs), 2) << what;
    EXPECT_GE(psnr(ours, theirs), 50.0) << what;
}

} // namespace

TEST(JpegCrossCheck, SamplesAndChannelsMatchLibjpeg) {
    for (const Case &c : cases()) {
        fresh_heap();
        std::string what = describe(c);
        Bytes file = encode_jpeg(test_picture(c.w, c.h, c.channels, c.quality), c.w, c.h,
                                 c.channels, c.quality, c.hs, c.vs);
        auto size = static_cast<int32_t>(file.size());
        size_t pixels = static_cast<size_t>(c.w) * c.h;

        // Grey output: the samples of a grey file, the luma of a colour one.
        uint8_t *grey = nullptr;
        ASSERT_EQ(jpeg::decode(file.data(), size, "x.jpg", &grey, 1, 0), 1) << what;
        ASSERT_EQ(l_picwidth, c.w);
        ASSERT_EQ(l_picheight, c.h);
        expect_close(Bytes(grey, grey + pixels), libjpeg_decode(file, 1), what + " grey");

        if (c.channels == 3) {
            uint8_t *rgb = nullptr;
            jpeg::decode_channels(file.data(), size, "x.jpg", &rgb, 0);
            expect_close(Bytes(rgb, rgb + pixels * 3), libjpeg_decode(file, 3), what + " rgb");
        }
    }
}
