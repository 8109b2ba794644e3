// The SDL message box.
#include "system/panic.h"
#include "system/system.h"
#include "system/system_sdl.h"

void s_report(const char *caption, const char *text, bool error) {
    s_print_report(caption, text, error);
    // Fails without a display; standard error is then what the user sees.
    s_box_shown(true);
    SDL_ShowSimpleMessageBox(error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION, caption,
                             text, s_window);
    s_box_shown(false);
}
