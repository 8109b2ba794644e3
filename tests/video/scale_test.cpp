// The frame's place in outputs of many sizes, and clicks mapped back into frame pixels.
#include "system/system.h"
#include "video/scale.h"
#include "video/video.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

// Checks the arithmetic that places a 350 by 250 frame in an output and takes clicks back out of
// it. The rectangle from v_fitrect is the shared input: v_scale100 reads its scale, v_mapclick
// inverts it and v_borders fills in what it leaves free. The zoom tests instead go through the
// globals s_cmdline and video, which they set for each purpose and put back at the end.
constexpr int32_t W = 350, H = 250;

// The fitting scale is the smaller of out_w / 350 and out_h / 250, and a whole scale replaces it
// when little is lost. For 1920x1080 the fit is 4.32 and 4 is taken, 93% of it; for 800x600 the
// fit is 2.29 and 2 would be only 88%, so the fraction stays. Odd leftovers round down: 1024x768
// gives a height of 731, and (768 - 731) / 2 puts y at 18.
TEST(FitRect, LargestScaleThatFitsCentredWholeWhenCloseEnough) {
    struct Case {
        int32_t out_w, out_h;
        VideoRect want;
        int32_t scale100;
    };
    const Case cases[] = {
        {1280, 720, {136, 0, 1008, 720}, 288},    // 16:9: 2.88, a whole 2 would fill 69%
        {1024, 768, {0, 18, 1024, 731}, 293},     // 4:3: the width decides
        {1920, 1080, {260, 40, 1400, 1000}, 400}, // 4 fills 93% of the height: whole
        {3840, 2160, {520, 80, 2800, 2000}, 800},
        {1100, 780, {25, 15, 1050, 750}, 300}, // 3.12 fitting, 3 taken
        {800, 600, {0, 14, 800, 571}, 229},
        {700, 500, {0, 0, 700, 500}, 200},
        {1050, 750, {0, 0, 1050, 750}, 300},
        {350, 250, {0, 0, 350, 250}, 100},
        {349, 250, {0, 0, 349, 249}, 100}, // smaller than the frame: shrunk
        {200, 100, {30, 0, 140, 100}, 40},
        {1, 1, {0, 0, 1, 1}, 0},
        {1000, 1, {499, 0, 1, 1}, 0},
        {0, 0, {0, 0, 0, 0}, 0},
        {0, 250, {0, 0, 0, 0}, 0},
        {350, -1, {0, 0, 0, 0}, 0},
        {-700, -500, {0, 0, 0, 0}, 0},
    };
    for (const Case &c : cases) {
        VideoRect r = v_fitrect(c.out_w, c.out_h, W, H);
        EXPECT_EQ(r.x, c.want.x) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.y, c.want.y) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.w, c.want.w) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.h, c.want.h) << c.out_w << "x" << c.out_h;
        // The scale is rounded to the nearest hundredth: 1024 / 350 is 2.926, so 293, and 349 /
        // 350 still reads as 100.
        EXPECT_EQ(v_scale100(r, W), c.scale100) << c.out_w << "x" << c.out_h;
    }
}

TEST(FitRect, DegenerateFramesGiveNothing) {
    for (auto [fw, fh] : {std::pair{0, 250}, {350, 0}, {-350, 250}}) {
        VideoRect r = v_fitrect(1280, 720, fw, fh);
        EXPECT_EQ(r.w, 0);
        EXPECT_EQ(r.h, 0);
    }
}

