// The display going away (the X server ends, the session closes, a forwarded connection drops).
// Xlib's own handler for a broken connection calls exit(), whose exit handlers can wait for ever
// on the frame thread; this one says so and ends the process at once. Nothing is left to restore
// on a display that is gone, and the sound device closes with the process.
#include "system/system_sdl.h"

#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// Xlib's handler type and setter, looked up in the library SDL has loaded: the program does not
// link Xlib itself and runs without it on other video drivers.
using IOErrorHandler = int (*)(void *display);
using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler handler);

int on_display_lost(void *) {
    const char text[] = "korvath: the connection to the display is gone\n";
    ssize_t written = write(2, text, sizeof text - 1);
    (void)written;
    _exit(0);
}

} // namespace

void s_watch_display() {
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    void *xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return;
    auto set = reinterpret_cast<SetIOErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
    if (set) set(on_display_lost);
    dlclose(xlib); // the library stays loaded: SDL holds it
}
