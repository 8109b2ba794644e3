// Where a file outside the archive is found: beside the program first, then in the working
// folder. The program's folder comes from its path, which the platform reports (s_exepath), so
// the disk plays whichever folder it was started from, also through a link to the program.
#include "archive/archive.h"

#include "system/panic.h"
#include "system/system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

char program_dir[1024]; // with its trailing separator; "" when unknown

bool separator(char c) {
#if defined(_WIN32)
    if (c == '\\' || c == ':') return true;
#endif
    return c == '/';
}

// A name that already says where it lies is used as it is.
bool absolute(const char *name) {
#if defined(_WIN32)
    if (name[0] && name[1] == ':') return true;
#endif
    return separator(name[0]);
}

} // namespace

void l_setprogrampath(const char *path) {
    program_dir[0] = 0;
    if (!path) return;
    size_t cut = 0;
    for (size_t i = 0; path[i]; i++)
        if (separator(path[i])) cut = i + 1;
    if (cut == 0 || cut >= sizeof program_dir) return;
    std::memcpy(program_dir, path, cut);
    program_dir[cut] = 0;
}

const char *l_programdir() {
    return program_dir;
}

std::filesystem::path l_path(const char *path) {
    return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t *>(path)));
}

void l_findfile(const char *name, char *path, size_t size) {
    if (program_dir[0] && name[0] && !absolute(name)) {
        int n = std::snprintf(path, size, "%s%s", program_dir, name);
        std::error_code ec;
        // Anything of that name beside the program is the file meant, even when it cannot be
        // read: the reason then names it.
        if (n > 0 && size_t(n) < size &&
            std::filesystem::exists(std::filesystem::symlink_status(l_path(path), ec)))
            return;
    }
    std::snprintf(path, size, "%s", name);
}

std::FILE *l_openfile(const char *path, char *why, size_t why_size) {
#if defined(_WIN32)
    // No pipes to block on here: the name's type is checked, then the file opened.
    std::error_code ec;
    std::filesystem::file_status st = std::filesystem::status(l_path(path), ec);
    if (ec) {
        std::snprintf(why, why_size, "%s", ec.message().c_str());
        return nullptr;
    }
    if (std::filesystem::is_directory(st)) {
        std::snprintf(why, why_size, "%s", std::generic_category().message(EISDIR).c_str());
        return nullptr;
    }
    if (!std::filesystem::is_regular_file(st)) {
        std::snprintf(why, why_size, "not a regular file");
        return nullptr;
    }
    std::FILE *f = s_fopen(path, "rb");
    if (!f) std::snprintf(why, why_size, "%s", std::strerror(errno));
    return f;
#else
    // Opened first without blocking (a pipe with no writer would block the open itself), then
    // the descriptor is checked: a check of the name before opening could be raced by a pipe
    // put in its place.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::snprintf(why, why_size, "%s", std::strerror(errno));
        return nullptr;
    }
    struct stat st;
    const char *refused = nullptr;
    if (fstat(fd, &st) != 0)
        refused = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        refused = std::strerror(EISDIR);
    else if (!S_ISREG(st.st_mode))
        refused = "not a regular file";
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        refused = std::strerror(errno);
    if (refused) {
        std::snprintf(why, why_size, "%s", refused);
        close(fd);
        return nullptr;
    }
    std::FILE *f = fdopen(fd, "rb");
    if (!f) {
        std::snprintf(why, why_size, "%s", std::strerror(errno));
        close(fd);
    }
    return f;
#endif
}

int64_t l_filelength(std::FILE *f) {
#if defined(_WIN32)
    struct _stat64 st;
    if (_fstat64(_fileno(f), &st) != 0) return -1;
#else
    struct stat st;
    if (fstat(fileno(f), &st) != 0) return -1;
#endif
    return static_cast<int64_t>(st.st_size);
}

void l_reason(const char *name, const char *path, const char *why) {
    if (std::strcmp(path, name) == 0 && program_dir[0] && !absolute(name))
        s_reason("%s: %s (in the working folder; nothing of that name beside the program in %s)",
                 name, why, program_dir);
    else
        s_reason("%s: %s", path, why);
}
