// snd_load_file: a module file read whole and handed to snd_load_memory.
#include "sound/sound.h"
#include "sound/sound_load.h"

#include "archive/archive.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

uint32_t snd_load_file(const char *name) {
    // Only a regular file is opened: a pipe or a device could block the player for ever.
    char why[256];
    l_file file(l_openfile(name, why, sizeof why));
    if (!file) return snd_fail("%s", why);
    // The size of the file opened, not of whatever the name means by now.
    int64_t size = l_filelength(file.get());
    if (size < 0) return snd_fail("%s", std::strerror(errno));
    if (static_cast<uintmax_t>(size) > SND_MAX_FILE)
        return snd_fail("too large (%lld bytes; a module may have %lld)",
                        static_cast<long long>(size), static_cast<long long>(SND_MAX_FILE));
    std::vector<unsigned char> data(static_cast<size_t>(size));
    if (std::fread(data.data(), 1, data.size(), file.get()) != data.size())
        return snd_fail("short read");
    return snd_load_memory(data.data(), data.size());
}
