// The MPRIS art folder: made with a random name, its lock file locked (flock) for as long as the
// process runs. The kernel lets the lock go when the process ends, however it ends, so a folder
// whose lock can be taken was left behind by a crash and is removed at the next start.
#include "system/artdir_sdl.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *PREFIX = "korvath-";
// Not all digits, so never taken for an earlier version's korvath-PID.
constexpr const char *TEMPLATE = "korvath-art-XXXXXX";
constexpr const char *LOCK = "lock";
constexpr const char *LOCK_NEW = "lock.new";

// Unlinks every file in the folder open as DIR_FD, LOCK last, then the folder NAME under BASE_FD.
void remove_folder(int base_fd, const char *name, int dir_fd) {
    int listed = dup(dir_fd);
    DIR *d = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!d) {
        if (listed >= 0) close(listed);
        return;
    }
    std::vector<std::string> files;
    while (dirent *e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..") ||
            !std::strcmp(e->d_name, LOCK))
            continue;
        files.push_back(e->d_name);
    }
    closedir(d);
    for (const std::string &f : files) unlinkat(dir_fd, f.c_str(), 0);
    unlinkat(dir_fd, LOCK, 0);
    unlinkat(base_fd, name, AT_REMOVEDIR);
}

// An earlier version's korvath-PID whose process no longer runs.
bool dead_pid_folder(const char *name) {
    const char *digits = name + std::strlen(PREFIX);
    if (!*digits || std::strspn(digits, "0123456789") != std::strlen(digits)) return false;
    long pid = std::strtol(digits, nullptr, 10);
    return pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// NAME under BASE_FD when it is a stale art folder of this user's: removed.
void clear_if_stale(int base_fd, const char *name) {
    int dir_fd = openat(base_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd < 0) return;
    struct stat st;
    if (fstat(dir_fd, &st) != 0 || st.st_uid != getuid()) {
        close(dir_fd);
        return;
    }
    int lock_fd = openat(dir_fd, LOCK, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (lock_fd >= 0) {
        // Held: its process runs. Taken: the folder is ours to remove, and no one else's now.
        if (flock(lock_fd, LOCK_EX | LOCK_NB) == 0) remove_folder(base_fd, name, dir_fd);
        close(lock_fd);
    } else if (errno == ENOENT && dead_pid_folder(name)) {
        remove_folder(base_fd, name, dir_fd);
    }
    close(dir_fd);
}

} // namespace

bool s_art_dir_make(const std::string &base, std::string &dir, int &lock_fd) {
    lock_fd = -1;
    std::string path = base + "/" + TEMPLATE;
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return false; // mode 0700
    std::string made = name.data();
    // Locked under a name the cleaners do not look at, then given the name they do: a folder with
    // its lock file is never seen unlocked while its process runs.
    int dir_fd = open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int fd = dir_fd < 0 ? -1
                        : openat(dir_fd, LOCK_NEW,
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
              renameat(dir_fd, LOCK_NEW, dir_fd, LOCK) == 0;
    if (dir_fd >= 0) close(dir_fd);
    if (!ok) {
        if (fd >= 0) close(fd);
        unlink((made + "/" + LOCK_NEW).c_str());
        rmdir(made.c_str());
        return false;
    }
    dir = made;
    lock_fd = fd;
    return true;
}

void s_art_dir_remove(const std::string &dir, int &lock_fd) {
    if (dir.empty()) return;
    size_t slash = dir.rfind('/');
    std::string base = slash == std::string::npos ? "." : dir.substr(0, slash);
    std::string name = dir.substr(slash == std::string::npos ? 0 : slash + 1);
    int base_fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int dir_fd = base_fd < 0 ? -1
                             : openat(base_fd, name.c_str(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd >= 0) {
        remove_folder(base_fd, name.c_str(), dir_fd);
        close(dir_fd);
    }
    if (base_fd >= 0) close(base_fd);
    if (lock_fd >= 0) close(lock_fd); // the lock goes with its file's last descriptor
    lock_fd = -1;
}

void s_art_dir_clear_stale(const std::string &base) {
    int base_fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base_fd < 0) return;
    int listed = dup(base_fd);
    DIR *d = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!d) {
        if (listed >= 0) close(listed);
        close(base_fd);
        return;
    }
    std::vector<std::string> names;
    while (dirent *e = readdir(d))
        if (!std::strncmp(e->d_name, PREFIX, std::strlen(PREFIX))) names.push_back(e->d_name);
    closedir(d);
    for (const std::string &n : names) clear_if_stale(base_fd, n.c_str());
    close(base_fd);
}
