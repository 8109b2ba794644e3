// The surface path: each frame is converted straight into the window's own surface by the row
// converter matching the surface's pixel format, then shown. Full screen asks for a display mode
// of the frame buffer's size and depth first. A window of another size (zoomed or resized) shows
// the frame at its place from v_fitrect: converted at its own size, scaled nearest-neighbour, black
// around it.
#include "memory/heap.h"
#include "system/panic.h"
#include "system/system_sdl.h"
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

// One to one: the frame as last sent to the window's surface, and that surface.
constexpr int32_t V_FULL_EVERY = 60; // frames between two whole frames sent
constexpr int32_t V_MAX_RUNS = 16;   // rectangles of changed rows sent at most
std::vector<uint8_t> shown;
const SDL_Surface *shown_surface = nullptr;
int shown_w = 0, shown_h = 0;
int32_t since_full = 0;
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
            SDL_SetWindowFullscreen(s_window, SDL_WINDOW_FULLSCREEN) != 0)
            return false;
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

// Shows a frame one to one at r, sending the display only the rows that differ from the frame
// shown last: most frames differ from the one before in a few rows or none (the clock changes
// once a second, the dial with the music's order). The whole frame goes out after anything that
// may have spoilt the window's contents (a new surface, an expose) and once every V_FULL_EVERY
// frames.
void show_rows(SDL_Surface *surface, const uint8_t *buffer, const VideoRect &r) {
    const bool full = damaged || surface != shown_surface || surface->w != shown_w ||
                      surface->h != shown_h || ++since_full >= V_FULL_EVERY ||
                      shown.size() != size_t(video.buffer_size);
    if (full) {
        shown.assign(size_t(video.buffer_size), 0);
        fill_borders(surface, r);
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    uint8_t *place = static_cast<uint8_t *>(surface->pixels) + r.y * surface->pitch +
                     r.x * surface->format->BytesPerPixel;
    SDL_Rect runs[V_MAX_RUNS];
    int32_t count = 0;
    for (int32_t y = 0; y < video.height;) {
        const size_t at = size_t(y) * size_t(video.pitch);
        if (!full && std::memcmp(buffer + at, shown.data() + at, size_t(video.pitch)) == 0) {
            y++;
            continue;
        }
        // A run of changed rows, converted together.
        int32_t end = y + 1;
        while (end < video.height && (full || std::memcmp(buffer + size_t(end) * video.pitch,
                                                          shown.data() + size_t(end) * video.pitch,
                                                          size_t(video.pitch)) != 0))
            end++;
        video.convert(buffer + at, place + y * surface->pitch, video.pitch, surface->pitch,
                      end - y);
        std::memcpy(shown.data() + at, buffer + at, size_t(end - y) * size_t(video.pitch));
        if (count == V_MAX_RUNS) { // too many: one rectangle from here to the last row
            runs[count - 1].h = r.y + video.height - runs[count - 1].y;
        } else {
            runs[count++] = SDL_Rect{r.x, r.y + y, r.w, end - y};
        }
        y = end;
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (full) {
        SDL_UpdateWindowSurface(s_window);
        shown_surface = surface;
        shown_w = surface->w;
        shown_h = surface->h;
        damaged = false;
        since_full = 0;
    } else if (count > 0) {
        SDL_UpdateWindowSurfaceRects(s_window, runs, count);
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
    if (video.fullscreen && !set_mode()) return fail(); // refused: stretched "gdi" instead
    SDL_Surface *surface = SDL_GetWindowSurface(s_window);
    if (!surface) return fail();
    const SDL_PixelFormat *f = surface->format;
    if (SDL_ISPIXELFORMAT_INDEXED(f->format) || f->BitsPerPixel < 15) return fail();

    PixelFormat &s = video.screen_format;
    s = PixelFormat{};
    s.bpp = f->BitsPerPixel;
    s.red_mask = f->Rmask;
    s.green_mask = f->Gmask;
    s.blue_mask = f->Bmask;
    s.alpha_mask = f->Amask;
    uint32_t bits, shift;
    dx_decodemask(s.red_mask, &bits, &shift);
    s.red_bits = uint8_t(bits), s.red_shift = uint8_t(shift);
    dx_decodemask(s.green_mask, &bits, &shift);
    s.green_bits = uint8_t(bits), s.green_shift = uint8_t(shift);
    dx_decodemask(s.blue_mask, &bits, &shift);
    s.blue_bits = uint8_t(bits), s.blue_shift = uint8_t(shift);

    // Both buffers come from the internal heap, which is released as a whole: they go into
    // v_buffers only once both exist, and leave it again with this path, so the other path's
    // release never sees them.
    video.buffer_size = video.height * video.pitch;
    uint8_t *front = h_alloc(video.buffer_size, 2);
    uint8_t *spare = h_alloc(video.buffer_size, 2);
    if (!front || !spare) s_panic("v_initbuffer_dx: not enough memory for v_buffers.");
    video.v_buffers[0] = front;
    video.v_buffers[1] = spare;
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
    if (r.w == video.width && r.h == video.height) {
        show_rows(surface, buffer, r);
        return;
    }
    // Scaled: converted at the frame's own size, then scaled nearest-neighbour into place.
    damaged = true; // one to one again later starts from a whole frame
    SDL_Surface *frame = staging(surface->format->format);
    if (!frame) return;
    fill_borders(surface, r);
    video.convert(buffer, static_cast<uint8_t *>(frame->pixels), video.pitch, frame->pitch,
                  video.height);
    SDL_Rect place{r.x, r.y, r.w, r.h};
    SDL_BlitScaled(frame, nullptr, surface, &place);
    SDL_UpdateWindowSurface(s_window);
}

void dx_damage() {
    damaged = true;
}

void dx_release() {
    shown.clear();
    shown.shrink_to_fit();
    shown_surface = nullptr;
    damaged = true;
    if (scaled) SDL_FreeSurface(scaled);
    scaled = nullptr;
    if (owns_buffers) video.v_buffers[0] = video.v_buffers[1] = nullptr;
    owns_buffers = false;
    active = false;
}
