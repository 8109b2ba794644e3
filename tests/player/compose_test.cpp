// Composition: golden frames for fixed states, compared exactly, and checks against what the
// pictures say should be where.
#include "player/player.h"
#include "tests/player/png_frame.h"
#include "tests/player/stand_ins.h"
#include "tests/player/test_pictures.h"
#include "video/video.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Size in pixels of the frame and of the background picture, which share the same row length.
constexpr int W = 350, H = 250;

// Takes fractions as well, for a dial that stands between two segments.
float segments(double k) {
    return static_cast<float>(k * SEGMENT_ANGLE);
}

// Draws into memory of its own: `frame` takes the place of the video buffer, and tests read the
// 16-bit pixels back through at().
class Compose : public testing::Test {
  protected:
    // video.v_buffers[0] points into this vector, so it must keep its size while a test runs;
    // compose() only refills it.
    std::vector<uint16_t> frame = std::vector<uint16_t>(W * H);

    void SetUp() override {
        reset_stand_ins();
        make_test_pictures();
        draw_forget(); // new pictures, perhaps where earlier ones were
        video.width = W;
        video.height = H;
        video.bpp = 16;
        // The pitch is in bytes, 700 for a row of 350 pixels of 16 bits.
        video.pitch = 2 * W;
        video.buffer_size = W * H * 2;
        video.v_buffers[0] = reinterpret_cast<uint8_t *>(frame.data());
        setup_raster(); // what the frame loop does before its first pass
    }
    // The fixture and its frame are destroyed after each test, so the pointer must not outlive
    // them.
    void TearDown() override { video.v_buffers[0] = nullptr; }

    // One pass's drawing with the clock `elapsed` milliseconds after the music started.
    void compose(float angle, uint32_t elapsed) {
        // Any start time will do, since only the distance to test_clock matters; PausedClockHolds
        // relies on this same value.
        player.start_time = 123456;
        test_clock = player.start_time + elapsed;
        // A pixel that none of the three steps draws keeps this filler instead of a correct value
        // from the pass before. The background comes first because the dial lets it show through.
        std::fill(frame.begin(), frame.end(), 0xDEAD);
        draw_background();
        draw_dial(angle);
        draw_panel();
    }
    uint16_t at(int x, int y) const { return frame[y * W + x]; }
    // What the background alone would show at (x, y): its palette index turned into a 16-bit
    // colour.
    uint16_t bg(int x, int y) const { return bg_colors[bg_pic[y * W + x]]; }
};

// `name` is also the file name of the golden picture without its extension.
struct GoldenCase {
    const char *name;
    float angle;
    int32_t current, hidden, greets_on, greets_page;
    uint32_t elapsed;
};

// The clock cases sit on both sides of a change: 59999 ms shows 0:59 and 60000 ms shows 1:00,
// while 600000 ms shows 10:00 and needs one more digit. An angle of -1.3 segments leaves the dial
// between two songs.
const GoldenCase golden_cases[] = {
    {"dial_0", 0.0f, 0, 0, 0, 0, 0},
    {"dial_half_pi", static_cast<float>(3.141592653589793 / 2), 3, 0, 0, 0, 83456},
    {"dial_minus_5_segments", segments(-5), 5, 0, 0, 0, 7000},
    {"clock_59999", segments(-1.3), 1, 0, 0, 0, 59999},
    {"clock_60000", segments(-1.3), 1, 0, 0, 0, 60000},
    {"clock_600000", segments(-1.3), 1, 0, 0, 0, 600000},
    {"greets_page_2", segments(-8.5), 8, 0, 1, 2, 12345},
    {"hidden_1_with_clock", segments(-11), 11, 1, 0, 0, 754321},
};

