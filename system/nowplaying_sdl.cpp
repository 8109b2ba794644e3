// What plays, on Linux: the desktop learns it over MPRIS (mpris_sdl.cpp). The bus has a thread of
// its own, started by the first song: it waits on the bus's socket and on a pipe the frame thread
// writes to when the song or the pause changes, so neither thread ever waits on the other's
// work. The song's panel picture is written as a PNG into a folder of the process's own (under
// the runtime folder, else the cache; artdir_sdl.cpp), once per song, and taken away again at the
// end. At the end the bus's socket is shut down, so a call waiting on a bus that does not answer
// returns at once; the thread is never joined, only waited for a moment.
#include "system/artdir_sdl.h"
#include "system/mpris_sdl.h"
#include "system/system.h"

#include <SDL.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int TRACKS = 16; // 1-15 used

// Handed from the frame thread to the bus's thread under `lock`.
struct Pending {
    MprisTrack track;
    std::vector<uint8_t> picture; // S_ART_W x S_ART_H texels and their 256 colours
    std::vector<uint16_t> colors;
    bool changed = false;
    bool stop = false;
};

// Shared by the two threads under `lock`. Made once and never destroyed: a bus thread still inside
// libdbus when the process exits (a failure's exit, or a bus that ignored the shut-down socket)
// finds it whole.
struct Shared {
    std::mutex lock;
    std::condition_variable finished; // the bus thread is done with everything here
    Pending pending;
    int bus_fd = -1; // the connection's socket while it is open
    bool done = false;
    // The bus thread's own.
    std::string art_dir;
    int art_lock = -1;
    bool art_written[TRACKS] = {};
};
Shared &shared = *new Shared;
int wake[2] = {-1, -1};
bool started = false, ended = false;

// How long the end waits for the bus thread, its socket shut down, before the disk goes without
// it: ample for a bus that answers, short beside a person's wait.
constexpr std::chrono::milliseconds END_WAIT{500};

// The folder for the pictures, under $XDG_RUNTIME_DIR, else the cache folder; the folders earlier
// runs left there when they crashed are cleared first.
bool make_art_dir() {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    const char *cache = std::getenv("XDG_CACHE_HOME");
    const char *home = std::getenv("HOME");
    std::string base = runtime && *runtime ? runtime
                       : cache && *cache   ? cache
                       : home && *home     ? std::string(home) + "/.cache"
                                           : "";
    if (base.empty()) return false;
    mkdir(base.c_str(), 0700); // the cache folder may not exist yet
    s_art_dir_clear_stale(base);
    return s_art_dir_make(base, shared.art_dir, shared.art_lock);
}

std::string file_url(const std::string &path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain)
            url += char(c);
        else
            url += '%', url += hex[c >> 4], url += hex[c & 15];
    }
    return url;
}

std::string art_path(int track) {
    char name[32];
    std::snprintf(name, sizeof name, "/track%02d.png", track);
    return shared.art_dir + name;
}

// The picture's PNG for TRACK, written once; its URL, or "" when it cannot be written.
std::string write_art(int track, const std::vector<uint8_t> &picture,
                      const std::vector<uint16_t> &colors) {
    if (track <= 0 || track >= TRACKS || picture.empty() || shared.art_dir.empty()) return "";
    std::string path = art_path(track);
    if (!shared.art_written[track]) {
        std::vector<uint8_t> png;
        s_art_png(picture.data(), colors.data(), png);
        std::string part = path + ".part";
        int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return "";
        bool ok = write(fd, png.data(), png.size()) == ssize_t(png.size());
        ok = close(fd) == 0 && ok && rename(part.c_str(), path.c_str()) == 0;
        if (!ok) {
            unlink(part.c_str());
            return "";
        }
        shared.art_written[track] = true;
    }
    return file_url(path);
}

// The connection's socket for the end to shut down; false when the end came first.
bool publish_bus_fd(int fd) {
    std::lock_guard hold(shared.lock);
    if (shared.pending.stop) return false;
    shared.bus_fd = fd;
    return true;
}

