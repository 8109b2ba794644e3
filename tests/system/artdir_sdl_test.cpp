// The MPRIS art folder: unique per process even with one process number twice (containers
// sharing a runtime folder), removed whole at the end, and cleared at the next start when a
// crash left it behind.
#include "system/artdir_sdl.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::set<std::string> names(const std::string &folder) {
    std::set<std::string> found;
    for (const fs::directory_entry &e : fs::directory_iterator(folder))
        found.insert(e.path().filename().string());
    return found;
}

void touch(const std::string &path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path;
    close(fd);
}

// A folder as a process that crashed left it: its lock file unlocked, a picture in it.
std::string crashed(const std::string &base) {
    std::string dir;
    int lock = -1;
    EXPECT_TRUE(s_art_dir_make(base, dir, lock));
    touch(dir + "/track01.png");
    close(lock); // as the kernel does when the process ends
    return dir;
}

// A process number no process has (a child that has ended and been waited for).
pid_t gone_pid() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    int status;
    waitpid(child, &status, 0);
    return child;
}

TEST(ArtDir, TwoInOneProcessAreTwoFolders) {
    TempFolder base("artdir");
    std::string a, b;
    int lock_a = -1, lock_b = -1;
    ASSERT_TRUE(s_art_dir_make(base.path(), a, lock_a));
    ASSERT_TRUE(s_art_dir_make(base.path(), b, lock_b));
    EXPECT_NE(a, b);
    struct stat st;
    ASSERT_EQ(lstat(a.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Each is held: the other's start does not take it for a crashed one.
    s_art_dir_clear_stale(base.path());
    EXPECT_EQ(names(base.path()).size(), 2u);
    touch(a + "/track01.png");
    s_art_dir_remove(a, lock_a);
    s_art_dir_remove(b, lock_b);
    EXPECT_EQ(lock_a, -1);
    EXPECT_TRUE(names(base.path()).empty());
}

struct Left {
    const char *what;
    std::string (*make)(const std::string &base); // the folder's name under base
    bool cleared;
};

const Left lefts[] = {
    {"a crashed run's folder",
     [](const std::string &base) { return fs::path(crashed(base)).filename().string(); }, true},
    {"an earlier version's korvath-PID of an ended process",
     [](const std::string &base) {
         std::string name = "korvath-" + std::to_string(gone_pid());
         fs::create_directory(base + "/" + name);
         touch(base + "/" + name + "/track03.png");
         return name;
     },
     true},
    {"an earlier version's korvath-PID of a running process",
     [](const std::string &base) {
         std::string name = "korvath-" + std::to_string(getpid());
         fs::create_directory(base + "/" + name);
         return name;
     },
     false},
    {"a folder being made (no lock file yet)",
     [](const std::string &base) {
         fs::create_directory(base + "/korvath-art-abcdef");
         return std::string("korvath-art-abcdef");
     },
     false},
    {"a link to a crashed run's folder",
     [](const std::string &base) {
         std::string target = crashed(base + "/elsewhere");
         fs::create_directory_symlink(target, base + "/korvath-link");
         return std::string("korvath-link");
     },
     false},
    {"another program's folder",
     [](const std::string &base) {
         fs::create_directory(base + "/other");
         touch(base + "/other/lock");
         return std::string("other");
     },
     false},
};

TEST(ArtDir, StartClearsOnlyWhatCrashesLeft) {
    for (const Left &c : lefts) {
        TempFolder base("artdir");
        fs::create_directory(base.path("elsewhere"));
        std::string name = c.make(base.path());
        std::set<std::string> elsewhere = names(base.path("elsewhere"));
        s_art_dir_clear_stale(base.path());
        EXPECT_EQ(!fs::exists(fs::symlink_status(base.path(name))), c.cleared) << c.what;
        EXPECT_EQ(names(base.path("elsewhere")), elsewhere) << c.what; // links are not followed
    }
}

// A folder held by a process that is still running (another process's lock).
TEST(ArtDir, ARunningProcessKeepsItsFolder) {
    TempFolder base("artdir");
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    if (child == 0) {
        std::string dir;
        int lock;
        char byte = s_art_dir_make(base.path(), dir, lock) ? 1 : 0;
        if (write(ready[1], &byte, 1) != 1 || read(done[0], &byte, 1) < 0) _exit(1);
        _exit(0); // the lock goes with the process
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    s_art_dir_clear_stale(base.path());
    EXPECT_EQ(names(base.path()).size(), 1u) << "the running process's folder was cleared";
    ASSERT_EQ(write(done[1], &byte, 1), 1);
    int status;
    waitpid(child, &status, 0);
    s_art_dir_clear_stale(base.path());
    EXPECT_TRUE(names(base.path()).empty()) << "the ended process's folder stays";
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

} // namespace
