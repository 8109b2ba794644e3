// l_loadpic: picks the loader by the name's extension.
#include "picture/picture.h"
#include "system/panic.h"

#include <cstring>

namespace {

struct Loader {
    const char *extension; // lower case
    int32_t (*load)(const char *name, uint8_t **out, int32_t type, int32_t heap);
};

const Loader loaders[] = {
    {"scx", l_loadrix},
    {"rix", l_loadrix},
    {"gif", l_loadgif},
    {"jpg", l_loadjpeg},
};

// Compares with only A-Z folded, so other bytes (accented letters) must match exactly.
bool same_extension(const char *ext, const char *lower) {
    for (;; ext++, lower++) {
        char c = (*ext >= 'A' && *ext <= 'Z') ? char(*ext + ('a' - 'A')) : *ext;
        if (c != *lower) return false;
        if (!c) return true;
    }
}

} // namespace

int32_t l_loadpic(const char *name, uint8_t **out, int32_t type, int32_t heap) {
    // The text after the last dot; a name without a dot is its own extension.
    const char *dot = std::strrchr(name, '.');
    const char *ext = dot ? dot + 1 : name;
    for (const Loader &l : loaders)
        if (same_extension(ext, l.extension)) {
            // A decoder's message does not name the picture; the reason does.
            s_reason("while loading the picture %s", name);
            l_setpicrule(nullptr);
            int32_t size = l.load(name, out, type, heap);
            s_clear_reason();
            return size;
        }
    s_panic("l_loadpic: unidentified picture %s", name);
}
