// run_process: exit codes, the three streams, deaths by signal and programs that cannot start.
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

// ProcessOptions's fields as plain values: GCC 12 at -O3 takes a std::string inside a nested
// aggregate of a static table for uninitialised (-Wmaybe-uninitialized).
struct Options {
    // The same order as in ProcessOptions, since the test passes the three on by position.
    const char *input = "";
    bool merge_output = false;
    bool pass_output = false;
};

struct Case {
    const char *what;
    std::vector<std::string> args;
    Options options;
    // Stays -1 in the row where a signal is expected, because a killed program has no exit code.
    int code;
    int signal;
    std::string out;
    std::string err;
};

// No row sets pass_output, since nothing would be captured to compare. In the merged row, separate
// streams would give "a\nc\n" and "b\n" instead, and a wrong order would show in `out`. The printf
// row would come back with its variable and star expanded if a shell stood between.
const Case cases[] = {
    {"exit code", {"sh", "-c", "exit 3"}, {}, 3, 0, "", ""},
    {"two streams",
     {"sh", "-c", "echo out; echo err >&2; echo more"},
     {},
     0,
     0,
     "out\nmore\n",
     "err\n"},
    {"merged in order",
     {"sh", "-c", "echo a; echo b >&2; echo c"},
     {"", true, false},
     0,
     0,
     "a\nb\nc\n",
     ""},
    {"standard input", {"cat"}, {"line 1\nline 2", false, false}, 0, 0, "line 1\nline 2", ""},
    {"no input is end of file", {"cat"}, {}, 0, 0, "", ""},
    {"arguments reach it unchanged, no shell between",
     {"printf", "%s|", "a b", "$HOME", "*", "'"},
     {},
     0,
     0,
     "a b|$HOME|*|'|",
     ""},
    {"killed by a signal",
     {"sh", "-c", "echo before; kill -SEGV $$"},
     {},
     -1,
     SIGSEGV,
     "before\n",
     ""},
    {"exit code 255", {"/bin/sh", "-c", "exit 255"}, {}, 255, 0, "", ""},
};

TEST(RunProcess, EndingAndStreams) {
    for (const Case &c : cases) {
        ProcessResult r =
            run_process(c.args, {c.options.input, c.options.merge_output, c.options.pass_output});
        // Expectations rather than assertions, so one failing row does not hide the rest; `what`
        // names the row.
        EXPECT_TRUE(r.started) << c.what;
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.signal, c.signal) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

TEST(RunProcess, EndingsAreToldApart) {
    EXPECT_EQ(process_ending(run_process({"sh", "-c", "exit 7"})), "exit code 7");
    // The shell kills itself, since $$ is its own process number. SIGKILL cannot be caught, so the
    // ending is certain.
    std::string killed = process_ending(run_process({"sh", "-c", "kill -KILL $$"}));
    // Only the start is compared, because the description in brackets comes from strsignal and its
    // wording depends on the system.
    EXPECT_EQ(killed.rfind("killed by signal 9 (", 0), 0u) << killed;
}

TEST(RunProcess, AProgramThatCannotStartSaysWhy) {
    // A path that does not exist, a name that PATH does not lead to, and an empty list, which is
    // turned away before any file is made or process spawned.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"/nonexistent/program", "x"},
          std::vector<std::string>{"korvath-no-such-program"}, std::vector<std::string>{}}) {
        ProcessResult r = run_process(args);
        EXPECT_FALSE(r.started);
        EXPECT_EQ(r.code, -1);
        EXPECT_EQ(r.signal, 0);
        // The reason after the prefix may be the system's own text, so it is left unchecked.
        EXPECT_EQ(r.err.rfind("run_process: cannot start ", 0), 0u) << r.err;
        EXPECT_EQ(process_ending(r).rfind("not started: ", 0), 0u);
    }
}

} // namespace
