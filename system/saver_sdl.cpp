// The screen saver: switched off at start-up if it was on, and back on at shutdown.
#include "system/system.h"

#include <SDL.h>

namespace {
// 1 or 0 once s_saver_off has looked; -1 (unknown) before, so a fatal error before that
// leaves the saver as the user has it instead of switching it on.
int32_t saver_was_on = -1;
} // namespace

void s_saver_off() {
    saver_was_on = SDL_IsScreenSaverEnabled() ? 1 : 0;
    if (saver_was_on == 1) SDL_DisableScreenSaver();
}

void s_saver_on() {
    if (saver_was_on == 1) SDL_EnableScreenSaver();
}
