// The Win32 message box.
#include "system/panic.h"
#include "system/system.h"
#include "system/system_win32.h"

#include <cstdlib>

// Writes the message to standard error first, then shows a box that blocks until dismissed, unless
// KORVATH_NO_BOX holds a non-empty value.
void s_report(const char *caption, const char *text, bool error) {
    s_print_report(caption, text, error);
    const char *no_box = std::getenv("KORVATH_NO_BOX");
    if (no_box && *no_box) return;
    MessageBoxW(s_window_gone ? nullptr : s_window, s_widen(text).c_str(), s_widen(caption).c_str(),
                MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}