// The rectangle's right and bottom edges are exclusive: at 1280x720 it spans x 136 to 1143, so
// 1144 is border. Inside it the result rounds down: x 251 gives 115 * 350 / 1008 = 39.9, column
// 39, and x 252 gives 40.3, column 40.
TEST(MapClick, EdgesOfTheFrameAndTheBorderAround) {
    struct Case {
        int32_t out_w, out_h, x, y;
        bool inside;
        int32_t fx, fy;
    };
    const Case cases[] = {
        {1280, 720, 136, 0, true, 0, 0},
        {1280, 720, 1143, 719, true, 349, 249},
        {1280, 720, 135, 300, false, 0, 0},  // left border
        {1280, 720, 1144, 300, false, 0, 0}, // right border
        {1280, 720, 0, 0, false, 0, 0},
        {1280, 720, 251, 518, true, 39, 179},
        {1280, 720, 252, 519, true, 40, 180}, // the dial's centre
        {1024, 768, 500, 17, false, 0, 0},    // top border
        {1024, 768, 500, 18, true, 170, 0},
        {1024, 768, 500, 748, true, 170, 249},
        {1024, 768, 500, 749, false, 0, 0}, // bottom border
        {1920, 1080, 260 + 4 * 40 + 3, 40 + 4 * 180, true, 40, 180},
        {350, 250, 40, 180, true, 40, 180},
        {350, 250, 349, 249, true, 349, 249},
        {350, 250, 350, 100, false, 0, 0},
        {350, 250, -1, 100, false, 0, 0},
        {700, 500, 81, 361, true, 40, 180},
        {0, 0, 0, 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        VideoRect r = v_fitrect(c.out_w, c.out_h, W, H);
        // No frame pixel is -7, so a write on a miss would show.
        int32_t fx = -7, fy = -7;
        bool inside = v_mapclick(r, W, H, c.x, c.y, &fx, &fy);
        EXPECT_EQ(inside, c.inside) << c.out_w << "x" << c.out_h << " at " << c.x << "," << c.y;
        if (!c.inside) {
            EXPECT_EQ(fx, -7); // nothing written
            continue;
        }
        EXPECT_EQ(fx, c.fx) << c.out_w << "x" << c.out_h << " at " << c.x << "," << c.y;
        EXPECT_EQ(fy, c.fy) << c.out_w << "x" << c.out_h << " at " << c.x << "," << c.y;
    }
}

// The centre of every frame pixel's scaled square maps back to that pixel, at every size tried.
TEST(MapClick, EveryFramePixelRoundTrips) {
    const std::pair<int32_t, int32_t> outputs[] = {{1280, 720}, {1024, 768}, {1920, 1080},
                                                   {700, 500},  {350, 250},  {800, 600},
                                                   {1366, 768}, {2560, 1440}};
    // These outputs are no smaller than the frame. In a shrunk one several frame pixels share a
    // screen pixel and could not each come back.
    for (auto [ow, oh] : outputs) {
        VideoRect r = v_fitrect(ow, oh, W, H);
        for (int32_t f = 0; f < W; f++) {
            // The centre of column f lies (2f + 1) / 2 columns in. For f = 40 at 1280x720 that is
            // 81 * 1008 / 700 = 116, so x is 252, which maps back to 40.
            int32_t x = r.x + int32_t((int64_t{2 * f + 1} * r.w) / (2 * W)), fx, fy;
            ASSERT_TRUE(v_mapclick(r, W, H, x, r.y, &fx, &fy));
            ASSERT_EQ(fx, f) << ow << "x" << oh;
        }
        for (int32_t f = 0; f < H; f++) {
            int32_t y = r.y + int32_t((int64_t{2 * f + 1} * r.h) / (2 * H)), fx, fy;
            ASSERT_TRUE(v_mapclick(r, W, H, r.x, y, &fx, &fy));
            ASSERT_EQ(fy, f) << ow << "x" << oh;
        }
    }
}

// The borders and the frame tile the output exactly.
TEST(Borders, CoverWhatTheFrameLeavesOnce) {
    const std::pair<int32_t, int32_t> outputs[] = {{1280, 720}, {1024, 768}, {1920, 1080},
                                                   {700, 500},  {350, 250},  {1100, 780},
                                                   {200, 100},  {1, 1}};
    // Matched to outputs by index: two where the frame touches one pair of edges, four where it
    // touches none, zero where it fills the output.
    const int32_t counts[] = {2, 2, 4, 0, 0, 4, 2, 0};
    for (size_t i = 0; i < std::size(outputs); i++) {
        const int32_t ow = outputs[i].first, oh = outputs[i].second; // a lambda uses them
        VideoRect r = v_fitrect(ow, oh, W, H), borders[4];
        int32_t n = v_borders(ow, oh, r, borders);
        EXPECT_EQ(n, counts[i]) << ow << "x" << oh;
        // One counter per output pixel: a gap leaves 0 and an overlap gives 2, so both fail the
        // test for exactly 1.
        std::vector<int> covered(size_t(ow) * size_t(oh), 0);
        auto paint = [&](const VideoRect &b) {
            for (int32_t y = b.y; y < b.y + b.h; y++)
                for (int32_t x = b.x; x < b.x + b.w; x++) covered[size_t(y) * ow + x]++;
        };
        paint(r);
        for (int32_t k = 0; k < n; k++) paint(borders[k]);
        for (size_t p = 0; p < covered.size(); p++)
            ASSERT_EQ(covered[p], 1) << ow << "x" << oh << " pixel " << p;
    }
}

// The number may follow directly, after an equals sign or after spaces. It is held to 1 to 8, and
// a missing or unreadable number gives 1.
TEST(ZoomOption, NumberAfterTheWord) {
    struct Case {
        const char *cmdline;
        int32_t zoom;
    };
    const Case cases[] = {
        {"", 1},          {"-zoom 3", 3},      {"-v /zoom 2 -fullscreen", 2},
        {"-zoom=4", 4},   {"-zoom5", 5},       {"-zoom   8", 8},
        {"-zoom 9", 8},   {"-zoom 123456", 8}, {"-zoom 0", 1},
        {"-zoom", 1},     {"-zoom x2", 1},     {"zoom 3", 1}, // not an option without its lead
        {"-windowed", 1},
    };
    char *saved = s_cmdline;
    for (const Case &c : cases) {
        // s_cmdline points into this string, which therefore has to outlive the call; the copy
        // also gives the writable characters a char pointer needs.
        std::string text = c.cmdline;
        s_cmdline = text.data();
        EXPECT_EQ(v_zoomoption(), c.zoom) << c.cmdline;
    }
    // Covers a null command line, and drops the pointer into the last case's string, which is gone
    // by now.
    s_cmdline = nullptr;
    EXPECT_EQ(v_zoomoption(), 1);
    s_cmdline = saved;
}

// The asked zoom steps down until both sides fit: 5 in 1920x1080 needs 1250 rows, while 4 needs
// 1400x1000 and is taken. A side that fits exactly counts, so 700 wide allows 2 and 699 does not.
// The result stops at 1 even where the frame itself is too large, as in 100x100.
TEST(ZoomOption, MadeSmallerUntilTheWindowFits) {
    struct Case {
        const char *cmdline;
        int32_t avail_w, avail_h, zoom;
    };
    const Case cases[] = {
        {"-zoom 4", 1920, 1080, 4}, {"-zoom 5", 1920, 1080, 4}, {"-zoom 8", 3840, 2160, 8},
        {"-zoom 3", 1024, 768, 2},  {"-zoom 2", 700, 500, 2},   {"-zoom 2", 699, 500, 1},
        {"-zoom 3", 100, 100, 1},   {"", 3840, 2160, 1},
    };
    char *saved = s_cmdline;
    // v_windowzoom is given only the available space and takes the frame's size from video, so the
    // size is set here and restored for later tests.
    const int32_t w = video.width, h = video.height;
    video.width = W;
    video.height = H;
    for (const Case &c : cases) {
        std::string text = c.cmdline;
        s_cmdline = text.data();
        EXPECT_EQ(v_windowzoom(c.avail_w, c.avail_h), c.zoom)
            << c.cmdline << " in " << c.avail_w << "x" << c.avail_h;
    }
    video.width = w;
    video.height = h;
    s_cmdline = saved;
}

} // namespace
