// s_usage: -help and -version on whole words; the program answers them without a display.
#include "system/system.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct UsageCase {
    std::vector<std::string> words; // after the program's name
    int32_t expected;               // 0 neither, 1 help, 2 version
};

const UsageCase cases[] = {
    {{"-help"}, 1},
    {{"--help"}, 1},
    {{"-h"}, 1},
    {{"/?"}, 1},
    {{"-HELP"}, 1},
    {{"/H"}, 1},
    {{"-windowed", "-h"}, 1},
    {{"-version"}, 2},
    {{"--Version"}, 2},
    {{"-version", "-help"}, 2}, // the first such word counts
    {{}, 0},
    {{"-hidden"}, 0}, // whole words only, never a prefix
    {{"-helpme"}, 0},
    {{"x-help"}, 0},
    {{"-versions"}, 0},
    {{"-gdi", "-v"}, 0},
    {{"help"}, 0},
};

int32_t request(const std::vector<std::string> &words) {
    std::vector<std::string> args = {"korvath"};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return s_usage_request(int(args.size()), argv.data());
}

TEST(SUsage, WholeWordsOnly) {
    for (const UsageCase &c : cases) {
        std::string line;
        for (const std::string &w : c.words) line += w + ' ';
        EXPECT_EQ(request(c.words), c.expected) << line;
    }
}

// The program itself, as a user starts it on a machine without a display.
TEST(SUsage, ProgramAnswersWithoutADisplay) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    for (const char *word : {"-help", "--help", "-h", "/?"}) {
        ProcessResult r = run_process({KORVATH_PROGRAM, "-windowed", word});
        EXPECT_EQ(r.code, 0) << word << '\n' << r.err;
        for (const char *option : {"-windowed", "-fullscreen", "-zoom", "-gdi", "-v ", "-version"})
            EXPECT_NE(r.out.find(option), std::string::npos) << word << " lacks " << option;
        EXPECT_NE(r.out.find("music disk"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "") << word;
    }
    ProcessResult r = run_process({KORVATH_PROGRAM, "-version"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, std::string("korvath ") + s_version + "\n");
    EXPECT_NE(std::string(s_version), "unknown");
}

} // namespace
