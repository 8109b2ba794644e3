// Frame pacing: the next tick of the display's refresh after each frame, and "-nopace".
#include "system/system.h"
#include "video/pace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using std::chrono::milliseconds;

v_clock::time_point at(int64_t ms) {
    return v_clock::time_point(milliseconds(ms));
}

struct CmdLine {
    std::string text;
    char *saved;
    explicit CmdLine(const char *t) : text(t), saved(s_cmdline) { s_cmdline = text.data(); }
    ~CmdLine() { s_cmdline = saved; }
};

TEST(Pace, WaitsForTheNextTickOnAGridFromTheFirstFrame) {
    CmdLine cmd("-v");
    v_setpace(50, false); // 20 ms
    EXPECT_EQ(v_pacehz(), 50);
    struct Step {
        int64_t now, until;
    };
    const Step steps[] = {
        {1000, 1020},                             // the first frame starts the grid
        {1020, 1040},                             // on a tick: the next one
        {1021, 1040}, {1039, 1040}, {1075, 1080}, // late: the next tick, the grid unmoved
        {1200, 1220}, {1219, 1220},
    };
    for (const Step &s : steps) EXPECT_EQ(v_nextframe(at(s.now)), at(s.until)) << s.now;
}

TEST(Pace, UnknownRateIsSixtyHertz) {
    CmdLine cmd("");
    for (int32_t hz : {0, -1}) {
        v_setpace(hz, false);
        EXPECT_EQ(v_pacehz(), V_DEFAULT_HZ);
        v_nextframe(at(0));
        auto wait = v_nextframe(at(1)) - at(1);
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::microseconds>(wait).count(), 15666);
    }
}

TEST(Pace, NoWaitWithNoPaceOrWhenTheDisplayWaits) {
    {
        CmdLine cmd("-v -nopace");
        v_setpace(60, false);
        EXPECT_EQ(v_pacehz(), 0);
        for (int64_t t : {5, 6, 100}) EXPECT_EQ(v_nextframe(at(t)), at(t));
    }
    {
        CmdLine cmd("");
        v_setpace(60, true);
        EXPECT_EQ(v_pacehz(), 0);
        for (int64_t t : {5, 6, 100}) EXPECT_EQ(v_nextframe(at(t)), at(t));
    }
}

TEST(Pace, ADroppedFrameWaitsOnePeriodEvenUnpaced) {
    struct Case {
        const char *options;
        int32_t hz;
        bool display_waits;
        int64_t period_us;
    };
    const Case cases[] = {
        {"", 50, false, 20000},
        {"", 50, true, 20000},
        {"-nopace", 75, false, 13333},
        {"", 0, true, 16666},
    };
    for (const Case &c : cases) {
        CmdLine cmd(c.options);
        v_setpace(c.hz, c.display_waits);
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::microseconds>(v_period()).count(),
                  c.period_us)
            << c.options << " " << c.hz;
    }
}

// A frame left on screen while nothing changes: the ticks it stays there count as frames shown,
// the next frame handed over goes out at the tick after, and "-v" tells how many were drawn.
TEST(Pace, KeptFramesCountTheTicksTheyStayed) {
    CmdLine cmd("-v");
    v_setpace(50, false); // 20 ms
    ASSERT_TRUE(v_keeping());
    v_nextframe(at(1000)); // drawn: the grid starts
    EXPECT_EQ(v_due(), at(1020));
    struct Tick {
        int64_t t, tick;
    };
    for (const Tick &k : {Tick{999, 1000}, {1000, 1000}, {1001, 1020}, {1020, 1020}, {1119, 1120}})
        EXPECT_EQ(v_tickat(at(k.t)), at(k.tick)) << k.t;
    v_keepframe(at(1100)); // kept through ticks 1020 to 1100: five frames
    EXPECT_EQ(v_due(), at(1120));
    v_keepframe(at(1100)); // the same tick again counts nothing
    v_nextframe(at(1121)); // drawn at the next tick, a little late
    EXPECT_EQ(v_due(), at(1140));
    v_keepframe(at(1200)); // 1140 to 1200: four more
    testing::internal::CaptureStderr();
    v_reportframes();
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::StartsWith("video: 11 frames in 0.20 s, 50.0 per second, paced at 50 Hz\n"
                                    "video: 2 of them drawn, the rest kept on screen unchanged\n"
                                    "video: the first frame shown "));
}

TEST(Pace, EveryPassPresentsUnpacedOrWhereTheBackEndSaysSo) {
    struct Case {
        const char *options;
        bool display_waits, every, keeping;
    };
    const Case cases[] = {
        {"", false, false, true},       {"", true, false, true},  {"-nopace", false, false, false},
        {"-nopace", true, false, true}, {"", false, true, false}, {"", true, true, false},
    };
    for (const Case &c : cases) {
        CmdLine cmd(c.options);
        v_setpace(60, c.display_waits);
        if (c.every) v_presentevery();
        EXPECT_EQ(v_keeping(), c.keeping) << c.options << " " << c.display_waits << c.every;
    }
}

TEST(Pace, AFrameIsWantedOnceAfterTheOutputWasSpoilt) {
    v_takewant();
    EXPECT_FALSE(v_takewant());
    v_wantframe();
    v_wantframe();
    EXPECT_TRUE(v_takewant());
    EXPECT_FALSE(v_takewant());
}

} // namespace