void close_bus() {
    {
        std::lock_guard hold(shared.lock);
        shared.bus_fd = -1;
    }
    mpris_close();
}

// The news the frame thread left, told to the bus when JOINED; true when the end has come.
bool take_news(bool joined) {
    Pending got;
    {
        std::lock_guard hold(shared.lock);
        got.stop = shared.pending.stop;
        if (shared.pending.changed) {
            got = std::move(shared.pending);
            shared.pending.changed = false;
        }
    }
    if (got.stop) return true;
    if (got.changed && joined) {
        got.track.art_url = write_art(got.track.track, got.picture, got.colors);
        mpris_update(got.track);
    }
    return false;
}

void run(std::string identity) {
    std::string name, why;
    bool joined = mpris_connect(why);
    if (joined && !publish_bus_fd(mpris_fd())) {
        why = "the disk ended first";
        joined = false;
    } else if (joined) {
        joined = mpris_join(identity, why);
    }
    // The first song is shown before the name is taken: a desktop that sees the name finds the
    // whole player.
    bool stop = false;
    if (joined) {
        make_art_dir();
        stop = take_news(joined);
        if (stop) why = "the disk ended first";
        joined = !stop && mpris_take_name(name, why);
    }
    if (!joined) close_bus();
    if (s_option("v")) {
        if (joined)
            std::fprintf(stderr, "mpris: on the session bus as %s\n", name.c_str());
        else
            std::fprintf(stderr, "mpris: not on a session bus (%s)\n", why.c_str());
    }
    while (!stop && !take_news(joined)) {
        if (joined) mpris_serve();
        pollfd fds[2] = {{wake[0], POLLIN, 0}, {joined ? mpris_fd() : -1, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        char drain[64];
        if (fds[0].revents & POLLIN)
            while (read(wake[0], drain, sizeof drain) > 0) {
            }
        if (fds[1].revents & (POLLHUP | POLLERR)) {
            // The bus went away: the disk plays on without it.
            close_bus();
            joined = false;
        }
    }
    close_bus();
    s_art_dir_remove(shared.art_dir, shared.art_lock);
    std::lock_guard hold(shared.lock);
    shared.done = true;
    shared.finished.notify_all();
}

void wake_up() {
    char byte = 1;
    [[maybe_unused]] ssize_t n = write(wake[1], &byte, 1);
}

} // namespace

void s_now_playing(const SNowPlaying &now) {
    std::lock_guard hold(shared.lock);
    if (ended) return;
    if (!started) {
        started = true;
        if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            ended = true;
            return;
        }
        // Detached: the end waits for it a moment at most (END_WAIT), and a process that exits
        // with it still running ends it without a fuss.
        std::thread(run, std::string(now.album ? now.album : "")).detach();
    }
    Pending &pending = shared.pending;
    MprisTrack &t = pending.track;
    t.track = now.track;
    t.title = now.title ? now.title : "";
    t.composer = now.composer ? now.composer : "";
    t.album = now.album ? now.album : "";
    t.seconds = now.seconds;
    t.paused = now.paused;
    t.played_ms = now.played_ms;
    t.told_at = SDL_GetTicks();
    if (now.picture && now.colors) {
        pending.picture.assign(now.picture, now.picture + S_ART_W * S_ART_H);
        pending.colors.assign(now.colors, now.colors + 256);
    } else {
        pending.picture.clear();
    }
    pending.changed = true;
    wake_up();
}

void s_now_playing_end() {
    std::unique_lock hold(shared.lock);
    if (ended || !started) {
        ended = true;
        return;
    }
    ended = true;
    shared.pending.stop = true;
    wake_up();
    // A call waiting on the bus (joining it, a flush the bus does not read) ends at once.
    if (shared.bus_fd >= 0) shutdown(shared.bus_fd, SHUT_RDWR);
    if (!shared.finished.wait_for(hold, END_WAIT, [] { return shared.done; })) return;
    close(wake[0]);
    close(wake[1]);
}