TEST_F(Compose, GoldenFrames) {
    // Being set is enough, whatever the value. The pictures are then rewritten and nothing is
    // compared, so such a run passes as long as the files can be written.
    const bool update = std::getenv("KORVATH_UPDATE_GOLDEN") != nullptr;
    for (const GoldenCase &c : golden_cases) {
        player.current = c.current;
        player.hidden = c.hidden;
        player.greets_on = c.greets_on;
        player.greets_page = c.greets_page;
        compose(c.angle, c.elapsed);
        std::string path = std::string(GOLDEN_DIR) + "/" + c.name + ".png";
        if (update) {
            ASSERT_TRUE(write_frame_png(path, frame.data(), W, H)) << path;
            continue;
        }
        std::vector<uint16_t> golden;
        int gw = 0, gh = 0;
        ASSERT_TRUE(read_frame_png(path, golden, gw, gh))
            << path << " is missing; KORVATH_UPDATE_GOLDEN=1 writes it";
        ASSERT_EQ(gw, W);
        ASSERT_EQ(gh, H);
        int differ = 0, first = -1;
        // The counter is touched only for pixels that differ, so `differ` ends as their total and
        // `first` keeps the index of the first one.
        for (int i = 0; i < W * H; i++)
            if (frame[i] != golden[i] && differ++ == 0) first = i;
        if (differ) {
            // Goes to the working directory, not next to the golden picture. The failure is not
            // fatal, so the remaining cases still run.
            std::string actual = std::string(c.name) + ".actual.png";
            write_frame_png(actual, frame.data(), W, H);
            ADD_FAILURE() << c.name << ": " << differ << " pixels differ, the first at ("
                          << first % W << ", " << first / W << "); this frame is in " << actual;
        }
    }
}

// While the music is held the clock shows the time it was held at, however late the frame.
TEST_F(Compose, PausedClockHolds) {
    compose(segments(-2), 61500);
    std::vector<uint16_t> running = frame;
    player.paused = 1;
    // A clock reading, not a duration: the start time used by compose() plus 61500 ms, which shows
    // as 1:01.
    player.paused_at = 123456 + 61500;
    for (uint32_t later : {61500u, 62000u, 3600000u}) {
        compose(segments(-2), later);
        EXPECT_TRUE(frame == running) << later;
    }
    player.paused = 0;
    // Once released, the same clock reading shows 1:02. This proves that the equal frames above
    // came from the pause and not from a clock that is never drawn.
    compose(segments(-2), 62000);
    EXPECT_FALSE(frame == running);
}

TEST_F(Compose, DialAtAngleZeroIsTheAxisAlignedSquare) {
    compose(0.0f, 0);
    // The square runs from (-88, 52) to (168, 308); texel (u, v) = 255/256 of the distance
    // from its top-left corner; texel 0 shows the background.
    for (int y = 0; y < H; y++)
        for (int x = 0; x < 178; x++) {
            uint16_t want = bg(x, y);
            if (y >= 52 && x < 168) {
                // Integer division rounds down: column 0 is 88 pixels in, 88 * 255 / 256 = 87. The
                // last column, 167, gives 254, so texel 255 is not reached.
                int u = (x + 88) * 255 / 256, v = (y - 52) * 255 / 256;
                uint8_t t = dial_pic[v * 256 + u];
                if (t) want = dial_colors[t];
            }
            ASSERT_EQ(at(x, y), want) << x << "," << y;
        }
}

TEST_F(Compose, TheSegmentOfSongKStandsUpAtMinusKSegments) {
    for (int k = 0; k < 13; k++) {
        compose(segments(-k), 0);
        // The point lies 110 pixels above the centre (40, 180), within the ring. Turning by -k
        // segments brings segment k there.
        EXPECT_EQ(at(40, 180 - 110), dial_colors[dial_segment_index(k)]) << k;
    }
    // A quarter turn clockwise: the dial's own top points right, segment 0 there.
    compose(static_cast<float>(3.141592653589793 / 2), 0);
    EXPECT_EQ(at(40 + 110, 180), dial_colors[dial_segment_index(0)]);
    // A quarter turn is 3.25 segments, so the top now shows position 13 - 3.25 = 9.75, which lies
    // in segment 10.
    EXPECT_EQ(at(40, 180 - 110), dial_colors[dial_segment_index(10)]);
}

