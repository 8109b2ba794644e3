// The screen saver: switched off at start-up if it was on, and back on at shutdown. Neither
// change is written to the user's profile.
#include "system/system.h"

#include <windows.h>

namespace {
// 1 or 0 once s_saver_off has looked; -1 (unknown) before, so a fatal error before that
// leaves the saver as the user has it instead of switching it on.
int32_t saver_was_on = -1;
} // namespace

void s_saver_off() {
    BOOL active = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    saver_was_on = active ? 1 : 0;
    if (saver_was_on == 1) SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
}

void s_saver_on() {
    if (saver_was_on == 1) SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
}
