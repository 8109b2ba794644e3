// s_time: SDL's millisecond clock. SDL has no timer resolution to raise, so the requests do
// nothing.
#include "system/system.h"

#include <SDL.h>

uint32_t s_time() {
    return uint32_t(SDL_GetTicks64());
}
void s_timer_begin() {}
void s_timer_end() {}