// The panel picture through song_colors, or the clock's glyphs where it covers the picture.
void expect_panel(const Compose &, const std::vector<uint16_t> &frame, const uint8_t *pic,
                  int clock_left) {
    for (int y = 0; y < 230; y++)
        for (int x = 0; x < 160; x++) {
            int fx = 178 + x, fy = 10 + y;
            // The clock's box covers rows 19 to 27 and columns from clock_left to 330. All of it
            // is skipped, as the glyphs are checked elsewhere; a clock_left of 331 makes the box
            // empty, so the whole picture is compared.
            bool clock = fy >= 19 && fy < 28 && fx >= clock_left && fx < 331;
            if (clock) continue;
            ASSERT_EQ(frame[fy * W + fx], song_colors[pic[y * 160 + x]]) << fx << "," << fy;
        }
}

TEST_F(Compose, ClockTextIsRightAlignedAndGrowsLeftwards) {
    struct Case {
        uint32_t elapsed;
        const char *text;
    };
    // The last value is the largest a 32-bit count can hold: 4294967 whole seconds, or 71582
    // minutes and 47 seconds. Minutes are not split into hours.
    const Case cases[] = {
        {0, "0:00"},       {59999, "0:59"},     {60000, "1:00"},          {599999, "9:59"},
        {600000, "10:00"}, {6000000, "100:00"}, {4294967295u, "71582:47"}};
    for (const Case &c : cases) {
        compose(0.0f, c.elapsed);
        int n = static_cast<int>(std::strlen(c.text));
        // Digits are 6 pixels wide and the colon 3, so n characters take 6n - 3 pixels and must
        // end at column 331. For "0:00" that is 21 pixels, starting at 310.
        int pen = 334 - 6 * n;
        expect_panel(*this, frame, songs[0].pic, pen);
        for (const char *s = c.text; *s; s++) {
            // The font picture is 63 pixels wide: ten digits of 6 pixels, then the colon at 60
            // with 3.
            int x0 = *s == ':' ? 60 : 6 * (*s - '0'), w = *s == ':' ? 3 : 6;
            for (int r = 0; r < 9; r++)
                for (int x = 0; x < w; x++)
                    ASSERT_EQ(at(pen + x, 19 + r), song_colors[font_pic[r * 63 + x0 + x]])
                        << c.text << " glyph " << *s << " row " << r;
            pen += w;
        }
        // Checks the sum above: after the last glyph the pen stands at the fixed right edge,
        // however long the text.
        EXPECT_EQ(pen, 331) << c.text;
    }
}

TEST_F(Compose, GreetingsHideTheClockAndHiddenTracksShowTheirPicture) {
    player.current = 4;
    player.greets_on = 1;
    for (int page = 0; page < 5; page++) {
        player.greets_page = page;
        // Runs through 0, 1 and 2, so the greetings must win over a hidden track's picture too.
        player.hidden = page % 3;
        compose(0.0f, 61000);
        expect_panel(*this, frame, greets_pic[page], 331); // the whole picture, no clock
    }
    player.greets_on = 0;
    for (int hidden = 0; hidden < 3; hidden++) {
        player.hidden = hidden;
        compose(0.0f, 61000);
        // Hidden tracks count from 1 and their pictures from 0; with 0 the picture of the current
        // song is shown.
        const uint8_t *pic = hidden ? hidden_pic[hidden - 1] : songs[4].pic;
        expect_panel(*this, frame, pic, 334 - 6 * 4);
        // The top right pixel of the clock: row 0 of the font, last column of the digit 1, whose
        // glyph starts at 6.
        EXPECT_EQ(at(330, 19), song_colors[font_pic[0 * 63 + 6 + 5]]); // "1:01" ends in a 1
    }
}

} // namespace
