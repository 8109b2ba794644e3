// Row mapping: changed rows and the whole frame land on the same output rows, whatever rounding
// the blitter that stretches each piece uses.
#include "video/rowmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A nearest-neighbour stretch that samples each output row's centre: output row i of a piece
// shows source row y + floor((i + 1/2) * h / oh). Not the mapping of rowmap.h, on purpose.
void stretch(const std::vector<int32_t> &frame, const VideoPiece &p, std::vector<int32_t> &out) {
    for (int32_t i = 0; i < p.oh; i++)
        out[size_t(p.oy + i)] = frame[size_t(p.y + (2 * i + 1) * p.h / (2 * p.oh))];
}

// Frame rows [y, end) presented onto `out` piece by piece.
void present(const std::vector<int32_t> &frame, int32_t y, int32_t end, int32_t out_h,
             std::vector<int32_t> &out) {
    const int32_t height = int32_t(frame.size());
    VideoPiece p;
    int32_t last_end = -1;
    while (v_nextpiece(&y, end, height, out_h, &p)) {
        ASSERT_TRUE(p.h == p.oh || p.h == 1) << "piece at row " << p.y;
        ASSERT_GE(p.oy, last_end < 0 ? 0 : last_end) << "pieces overlap at row " << p.y;
        last_end = p.oy + p.oh;
        stretch(frame, p, out);
    }
}

std::vector<int32_t> frame_of(int32_t height, int32_t base) {
    std::vector<int32_t> frame(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; y++) frame[size_t(y)] = base + y;
    return frame;
}

TEST(RowMap, OutputRowsAndFrameRowsAgree) {
    for (int32_t height : {1, 7, 40, 480})
        for (int32_t out_h : {1, 5, 40, 59, 60, 61, 120, 720, 1080}) {
            EXPECT_EQ(v_outrow(0, height, out_h), 0);
            EXPECT_EQ(v_outrow(height, height, out_h), out_h);
            for (int32_t oy = 0; oy < out_h; oy++) {
                const int32_t y = v_framerow(oy, height, out_h);
                ASSERT_LE(v_outrow(y, height, out_h), oy) << height << " to " << out_h;
                ASSERT_GT(v_outrow(y + 1, height, out_h), oy) << height << " to " << out_h;
            }
        }
}

// The blitter's own rounding differs from the mapping at 1.5x: stretching a run of rows in one
// go would place rows where the whole frame does not.
TEST(RowMap, TheModelBlitterRoundsOtherwise) {
    const std::vector<int32_t> frame = frame_of(40, 0);
    std::vector<int32_t> out(60, -1);
    stretch(frame, VideoPiece{0, 40, 0, 60}, out);
    int32_t differ = 0;
    for (int32_t oy = 0; oy < 60; oy++) differ += out[size_t(oy)] != v_framerow(oy, 40, 60);
    EXPECT_GT(differ, 0);
}

TEST(RowMap, ChangedRowsGiveTheWholeFramesPixels) {
    struct Case {
        int32_t height, out_h;                         // frame rows, rows of the window's rectangle
        std::vector<std::pair<int32_t, int32_t>> runs; // changed rows [y, end)
    };
    const Case cases[] = {
        {40, 60, {{0, 1}, {1, 2}, {5, 9}, {39, 40}}},   // 1.5x
        {40, 60, {{3, 4}, {10, 11}, {12, 30}}},         // 1.5x, odd starts
        {480, 720, {{0, 480}}},                         // 1.5x, a whole run
        {480, 720, {{17, 29}, {101, 102}, {400, 463}}}, // 1.5x, the clock and the dial
        {40, 100, {{1, 3}, {7, 8}, {20, 39}}},          // 2.5x
        {40, 80, {{1, 3}, {7, 8}}},                     // 2x
        {40, 40, {{1, 3}, {7, 8}}},                     // one to one
        {40, 25, {{0, 3}, {7, 8}, {13, 40}}},           // smaller than the frame
        {480, 1080, {{0, 1}, {239, 240}, {241, 300}}},  // 2.25x
    };
    for (const Case &c : cases) {
        const std::vector<int32_t> before = frame_of(c.height, 0);
        std::vector<int32_t> after = before;
        for (auto [y, end] : c.runs)
            for (int32_t r = y; r < end; r++) after[size_t(r)] = 100000 + r;

        // The reference: every output row shows the frame row the mapping names.
        std::vector<int32_t> expected(size_t(c.out_h));
        for (int32_t oy = 0; oy < c.out_h; oy++)
            expected[size_t(oy)] = after[size_t(v_framerow(oy, c.height, c.out_h))];

        std::vector<int32_t> whole(size_t(c.out_h), -1);
        present(after, 0, c.height, c.out_h, whole);
        EXPECT_EQ(whole, expected) << "whole frame, " << c.height << " rows to " << c.out_h;

        std::vector<int32_t> changed(size_t(c.out_h), -1);
        present(before, 0, c.height, c.out_h, changed);
        for (auto [y, end] : c.runs) present(after, y, end, c.out_h, changed);
        EXPECT_EQ(changed, whole) << "changed rows, " << c.height << " rows to " << c.out_h;
    }
}

} // namespace
