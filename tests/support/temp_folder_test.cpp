// TempFolder: a fresh folder under $TMPDIR, gone with its contents when the object goes.
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

// Sets TMPDIR for as long as it lives.
struct TmpdirSetting {
    // Empty when TMPDIR was not set, which differs from set to "". It holds a copy, because setenv
    // can invalidate the text getenv returned.
    std::optional<std::string> saved;
    explicit TmpdirSetting(const char *value) {
        if (const char *old = std::getenv("TMPDIR")) saved = old;
        if (value)
            setenv("TMPDIR", value, 1);
        else
            unsetenv("TMPDIR");
    }
    ~TmpdirSetting() {
        if (saved)
            setenv("TMPDIR", saved->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
};

TEST(TempFolder, MadeUnderTmpdirAndGoneWithItsContents) {
    // Made before TMPDIR is changed, so it lies in the usual place and serves as the base for the
    // others.
    TempFolder outer("outer");
    std::string root;
    {
        // Declared first in the block, so it goes last: both inner folders are removed before
        // TMPDIR is restored.
        TmpdirSetting tmpdir(outer.path().c_str());
        TempFolder folder("inner");
        root = folder.path();
        EXPECT_EQ(root.rfind(outer.path() + "/korvath-inner-", 0), 0u) << root;
        EXPECT_TRUE(fs::is_directory(root));
        EXPECT_EQ(folder.path("a/b.txt"), root + "/a/b.txt");
        fs::create_directories(folder.path("a/deeper"));
        std::ofstream(folder.path("a/b.txt")) << "text";
        std::ofstream(folder.path("a/deeper/c")) << "more";
        // The same tag and the same base, so only the random letters can keep the two apart.
        TempFolder second("inner");
        EXPECT_NE(second.path(), root);
    }
    EXPECT_FALSE(fs::exists(root));
    // Shows that `second` went too, which the check on `root` alone would not.
    EXPECT_TRUE(fs::is_empty(outer.path()));
}

TEST(TempFolder, WithoutTmpdirUsesTmp) {
    // Null unsets TMPDIR and "" sets it empty; both must lead to /tmp.
    for (const char *value : {static_cast<const char *>(nullptr), ""}) {
        TmpdirSetting tmpdir(value);
        TempFolder folder;
        EXPECT_EQ(folder.path().rfind("/tmp/korvath-test-", 0), 0u) << folder.path();
        EXPECT_TRUE(fs::is_directory(folder.path()));
    }
}

TEST(TempFolder, AFolderThatCannotBeMadeThrows) {
    // mkdtemp makes only the last folder of a path, so a missing parent makes it fail.
    TmpdirSetting tmpdir("/nonexistent/korvath");
    EXPECT_THROW(TempFolder("x"), std::runtime_error);
}

} // namespace
