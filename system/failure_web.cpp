// Web back-end of the failure handler: the message goes to standard error, the browser's console
// and a box over the page; the music stops and the program ends (the page stays).
#include "system/failure.h"
#include "system/panic.h"
#include "system/system.h"
#include "system/system_web.h"

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>

EM_JS(void, web_show_box, (const char *caption, const char *text, int error), {
    var c = UTF8ToString(caption), t = UTF8ToString(text);
    if (error)
        console.error(c + ": " + t);
    else
        console.info(c + ": " + t);
    if (Module.korvathShowBox) Module.korvathShowBox(c, t, !!error);
});

// Standard error (the console) gets the message and, after a fatal one, the line saying why.
void s_report(const char *caption, const char *text, bool error) {
    s_print_report(caption, text, error);
    std::fflush(stderr);
    web_show_box(caption, text, error ? 1 : 0);
}

[[noreturn]] void s_fail_on_main(const char *text) {
    s_destroy_steps(); // the music stopped once the frame routine has run, the teardown
    s_report("korvath system panic", text, true);
    std::exit(0);
}

// One thread: a failure never comes from another one.
void s_post_failure() {}
[[noreturn]] void s_park_frame_thread() {
    std::abort();
}
