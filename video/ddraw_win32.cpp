// DirectDraw presentation through IDirectDraw2: exclusive full screen with a display mode of the
// frame buffer's size and page flipping, or windowed with a clipper and a blit from an off-screen
// surface. The row converter chosen for the primary surface's format copies each frame in;
// windowed, only the rows that changed since the frame shown last.
#include "system/system_win32.h"
#include "video/rowmap.h"
#include "video/rows.h"
#include "video/scale.h"
#include "video/video.h"
#include "video/video_win32.h"

#include <ddraw.h>

namespace {

// {B3A6F3E0-2B43-11CF-A2DE-00AA00B93356}
const GUID iid_directdraw2 = {
    0xB3A6F3E0, 0x2B43, 0x11CF, {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};

IDirectDraw *directdraw = nullptr;
IDirectDraw2 *directdraw2 = nullptr;
IDirectDrawSurface *primary = nullptr;
IDirectDrawSurface *back = nullptr; // full screen: attached back buffer; windowed: off-screen
IDirectDrawClipper *clipper = nullptr;
bool owns_buffers = false; // v_buffers hold this path's frame buffers
RECT shown_target{};       // windowed: where on screen the frame was last shown

bool dx_ok(HRESULT result) {
    return result == DD_OK;
}

bool fail() {
    dx_release();
    return false;
}

// The primary surface's pixel format into screen_format; false when it is not RGB.
bool read_format() {
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    if (!dx_ok(primary->GetPixelFormat(&format)) || !(format.dwFlags & DDPF_RGB)) return false;
    dx_setscreenformat(format.dwRGBBitCount, format.dwRBitMask, format.dwGBitMask,
                       format.dwBBitMask, format.dwRGBAlphaBitMask);
    return true;
}

// Windowed: the clipper on the window and the off-screen surface in the primary's format.
bool make_windowed_surfaces() {
    if (!dx_ok(directdraw2->CreateClipper(0, &clipper, nullptr)) ||
        !dx_ok(clipper->SetHWnd(0, s_window)) || !dx_ok(primary->SetClipper(clipper)))
        return false;
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.dwWidth = DWORD(video.width);
    desc.dwHeight = DWORD(video.height);
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    return dx_ok(directdraw2->CreateSurface(&desc, &back, nullptr));
}

void release_surfaces() {
    if (back) back->Release();
    if (clipper) clipper->Release();
    if (primary) primary->Release();
    back = nullptr;
    clipper = nullptr;
    primary = nullptr;
}

// Windowed: the primary surface, its format, the clipper and the off-screen surface, and the
// converter for that format. False with no surface left when one step fails.
bool make_windowed() {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
    if (!dx_ok(directdraw2->CreateSurface(&desc, &primary, nullptr)) || !read_format() ||
        !make_windowed_surfaces() || !dx_pickconverter()) {
        release_surfaces();
        return false;
    }
    return true;
}

// Converts rows [y, y + rows) of the frame into the locked `desc`.
void convert_rows(const DDSURFACEDESC &desc, const uint8_t *buffer, int32_t y, int32_t rows) {
    video.convert(buffer + size_t(y) * size_t(video.pitch),
                  static_cast<uint8_t *>(desc.lpSurface) + ptrdiff_t(y) * desc.lPitch, video.pitch,
                  desc.lPitch, rows);
}

// Locks `surface`, converts the runs of the frame in and unlocks. False when the frame could not
// be written.
bool convert_into(IDirectDrawSurface *surface, const uint8_t *buffer, const VideoRun *runs,
                  int32_t count) {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    if (!dx_ok(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) return false;
    for (int32_t i = 0; i < count; i++) convert_rows(desc, buffer, runs[i].y, runs[i].h);
    return dx_ok(surface->Unlock(desc.lpSurface));
}

// Restores `surface` if it is lost; sets *wrong_mode when it belongs to another display mode.
bool restore(IDirectDrawSurface *surface, bool *wrong_mode) {
    if (!surface || surface->IsLost() != DDERR_SURFACELOST) return true;
    HRESULT result = surface->Restore();
    if (result == DDERR_WRONGMODE) *wrong_mode = true;
    return dx_ok(result);
}

// Surfaces are lost when another program takes the display (exclusive full screen left by
// Alt+Tab, a locked workstation, a display mode change): their memory is gone until Restore,
// which fails for as long as the display is taken. Restoring the primary of a flipping chain
// restores its back buffer with it. After a change of display mode or depth Restore answers
// DDERR_WRONGMODE for good: windowed, the surfaces are made again in the new mode's format, with
// the converter for it (GDI is not taken instead: the frame buffers stay as they are, and the
// engine keeps pointers into them). True when the surfaces can be drawn into again; the next
// frame goes whole.
bool recover() {
    bool wrong_mode = false,
         usable = primary && restore(primary, &wrong_mode) && restore(back, &wrong_mode);
    if (!video.fullscreen && (wrong_mode || !primary)) {
        release_surfaces();
        usable = make_windowed();
    }
    v_forgetrows();
    return usable;
}

} // namespace

bool v_initbuffer_dx() {
    if (!dx_create(&directdraw)) return false;
    if (!dx_ok(
            directdraw->QueryInterface(iid_directdraw2, reinterpret_cast<void **>(&directdraw2))))
        return fail();

    if (video.fullscreen && !dx_ok(directdraw2->SetCooperativeLevel(
                                s_window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT)))
        video.fullscreen = 0; // windowed DirectDraw in the full-screen popup
    if (!video.fullscreen && !dx_ok(directdraw2->SetCooperativeLevel(s_window, DDSCL_NORMAL)))
        return fail();
    if (video.fullscreen && !dx_ok(directdraw2->SetDisplayMode(
                                DWORD(video.width), DWORD(video.height), DWORD(video.bpp), 0, 0)))
        return fail(); // GDI stretches the frame over the screen instead

    if (video.fullscreen) {
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.dwBackBufferCount = 1;
        desc.ddsCaps.dwCaps =
            DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
        if (!dx_ok(directdraw2->CreateSurface(&desc, &primary, nullptr))) return fail();
        if (!read_format()) return fail();
        // The back buffer is fetched once and kept, so its one reference is the one released.
        DDSCAPS caps{DDSCAPS_BACKBUFFER};
        if (!dx_ok(primary->GetAttachedSurface(&caps, &back))) return fail();
        if (!dx_pickconverter()) return fail();
    } else if (!make_windowed()) {
        return fail();
    }
    v_forgetrows();

    // Both buffers come from the internal heap, which is released as a whole: they go into
    // v_buffers only once both exist, and leave it again with DirectDraw.
    dx_heapbuffers();
    owns_buffers = true;
    return true;
}

bool dx_active() {
    return directdraw != nullptr;
}

bool dx_flip(uint8_t *buffer) {
    const VideoRun whole{0, video.height};
    if (back && convert_into(back, buffer, &whole, 1) && dx_ok(primary->Flip(nullptr, DDFLIP_WAIT)))
        return true;
    recover();
    return false;
}

bool dx_blit(uint8_t *buffer) {
    // The frame's place in the client area (the black class brush paints around it), on screen.
    RECT client = {0, 0, 0, 0};
    POINT origin = {0, 0};
    if (s_window) {
        GetClientRect(s_window, &client);
        ClientToScreen(s_window, &origin);
    }
    VideoRect r = v_fitrect(client.right, client.bottom, video.width, video.height);
    if (r.w <= 0 || r.h <= 0) return true; // minimised: nothing to show
    RECT target = {origin.x + r.x, origin.y + r.y, origin.x + r.x + r.w, origin.y + r.y + r.h};
    if (!primary || primary->IsLost() != DD_OK || back->IsLost() != DD_OK) {
        if (!recover()) return false;
    }

    const bool moved = target.left != shown_target.left || target.top != shown_target.top ||
                       target.right != shown_target.right || target.bottom != shown_target.bottom;
    VideoRun runs[V_MAX_RUNS];
    bool full;
    const int32_t count = v_changedrows(buffer, v_takedamage() || moved, runs, &full);
    if (count == 0) return true;
    bool shown = convert_into(back, buffer, runs, count);
    // Each run to the output rows that show it, in pieces that DirectDraw's own rounding places
    // as the whole frame's mapping does (video/rowmap.h).
    for (int32_t i = 0; shown && i < count; i++) {
        int32_t y = runs[i].y;
        VideoPiece p;
        while (shown && v_nextpiece(&y, runs[i].y + runs[i].h, video.height, r.h, &p)) {
            RECT source = {0, p.y, video.width, p.y + p.h};
            RECT rows = {target.left, target.top + p.oy, target.right, target.top + p.oy + p.oh};
            shown = dx_ok(primary->Blt(&rows, back, &source, 0, nullptr));
        }
    }
    if (!shown) {
        recover();
        return false;
    }
    shown_target = target;
    return true;
}

void dx_release() {
    release_surfaces();
    v_forgetrows();
    shown_target = RECT{};
    if (directdraw2) directdraw2->Release();
    if (directdraw) directdraw->Release();
    directdraw2 = nullptr;
    directdraw = nullptr;
    if (owns_buffers) video.v_buffers[0] = video.v_buffers[1] = nullptr;
    owns_buffers = false;
}
