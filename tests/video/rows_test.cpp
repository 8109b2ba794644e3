// Changed rows: the runs a presentation path sends, and when it sends the whole frame.
#include "video/rows.h"
#include "video/video.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives v_changedrows with a small frame and checks which runs of rows it reports and whether it
// flags the frame as whole. The function remembers rows between calls, so the order of calls
// matters: the fixture makes it forget before and after each test, touch alters one row, and
// changed turns the runs into pairs of first row and height. The first call after forgetting
// reports the whole frame, so a test of later behaviour spends that call first.
constexpr int32_t W = 4, H = 40;

// A frame of H rows of W 16-bit pixels, for v_changedrows.
struct Frames : ::testing::Test {
    std::vector<uint8_t> frame = std::vector<uint8_t>(size_t(W * 2 * H), 0);
    void SetUp() override {
        video.width = W;
        video.height = H;
        video.pitch = W * 2;
        v_forgetrows();
    }
    void TearDown() override { v_forgetrows(); }
    // Adding one changes the byte whatever it held, so a row touched in several cases differs each
    // time.
    void touch(int32_t y) { frame[size_t(y * W * 2 + 3)]++; }
    std::vector<std::pair<int32_t, int32_t>> changed(bool whole = false, bool *full = nullptr) {
        VideoRun runs[V_MAX_RUNS];
        bool f = false;
        int32_t n = v_changedrows(frame.data(), whole, runs, &f);
        if (full) *full = f;
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t i = 0; i < n; i++) out.emplace_back(runs[i].y, runs[i].h);
        return out;
    }
};

using Runs = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(Frames, GivesTheRunsOfChangedRows) {
    struct Case {
        std::vector<int32_t> rows; // rows changed since the frame before
        Runs runs;
    };
    std::vector<int32_t> every_other; // 20 runs of one row: the 16th reaches to row 38
    for (int32_t y = 0; y < H; y += 2) every_other.push_back(y);
    const Case cases[] = {
        {{}, {}},
        {{5}, {{5, 1}}},
        {{0, 1, 2}, {{0, 3}}},
        {{H - 1}, {{H - 1, 1}}},
        {{3, 7, 8, 20}, {{3, 1}, {7, 2}, {20, 1}}},
        {every_other,
         {{0, 1},
          {2, 1},
          {4, 1},
          {6, 1},
          {8, 1},
          {10, 1},
          {12, 1},
          {14, 1},
          {16, 1},
          {18, 1},
          {20, 1},
          {22, 1},
          {24, 1},
          {26, 1},
          {28, 1},
          {30, 9}}},
    };
    bool full = false;
    EXPECT_EQ(changed(false, &full), (Runs{{0, H}})) << "the first frame goes whole";
    EXPECT_TRUE(full);
    // Each case builds on the frame left by the one before. The twelve calls made here must stay
    // fewer than V_FULL_EVERY, or a periodic whole frame would turn up among them.
    for (const Case &c : cases) {
        for (int32_t y : c.rows) touch(y);
        EXPECT_EQ(changed(false, &full), c.runs) << c.rows.size() << " rows changed";
        EXPECT_FALSE(full);
        EXPECT_EQ(changed(), Runs{}) << "the same frame again sends nothing";
    }
}

TEST_F(Frames, SendsTheWholeFrameWhenAskedAfterForgettingAndEverySecond) {
    changed();
    bool full = false;
    EXPECT_EQ(changed(true, &full), (Runs{{0, H}}));
    EXPECT_TRUE(full);
    v_forgetrows();
    EXPECT_EQ(changed(false, &full), (Runs{{0, H}}));
    EXPECT_TRUE(full);
    // The count restarts at the whole frame just sent: V_FULL_EVERY - 1 empty answers, then a
    // whole one.
    for (int32_t i = 1; i < V_FULL_EVERY; i++) {
        EXPECT_EQ(changed(false, &full), Runs{}) << "call " << i;
        EXPECT_FALSE(full);
    }
    EXPECT_EQ(changed(false, &full), (Runs{{0, H}})) << "call " << V_FULL_EVERY;
    EXPECT_TRUE(full);
}

TEST_F(Frames, ASizeChangeSendsTheWholeFrame) {
    changed();
    // The bytes and the pitch stay as they were, so only the new height can cause the whole frame.
    video.height = H / 2;
    bool full = false;
    EXPECT_EQ(changed(false, &full), (Runs{{0, H / 2}}));
    EXPECT_TRUE(full);
}

} // namespace
