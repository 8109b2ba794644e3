// The teardown and s_shutdown, shared by the back-ends.
#include "memory/heap.h"
#include "system/failure.h"
#include "system/panic.h"
#include "system/system.h"
#include "video/video.h"

#include <cstdarg>

void s_teardown() {
    s_now_playing_end();
    v_closescreen();
    h_done();
    s_timer_end();
}

void s_shutdown(const char *format, ...) {
    s_teardown();
    char text[256];
    va_list args;
    va_start(args, format);
    s_format(text, format, args);
    va_end(args);
    if (!text[0]) return; // the orderly shutdown: no box
    s_report("korvath", text, false);
}
