// v_openscreen and v_closescreen: the window, the choice of presentation path and the frame
// thread; the teardown under the video lock.
#include "system/panic.h"
#include "system/system.h"
#include "system/system_sdl.h"
#include "video/pace.h"
#include "video/scale.h"
#include "video/video.h"
#include "video/video_sdl.h"

#include <cstdio>
#include <cstdlib>

namespace {

// "-v": one line naming the presentation path, the converter row and the frame's scale.
void describe() {
    if (!s_option("v")) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(s_window, &w, &h);
    int32_t scale = v_scale100(v_fitrect(w, h, video.width, video.height), video.width);
    std::fprintf(stderr, "video: %s %s, converter row %d, scale %d.%02d (SDL video driver %s)\n",
                 dx_active() ? "surface" : "gdi", video.fullscreen ? "fullscreen" : "windowed",
                 dx_active() ? video.converter_row : -1, scale / 100, scale % 100,
                 SDL_GetCurrentVideoDriver());
}

} // namespace

void v_openscreen(int32_t width, int32_t height, int32_t bpp, uint8_t fullscreen,
                  int (*frame)(void *)) {
    v_setmode(width, height, bpp, fullscreen);

    if (!s_initialized) s_panic("use s_windows_init!");
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        const char *display = std::getenv("DISPLAY");
        const char *wayland = std::getenv("WAYLAND_DISPLAY");
        if ((!display || !*display) && (!wayland || !*wayland))
            s_reason("no display (DISPLAY is not set)");
        else
            s_reason("%s", SDL_GetError());
        s_panic("WinMain: RegisterClass failed");
    }

    // Windowed: a client area of width x height times the zoom at the default position, which
    // the user may resize. Full screen: a borderless window over the whole screen at (0, 0),
    // also without a window manager.
    uint32_t flags = SDL_WINDOW_SHOWN;
    SDL_Rect place{SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height};
    if (!video.fullscreen) {
        SDL_Rect usable;
        int32_t zoom = SDL_GetDisplayUsableBounds(0, &usable) == 0
                           ? v_windowzoom(usable.w, usable.h)
                           : v_zoomoption();
        place.w = width * zoom;
        place.h = height * zoom;
        flags |= SDL_WINDOW_RESIZABLE;
    } else {
        SDL_ShowCursor(SDL_DISABLE);
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
        if (SDL_GetDisplayBounds(0, &place) != 0) place = SDL_Rect{0, 0, width, height};
    }
    s_window = SDL_CreateWindow(s_title, place.x, place.y, place.w, place.h, flags);
    if (!s_window) {
        s_reason("%s", SDL_GetError());
        s_panic("WinMain: could not create window");
    }
    SDL_StopTextInput(); // keys only: no input method between the keyboard and the key state

    if (s_option("gdi") || !v_initbuffer_dx()) v_initbuffer();
    // Neither path's presentation waits for the display (SDL's software renderer does not):
    // frames are paced by the display's refresh rate.
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(s_window);
    v_setpace(SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0, false);
    describe();

    s_timer_begin();
    s_start_frame_thread(frame);
}

void v_closescreen() {
    v_reportframes();
    s_saver_on();
    {
        std::lock_guard hold(v_lock);
        // Back to the desktop (and its display mode), so a box that follows is seen.
        if (s_window && video.fullscreen) SDL_SetWindowFullscreen(s_window, 0);
        if (dx_active())
            dx_release();
        else
            v_releasebuffer();
    }
    v_wake();
}
