// The signal watcher and the fatal box: a SIGINT or SIGTERM taken while the box goes up ends the
// process, whatever the order in which the two threads get there.
#include "system/system_sdl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<int> step{0};

// Holds the watcher between its two steps until the box has gone up.
void hold_watcher() {
    step = 1;
    while (step != 2) std::this_thread::yield();
}

// Watcher: first step taken; then the box goes up; then the watcher's second step. The signal
// must not be lost: one of the two ends the process with code 0.
void box_between_the_watchers_steps() {
    s_signal_step_hook = hold_watcher;
    std::thread watcher(s_take_quit_signal);
    while (step != 1) std::this_thread::yield();
    s_box_shown(true);
    step = 2;
    watcher.join();
    std::exit(3); // the signal was swallowed and the box stays
}

TEST(SignalDeathTest, ASignalWhileTheBoxGoesUpIsNotLost) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(box_between_the_watchers_steps(), testing::ExitedWithCode(0), "");
}

TEST(SignalDeathTest, FirstSignalAsksSecondEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            s_take_quit_signal();
            if (!s_quit_signalled()) std::exit(3);
            s_take_quit_signal();
            std::exit(4);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            s_box_shown(true);
            s_take_quit_signal();
            std::exit(4);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
