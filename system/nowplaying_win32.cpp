// What plays, on Windows: the media keys reach the window as keys and WM_APPCOMMAND (pump_win32),
// and the window's title stays the disk's own; nothing else is told.
#include "system/system.h"

void s_now_playing(const SNowPlaying &) {}
void s_now_playing_end() {}
