// s_time and the 1 ms timer resolution: the multimedia timer.
#include "system/system.h"

#include <windows.h>

#include <mmsystem.h>

namespace {
bool raised = false; // the 1 ms request is in force; ended once however often teardown runs
}

uint32_t s_time() {
    return uint32_t(timeGetTime());
}

void s_timer_begin() {
    if (raised) return;
    timeBeginPeriod(1);
    raised = true;
}

void s_timer_end() {
    if (!raised) return;
    timeEndPeriod(1);
    raised = false;
}
