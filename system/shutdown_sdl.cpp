// The SDL message box.
#include "system/system.h"
#include "system/system_sdl.h"

#include <cstdio>

void s_report(const char *caption, const char *text, bool error) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    // Fails without a display; standard error is then what the user sees.
    s_box_shown(true);
    SDL_ShowSimpleMessageBox(error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION, caption,
                             text, s_window);
    s_box_shown(false);
}
