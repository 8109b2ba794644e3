// The "gdi" path: the frame buffer is copied into a streaming texture of its own format, which
// the renderer scales nearest-neighbour into the frame's place in the window (v_fitrect), black
// around it.
#include "system/panic.h"
#include "system/system_sdl.h"
#include "video/scale.h"
#include "video/video.h"
#include "video/video_sdl.h"

#include <cstdlib>

namespace {
// Both are null outside the span from v_initbuffer to v_releasebuffer.
SDL_Renderer *renderer = nullptr;
SDL_Texture *texture = nullptr;
} // namespace

void v_initbuffer() {
    uint32_t format;
    if (video.bpp == 16)
        format = SDL_PIXELFORMAT_RGB565;
    else if (video.bpp == 32)
        format = SDL_PIXELFORMAT_RGB888; // 0x00RRGGBB
    else
        s_panic("v_initbuffer: %dbit color depth is not supported.", video.bpp);

    // SDL reads this hint when a texture is created, so it has to come before SDL_CreateTexture.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    renderer = SDL_CreateRenderer(s_window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) s_panic("v_initbuffer: can't create the renderer (%s)", SDL_GetError());
    texture =
        SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, video.width, video.height);
    if (!texture) s_panic("v_initbuffer: can't create the texture (%s)", SDL_GetError());

    video.buffer_size = video.height * video.pitch;
    // calloc zeroes the buffers, so both start black in either format.
    for (uint8_t *&buffer : video.v_buffers) {
        buffer = static_cast<uint8_t *>(std::calloc(size_t(video.buffer_size), 1));
        if (!buffer) s_panic("v_initbuffer: not enough memory for v_buffers.");
    }
}

void v_putbuffer(uint8_t *buffer) {
    // v_serve calls this holding v_lock, which is not recursive: it is released before the panic
    // so that code run from there can take it.
    if (buffer != video.v_buffers[0] && buffer != video.v_buffers[1]) {
        v_lock.unlock();
        s_panic("v_putbuffer: buffer is not initialized");
    }
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
    VideoRect r = v_fitrect(out_w, out_h, video.width, video.height), borders[4];
    SDL_Rect rects[4];
    int32_t n = v_borders(out_w, out_h, r, borders);
    for (int32_t i = 0; i < n; i++)
        rects[i] = {borders[i].x, borders[i].y, borders[i].w, borders[i].h};
    // SDL does not promise that the back buffer survives a present, so the borders are painted
    // again for each frame; the frame itself covers the rest.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    if (n) SDL_RenderFillRects(renderer, rects, n);
    // The texture has the buffer's own pixel format, so rows are copied unconverted, video.pitch
    // bytes apart.
    SDL_UpdateTexture(texture, nullptr, buffer, video.pitch);
    SDL_Rect place{r.x, r.y, r.w, r.h};
    SDL_RenderCopy(renderer, texture, nullptr, &place);
    SDL_RenderPresent(renderer);
}

void v_releasebuffer() {
    // The texture goes first, because destroying the renderer would free it too and leave this
    // pointer dangling.
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    texture = nullptr;
    renderer = nullptr;
    // A null v_buffers[0] also tells v_present and v_serve that the video is gone; with every
    // pointer cleared, a second call does nothing.
    for (uint8_t *&buffer : video.v_buffers) {
        std::free(buffer);
        buffer = nullptr;
    }
}
