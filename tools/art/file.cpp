// Opening a maker's file for reading: only a regular file is opened, and a FIFO or a device is
// refused before anything waits on it (a plain fopen of a FIFO blocks until a writer comes).
#include "tools/art/art.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::FILE *art_open_regular(const std::string &path, std::string &error) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return error = std::strerror(errno), nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return error = "not a regular file", nullptr;
    }
    // Reads of a regular file never wait; the flag is cleared all the same, for stdio.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE *f = fdopen(fd, "rb");
    if (!f) {
        error = std::strerror(errno);
        close(fd);
    }
    return f;
}
