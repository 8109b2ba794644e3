// The surface path: each frame is converted straight into the window's own surface by the row
// converter matching the surface's pixel format, then shown. Full screen asks for a display mode
// of the frame buffer's size and depth first and without one covers the desktop. A window of
// another size than the frame (full screen, zoomed, resized) shows the frame at its place from
// v_fitrect: converted at its own size, scaled nearest-neighbour, black around it.
#include "system/system_sdl.h"
#include "video/rowmap.h"
#include "video/rows.h"
#include "video/scale.h"
#include "video/video.h"
#include "video/video_sdl.h"

#include <cstring>
#include <vector>

namespace {

bool active = false;
bool mode_set = false;         // a display mode of the frame buffer's own size is in force
bool owns_buffers = false;     // v_buffers hold this path's frame buffers
SDL_Surface *scaled = nullptr; // the frame in the window's format, when shown scaled

// The window's surface the frame was last sent to and the frame's place in it, and the source
// column of each output column when scaled.
const SDL_Surface *shown_surface = nullptr;
int shown_w = 0, shown_h = 0;
VideoRect shown_rect{0, 0, 0, 0};
std::vector<int32_t> columns;
bool damaged = true; // the window's contents may be spoilt: send the whole frame

// Full screen: the display mode width x height at the frame buffer's depth, if the display has it.
bool set_mode() {
    int display = SDL_GetWindowDisplayIndex(s_window);
    for (int i = 0, n = SDL_GetNumDisplayModes(display); i < n; i++) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
        if (mode.w != video.width || mode.h != video.height ||
            int32_t(SDL_BITSPERPIXEL(mode.format)) != video.bpp)
            continue;
        if (SDL_SetWindowDisplayMode(s_window, &mode) != 0 ||
            SDL_SetWindowFullscreen(s_window, SDL_WINDOW_FULLSCREEN) != 0) {
            SDL_SetWindowFullscreen(s_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
            return false;
        }
        mode_set = true;
        return true;
    }
    return false;
}

bool same_format(const SDL_PixelFormat *f) {
    const PixelFormat &s = video.screen_format;
    return f->BitsPerPixel == s.bpp && f->Rmask == s.red_mask && f->Gmask == s.green_mask &&
           f->Bmask == s.blue_mask && f->Amask == s.alpha_mask;
}

// A surface of the frame's size in the window surface's format, for frames shown scaled.
SDL_Surface *staging(uint32_t format) {
    if (scaled && scaled->format->format == format) return scaled;
    if (scaled) SDL_FreeSurface(scaled);
    scaled = SDL_CreateRGBSurfaceWithFormat(0, video.width, video.height,
                                            int(SDL_BITSPERPIXEL(format)), format);
    if (scaled) SDL_SetSurfaceBlendMode(scaled, SDL_BLENDMODE_NONE);
    return scaled;
}

// Paints black what the frame at r leaves of the surface.
void fill_borders(SDL_Surface *surface, const VideoRect &r) {
    VideoRect borders[4];
    for (int32_t i = 0, n = v_borders(surface->w, surface->h, r, borders); i < n; i++) {
        SDL_Rect b{borders[i].x, borders[i].y, borders[i].w, borders[i].h};
        SDL_FillRect(surface, &b, SDL_MapRGB(surface->format, 0, 0, 0));
    }
}

// Copies a scaled row: output pixel i takes the source pixel at byte offset columns[i].
void scale_row(const uint8_t *in, uint8_t *out, const std::vector<int32_t> &columns,
               int32_t bytes) {
    const size_t n = columns.size();
    if (bytes == 4) {
        auto *o = reinterpret_cast<uint32_t *>(out);
        for (size_t i = 0; i < n; i++) std::memcpy(o + i, in + columns[i], 4);
    } else if (bytes == 2) {
        auto *o = reinterpret_cast<uint16_t *>(out);
        for (size_t i = 0; i < n; i++) std::memcpy(o + i, in + columns[i], 2);
    } else {
        for (size_t i = 0; i < n; i++)
            std::memcpy(out + i * size_t(bytes), in + columns[i], size_t(bytes));
    }
}

// Shows a frame at r, sending the display only the rows that differ from the frame shown last
// (v_changedrows). One to one, changed rows are converted straight into the window's surface;
// scaled, into a surface of the frame's size, and the output rows they cover are scaled
// nearest-neighbour from there: output pixel (x, y) of r shows frame pixel
// (x * width / r.w, y * height / r.h), the same mapping as a click's. The whole frame goes out
// after anything that may have spoilt the window's contents (a new surface or place, an expose).
void show_rows(SDL_Surface *surface, const uint8_t *buffer, const VideoRect &r) {
    const bool one = r.w == video.width && r.h == video.height;
    const int32_t bytes = surface->format->BytesPerPixel;
    SDL_Surface *frame = one ? nullptr : staging(surface->format->format);
    if (!one && !frame) return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    const bool moved = damaged || surface != shown_surface || surface->w != shown_w ||
                       surface->h != shown_h || r.x != shown_rect.x || r.y != shown_rect.y ||
                       r.w != shown_rect.w || r.h != shown_rect.h;
    VideoRun runs[V_MAX_RUNS];
    bool full;
    const int32_t count = v_changedrows(buffer, moved, runs, &full);
    if (full) {
        fill_borders(surface, r);
        columns.resize(size_t(r.w));
        for (int32_t x = 0; x < r.w; x++)
            columns[size_t(x)] = int32_t(int64_t{x} * video.width / r.w) * bytes;
    }
    uint8_t *place = static_cast<uint8_t *>(surface->pixels) + r.y * surface->pitch + r.x * bytes;
    SDL_Rect rects[V_MAX_RUNS];
    int32_t shown_runs = 0;
    for (int32_t i = 0; i < count; i++) {
        const int32_t y = runs[i].y, end = y + runs[i].h;
        const uint8_t *from = buffer + size_t(y) * size_t(video.pitch);
        // The output rows that show them: [first, last) of r.
        int32_t first = y, last = end;
        if (one) {
            video.convert(from, place + y * surface->pitch, video.pitch, surface->pitch, end - y);
        } else {
            auto *pixels = static_cast<uint8_t *>(frame->pixels);
            video.convert(from, pixels + y * frame->pitch, video.pitch, frame->pitch, end - y);
            first = v_outrow(y, video.height, r.h);
            last = v_outrow(end, video.height, r.h);
            for (int32_t oy = first; oy < last; oy++) {
                const int64_t sy = v_framerow(oy, video.height, r.h);
                scale_row(pixels + sy * frame->pitch, place + oy * surface->pitch, columns, bytes);
            }
        }
        if (last > first) rects[shown_runs++] = SDL_Rect{r.x, r.y + first, r.w, last - first};
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (full) {
        SDL_UpdateWindowSurface(s_window);
        shown_surface = surface;
        shown_w = surface->w;
        shown_h = surface->h;
        shown_rect = r;
        damaged = false;
    } else if (shown_runs > 0) {
        SDL_UpdateWindowSurfaceRects(s_window, rects, shown_runs);
    }
}

bool fail() {
    if (mode_set) SDL_SetWindowFullscreen(s_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    mode_set = false;
    dx_release();
    return false;
}

} // namespace

bool v_initbuffer_dx() {
    // Full screen without a display mode of the frame's size: the desktop-sized window, the frame
    // scaled into it.
    if (video.fullscreen) set_mode();
    SDL_Surface *surface = SDL_GetWindowSurface(s_window);
    if (!surface) return fail();
    const SDL_PixelFormat *f = surface->format;
    if (SDL_ISPIXELFORMAT_INDEXED(f->format) || f->BitsPerPixel < 15) return fail();

    dx_setscreenformat(f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask, f->Amask);

    // Both buffers come from the internal heap, which is released as a whole: they go into
    // v_buffers only once both exist, and leave it again with this path, so the other path's
    // release never sees them.
    dx_heapbuffers();
    owns_buffers = true;

    if (!dx_pickconverter()) return fail();
    active = true;
    return true;
}

bool dx_active() {
    return active;
}

void dx_present(uint8_t *buffer) {
    // The surface is fetched again each frame: SDL replaces it when the window changes.
    SDL_Surface *surface = SDL_GetWindowSurface(s_window);
    if (!surface || !same_format(surface->format)) return;
    VideoRect r = v_fitrect(surface->w, surface->h, video.width, video.height);
    if (r.w <= 0) return;
    show_rows(surface, buffer, r);
}

void dx_damage() {
    damaged = true;
}

void dx_release() {
    v_forgetrows();
    shown_surface = nullptr;
    damaged = true;
    if (scaled) SDL_FreeSurface(scaled);
    scaled = nullptr;
    if (owns_buffers) video.v_buffers[0] = video.v_buffers[1] = nullptr;
    owns_buffers = false;
    active = false;
}
