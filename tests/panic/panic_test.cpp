// The default failure handler: one line on standard error, exit code 0.
#include "tests/support/process.h"

#include <gtest/gtest.h>

TEST(Panic, DefaultHandlerPrintsTheMessageAndExitsWithZero) {
    ProcessResult r = run_process({PANIC_PROBE});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "korvath system panic: l_loadfile: greets3.gif not found\n");
    EXPECT_EQ(r.out, "");
}

TEST(Panic, MessagesAreCutToTheirBuffer) {
    ProcessResult r = run_process({PANIC_PROBE, "long"});
    EXPECT_EQ(r.code, 0);
    // 255 characters of text and the terminator fill the 256-character buffer.
    EXPECT_EQ(r.err, "korvath system panic: long: " + std::string(255 - 6, 'x') + "\n");
}

TEST(Panic, TheReasonFollowsTheMessageOnItsOwnLine) {
    ProcessResult r = run_process({PANIC_PROBE, "reason"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "a notice: 1\n"
                     "korvath system panic: l_loadfile: greets3.gif not found\n"
                     "reason: greets3.gif: No such file or directory\n");
}
