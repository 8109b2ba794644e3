// s_windows_init: the command line, the input state, SDL's video services and the failure handler.
#include "system/panic.h"
#include "system/system.h"
#include "system/system_sdl.h"

#include <cstdlib>
#include <cstring>

SDL_Window *s_window = nullptr;
bool s_initialized = false;
std::atomic<uint32_t> s_event_present{0};
std::atomic<uint32_t> s_event_close{0};
std::atomic<uint32_t> s_event_failure{0};

namespace {
SDL_threadID main_thread;
}

bool s_on_main_thread() {
    return SDL_ThreadID() == main_thread;
}

void s_post(uint32_t type) {
    SDL_Event event{};
    event.type = type;
    SDL_PushEvent(&event);
}

void s_windows_init(int argc, char **argv) {
    main_thread = SDL_ThreadID();
    s_set_panic_handler(s_fail);

    s_input_init(argc, argv);
    s_signals_init();

    // SDL would switch the screen saver off by itself; s_saver_off decides that instead.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The window's surface is the display's own framebuffer in the screen's pixel format, not a
    // texture that SDL would put in its place.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Only drivers that show a window on a screen; never an invisible off-screen one (the
    // SDL_VIDEODRIVER environment variable still decides when set).
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland,kmsdrm");
    // Without a display this fails; v_openscreen reports it when it needs the window.
    SDL_Init(SDL_INIT_VIDEO);
    s_watch_display();
    uint32_t first = SDL_RegisterEvents(3);
    s_event_present = first;
    s_event_close = first + 1;
    s_event_failure = first + 2;
    s_initialized = true;
}

// Sanitizer builds: LeakSanitizer reads its default suppressions here, so every run of such a
// build (tests, scripts, by hand) leaves out what the program cannot free. libdbus keeps 1,032
// bytes that SDL's video start-up made it allocate; SDL does not shut libdbus down at its own
// end, since another user of libdbus in the process may still need it. Any other leak is
// reported.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
