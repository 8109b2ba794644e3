// The teardown, s_shutdown and the message box.
#include "memory/heap.h"
#include "system/panic.h"
#include "system/system.h"
#include "system/system_win32.h"
#include "video/video.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// Tears the program down, then formats the closing text and reports it on standard error before
// any box.
void s_teardown() {
    v_closescreen();
    h_done();
    s_timer_end();
}

void s_report(const char *caption, const char *text, UINT icon) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    const char *no_box = std::getenv("KORVATH_NO_BOX");
    // A variable that is set but empty still lets the box show.
    if (no_box && *no_box) return;
    MessageBoxA(s_window, text, caption, MB_OK | icon);
}

void s_shutdown(const char *format, ...) {
    // Runs before the box, which blocks until dismissed, so v_closescreen doesn't wait for the
    // user.
    s_teardown();
    char text[256];
    va_list args;
    va_start(args, format);
    s_format(text, format, args);
    va_end(args);
    if (!text[0]) return; // the orderly shutdown: no box
    s_report("korvath", text, MB_ICONINFORMATION);
}
