// The MPRIS thread against a session bus that takes the connection and never answers: the disk's
// end does not wait for libdbus's own timeouts, and a process that exits while the thread waits
// on the bus ends with its own exit code.
#include "system/system.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A bus that listens and never accepts: connecting succeeds (the listen queue takes it), and
// nothing ever comes back. Returns the listening socket; the bus's address is set in the
// environment.
int stuck_bus(const std::string &path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) std::abort();
    path.copy(address.sun_path, path.size());
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, 8) != 0)
        std::abort();
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);
    return fd;
}

// Tells the bus thread about song 1 and waits until it has connected to the bus (the listening
// socket becomes readable): from then on it waits on the bus.
void playing_on(int listener) {
    SNowPlaying now{};
    now.track = 1;
    now.title = "song";
    now.composer = "composer";
    now.album = "disk";
    s_now_playing(now);
    pollfd fd = {listener, POLLIN, 0};
    if (poll(&fd, 1, 10000) != 1) std::exit(4); // never connected: no test of the wait
}

// A bound far above the moment the end takes and far below libdbus's 25 s: past it, SIGALRM
// ends the process and the death test fails.
constexpr unsigned BOUND_SECONDS = 3;

// The bus in FOLDER; the folder is removed once the program has connected (the death test's
// process ends without the TempFolder's cleanup).
void on_stuck_bus(const std::string &folder) {
    std::string path = folder + "/bus";
    playing_on(stuck_bus(path));
    unlink(path.c_str());
    rmdir(folder.c_str());
}

void end_with_a_stuck_bus(const std::string &folder) {
    alarm(BOUND_SECONDS);
    on_stuck_bus(folder);
    s_now_playing_end();
    std::exit(0);
}

void exit_with_a_stuck_bus(const std::string &folder) {
    alarm(BOUND_SECONDS);
    on_stuck_bus(folder);
    std::exit(0); // as a failure met while reporting a failure ends the process
}

TEST(NowPlayingDeathTest, EndDoesNotWaitForAStuckBus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder folder("bus");
    EXPECT_EXIT(end_with_a_stuck_bus(folder.path()), testing::ExitedWithCode(0), "");
}

TEST(NowPlayingDeathTest, ExitWhileTheBusThreadWaits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder folder("bus");
    EXPECT_EXIT(exit_with_a_stuck_bus(folder.path()), testing::ExitedWithCode(0), "");
}

} // namespace
