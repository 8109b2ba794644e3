// Fuzzes open_archive and l_loadfile with a crafted host file: every entry of the directory is
// loaded, half of them into a small internal heap. The host is a file in memory (memfd), opened
// by its /proc/self/fd name, so both open the input as they open a disk's program.
#include "archive/archive.h"
#include "memory/heap.h"
#include "tests/support/panic_throw.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The memory file's name, its contents replaced by `data`.
const char *host_file(const uint8_t *data, size_t size) {
    static const int fd = memfd_create("korvath-fuzz-archive", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
    if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    return path.c_str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = (install_throwing_panic_handler(), true);
    (void)ready;
    try {
        open_archive(host_file(data, size));
    } catch (const Panic &) {
    }
    h_init(1 << 16);
    for (int32_t i = 0; i < l_entrycount(); i++) {
        // The name as stored: found in the archive, so nothing is read from the disk.
        char name[14] = {};
        std::memcpy(name, l_entry(i)->name, 13);
        int32_t heap = i % 2 ? 4 : 0;
        try {
            uint8_t *out = nullptr;
            int32_t got = l_loadfile(name, &out, heap);
            if (got < 0) std::abort();
            if (got > 0) out[got - 1] ^= out[0]; // the whole buffer is ours
            if (heap == 0) std::free(out);
        } catch (const Panic &) {
        }
    }
    h_done();
    l_closearchive();
    return 0;
}
