// Preloaded into the program by the desktop_no_libdbus test: dlopen refuses libdbus-1, as on a
// system without it, and opens everything else as usual.
#include <cstring>
#include <dlfcn.h>

extern "C" void *dlopen(const char *file, int mode) {
    using Open = void *(*)(const char *, int);
    static Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    if (file && std::strstr(file, "libdbus-1")) return nullptr;
    return next(file, mode);
}
