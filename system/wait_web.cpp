// The frame thread's wait on the web: the page presents every pass (its presentation gives the
// browser its turn), so the frame loop never waits here; a wait yields to the page for its time.
#include "system/system.h"

#include <emscripten.h>

void s_frame_wait(uint32_t ms) {
    emscripten_sleep(ms);
}

void s_frame_wake() {}
