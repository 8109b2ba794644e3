// s_option: "-name" or "/name" anywhere in the lower-cased command line.
#include "system/system.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct OptionCase {
    const char *cmdline; // as s_windows_init leaves it: lower case
    const char *name;
    int32_t expected;
};

const OptionCase cases[] = {
    {"-gdi", "gdi", 1},
    {"/gdi", "gdi", 1},
    {"gdi", "gdi", 0},    // no dash or slash
    {"--gdi", "gdi", 1},  // a plain substring
    {"-nogdi", "gdi", 0}, // "-gdi" does not occur
    {"x/gdiy", "gdi", 1}, // inside a longer word
    {"-windowed -fullscreen", "fullscreen", 1},
    {"-windowed -fullscreen", "windowed", 1},
    {"-full", "fullscreen", 0}, // shorter than the option
    {"", "gdi", 0},
    {"-v", "v", 1},
    {"c:/videos", "v", 1}, // any "/v" counts
};

TEST(SOption, TableOfCommandLines) {
    for (const OptionCase &c : cases) {
        std::string text = c.cmdline;
        s_cmdline = text.data();
        EXPECT_EQ(s_option(c.name), c.expected) << '"' << c.cmdline << "\" / " << c.name;
    }
    s_cmdline = nullptr;
    EXPECT_EQ(s_option("gdi"), 0); // before s_windows_init
}

} // namespace
