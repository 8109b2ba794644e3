// v_setmode: the frame buffer's size and format and the full-screen choice, before any window;
// v_zoomoption: the window's scale from "-zoom N".
#include "system/panic.h"
#include "system/system.h"
#include "video/scale.h"
#include "video/video.h"

#include <cstring>

// Fills the shared video record that window sizing and buffer set-up read afterwards, so the
// back-ends call it first. The zoom functions below parse the command line afresh on each call and
// keep no state.
void v_setmode(int32_t width, int32_t height, int32_t bpp, uint8_t fullscreen) {
    video.width = width;
    video.height = height;
    video.bpp = bpp;
    // Bits round up to whole bytes: 640 pixels at 16 bits give 1280 bytes a row, with no padding.
    video.pitch = width * ((bpp + 7) / 8);
    video.fullscreen = fullscreen;
    video.converter_row = -1;

    if (s_option("gdi")) video.fullscreen = 0;
    // Tested after "gdi", so "fullscreen" overrides that, while "windowed" beats both.
    if (s_option("windowed"))
        video.fullscreen = 0;
    else if (s_option("fullscreen"))
        video.fullscreen = 1;

    if (bpp == 16)
        video.buffer_format = v_format16;
    else if (bpp == 32)
        video.buffer_format = v_format32;
    else
        s_panic("v_initbuffer: %dbit color depth is not supported.", bpp);
}

int32_t v_zoomoption() {
    if (!s_cmdline) return 1;
    const char *at = nullptr;
    for (const char *p = s_cmdline; (p = std::strstr(p, "zoom")); p++)
        if (p > s_cmdline && (p[-1] == '-' || p[-1] == '/')) {
            at = p + 4;
            break;
        }
    if (!at) return 1;
    while (*at == ' ' || *at == '=') at++;
    int32_t n = 0;
    // Three digits at most keep n below 1000, so it can't overflow; "-zoom 1000" reads as 100,
    // then becomes V_MAXZOOM.
    for (int digits = 0; *at >= '0' && *at <= '9' && digits < 3; at++, digits++)
        n = n * 10 + (*at - '0');
    if (n < 1) return 1;
    return n > V_MAXZOOM ? V_MAXZOOM : n;
}

int32_t v_windowzoom(int32_t avail_w, int32_t avail_h) {
    int32_t zoom = v_zoomoption();
    // A 640x480 frame at zoom 3 in 1920x1040 needs 1440 rows, so it drops to 2.
    while (zoom > 1 &&
           (int64_t{video.width} * zoom > avail_w || int64_t{video.height} * zoom > avail_h))
        zoom--;
    return zoom;
}
