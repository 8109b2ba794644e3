// v_setmode: the frame buffer's size and format and the full-screen choice, before any window.
#include "system/panic.h"
#include "system/system.h"
#include "video/video.h"

void v_setmode(int32_t width, int32_t height, int32_t bpp, uint8_t fullscreen) {
    video.width = width;
    video.height = height;
    video.bpp = bpp;
    video.pitch = width * ((bpp + 7) / 8);
    video.fullscreen = fullscreen;
    video.converter_row = -1;

    if (s_option("gdi")) video.fullscreen = 0;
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
