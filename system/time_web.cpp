// s_time: the page's clock (performance.now) in milliseconds. There is no timer resolution to
// raise and no screen saver a page could switch off, so those requests do nothing.
#include "system/system.h"

#include <emscripten.h>

uint32_t s_time() {
    return static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now()));
}
void s_timer_begin() {}
void s_timer_end() {}
void s_saver_off() {}
void s_saver_on() {}
