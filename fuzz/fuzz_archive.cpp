// Fuzzes open_archive and l_loadfile with a crafted host file: every entry of the directory is
// loaded, half of them into a small internal heap.
#include "archive/archive.h"
#include "memory/heap.h"
#include "tests/support/panic_throw.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = [] {
        install_throwing_panic_handler();
        const char *dir = std::getenv("TMPDIR");
        return std::string(dir ? dir : "/tmp") + "/korvath-fuzz-archive-" +
               std::to_string(getpid()) + ".exe";
    }();
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    try {
        open_archive(path.c_str());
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
    std::remove(path.c_str());
    return 0;
}
