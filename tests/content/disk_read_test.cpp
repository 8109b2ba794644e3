// makepics reads the disk's description: the shipped one in full, and each kind of mistake ends
// the tool with a message naming it.
#include "tools/makepics/makepics.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string shipped() {
    std::ifstream in(KORVATH_DISK_TXT);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string write_disk(const std::string &text) {
    std::string path = ::testing::TempDir() + "/disk_read_test.txt";
    std::ofstream(path) << text;
    return path;
}

std::string replace(std::string text, const std::string &from, const std::string &to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(DiskRead, TheShippedDiskHasEveryCredit) {
    DiskText disk = disk_read(KORVATH_DISK_TXT);
    EXPECT_EQ(disk.title, "Tlorin Lights");
    ASSERT_EQ(disk.songs.size(), 13u);
    ASSERT_EQ(disk.hidden.size(), 2u);
    for (const auto *rows : {&disk.songs, &disk.hidden})
        for (const Credit &c : *rows) {
            EXPECT_FALSE(c.title.empty()) << c.picture;
            EXPECT_FALSE(c.composer.empty()) << c.picture;
            EXPECT_FALSE(c.licence.empty()) << c.picture;
        }
    for (const auto &page : disk.greets) EXPECT_FALSE(page.empty());
}

TEST(DiskRead, MistakesEndTheToolWithTheirMessage) {
    const std::string text = shipped();
    const struct {
        std::string disk, message;
    } cases[] = {
        {replace(text, "title   Tlorin Lights\n", ""), "a disk has a title, 13 songs"},
        {replace(text, "song    menu.xm", "#"), "a disk has a title, 13 songs"},
        {replace(text, "hidden  hidden2.mo3", "#"), "a disk has a title, 13 songs"},
        {replace(text, "song    tron.mod     song07.gif", "song    tron.mod"), "MODULE PICTURE"},
        {replace(text, "| Corridor 1 ", ""), "a credit has 6 fields"},
        {replace(text, "credit  song05.gif", "credit  other.gif"), "no credit line for song05.gif"},
        {replace(text, "greets  4 |", "greets  5 |"), "greets PAGE(0-4) | TEXT"},
        {replace(text, "title   Tlorin", "name    Tlorin"), "cannot read the line"},
    };
    for (const auto &c : cases) {
        std::string path = write_disk(c.disk);
        EXPECT_EXIT(disk_read(path), ::testing::ExitedWithCode(1), c.message) << c.message;
    }
}

} // namespace
