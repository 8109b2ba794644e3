// The teardown, s_shutdown and the message box.
#include "memory/heap.h"
#include "system/panic.h"
#include "system/system.h"
#include "system/system_sdl.h"
#include "video/video.h"

#include <cstdarg>
#include <cstdio>

void s_teardown() {
    v_closescreen();
    h_done();
    s_timer_end();
}

void s_report(const char *caption, const char *text, uint32_t flags) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    // Fails without a display; standard error is then what the user sees.
    SDL_ShowSimpleMessageBox(flags, caption, text, s_window);
}

void s_shutdown(const char *format, ...) {
    s_teardown();
    char text[256];
    va_list args;
    va_start(args, format);
    s_format(text, format, args);
    va_end(args);
    if (!text[0]) return; // the orderly shutdown: no box
    s_report("korvath", text, SDL_MESSAGEBOX_INFORMATION);
}
