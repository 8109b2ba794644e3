// v_openscreen and v_closescreen on the web: the frame buffers, the canvas's pixel layout (bytes
// red, green, blue, alpha) and its converter row; the frame routine goes to s_pump.
#include "system/panic.h"
#include "system/system.h"
#include "system/system_web.h"
#include "video/pace.h"
#include "video/video.h"
#include "video/video_web.h"

#include <cstdio>
#include <cstdlib>

uint8_t *v_canvas_pixels = nullptr;

namespace {
// A canvas's ImageData: one byte per channel, red first, alpha last (0xAABBGGRR little-endian).
constexpr PixelFormat canvas_format{32, 8,          8,          8,          0,         8,
                                    16, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
} // namespace

void v_openscreen(int32_t width, int32_t height, int32_t bpp, uint8_t fullscreen,
                  int (*frame)(void *)) {
    v_setmode(width, height, bpp, fullscreen);
    video.fullscreen = 0; // the page decides how large the canvas is shown
    video.screen_format = canvas_format;
    if (!dx_pickconverter()) s_panic("v_initbuffer: %dbit color depth is not supported.", bpp);

    video.buffer_size = video.height * video.pitch;
    for (uint8_t *&buffer : video.v_buffers) {
        buffer = static_cast<uint8_t *>(std::calloc(size_t(video.buffer_size), 1));
        if (!buffer) s_panic("v_initbuffer: not enough memory for v_buffers.");
    }
    v_canvas_pixels = static_cast<uint8_t *>(std::calloc(size_t(width) * size_t(height), 4));
    if (!v_canvas_pixels) s_panic("v_initbuffer: not enough memory for v_buffers.");
    v_canvas_init(width, height);
    // Each presentation waits for the browser's next animation frame: paced by the display.
    v_setpace(0, true);
    v_presentevery();
    if (s_option("v"))
        std::fprintf(stderr, "video: canvas windowed, converter row %d\n", video.converter_row);

    s_timer_begin();
    s_start_frame_thread(frame);
}

void v_closescreen() {
    v_reportframes();
    s_saver_on();
    for (uint8_t *&buffer : video.v_buffers) {
        std::free(buffer);
        buffer = nullptr;
    }
    std::free(v_canvas_pixels);
    v_canvas_pixels = nullptr;
}
