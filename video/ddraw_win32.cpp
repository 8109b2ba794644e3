// DirectDraw presentation through IDirectDraw2: exclusive full screen with a display mode of the
// frame buffer's size and page flipping, or windowed with a clipper and a blit from an off-screen
// surface. The row converter chosen for the primary surface's format copies each frame in.
#include "system/system_win32.h"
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

// Locks `surface` (all of it, or `area`), converts the frame in and unlocks. False when the
// frame could not be written.
bool convert_into(IDirectDrawSurface *surface, RECT *area, uint8_t *buffer) {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    if (!dx_ok(surface->Lock(area, &desc, DDLOCK_WAIT, nullptr))) return false;
    video.convert(buffer, static_cast<uint8_t *>(desc.lpSurface), video.pitch, desc.lPitch,
                  video.height);
    return dx_ok(surface->Unlock(desc.lpSurface));
}

// Surfaces are lost when another program takes the display (exclusive full screen left by
// Alt+Tab, a locked workstation, a display mode change): their memory is gone until Restore.
// The frame that met the loss is dropped; the next one is drawn into the restored surfaces.
// Restoring the primary of a flipping chain restores its back buffer with it.
void restore_lost() {
    if (primary && primary->IsLost() == DDERR_SURFACELOST) primary->Restore();
    if (back && back->IsLost() == DDERR_SURFACELOST) back->Restore();
}

} // namespace

bool v_initbuffer_dx() {
    if (!dx_ok(DirectDrawCreate(nullptr, &directdraw, nullptr))) {
        directdraw = nullptr;
        return false;
    }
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

    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    if (video.fullscreen) {
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.dwBackBufferCount = 1;
        desc.ddsCaps.dwCaps =
            DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
    } else {
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
    }
    if (!dx_ok(directdraw2->CreateSurface(&desc, &primary, nullptr))) return fail();
    if (!read_format()) return fail();

    if (video.fullscreen) {
        // The back buffer is fetched once and kept, so its one reference is the one released.
        DDSCAPS caps{DDSCAPS_BACKBUFFER};
        if (!dx_ok(primary->GetAttachedSurface(&caps, &back))) return fail();
    } else if (!make_windowed_surfaces()) {
        return fail();
    }

    // Both buffers come from the internal heap, which is released as a whole: they go into
    // v_buffers only once both exist, and leave it again with DirectDraw.
    dx_heapbuffers();
    owns_buffers = true;

    if (!dx_pickconverter()) return fail();
    return true;
}

bool dx_active() {
    return directdraw != nullptr;
}

void dx_flip(uint8_t *buffer) {
    if (!back) return;
    if (!convert_into(back, nullptr, buffer) || primary->Flip(nullptr, DDFLIP_WAIT) != DD_OK)
        restore_lost();
}

void dx_blit(uint8_t *buffer) {
    // The frame's place in the client area (the black class brush paints around it), on screen.
    RECT client;
    POINT origin = {0, 0};
    GetClientRect(s_window, &client);
    ClientToScreen(s_window, &origin);
    VideoRect r = v_fitrect(client.right, client.bottom, video.width, video.height);
    RECT target = {origin.x + r.x, origin.y + r.y, origin.x + r.x + r.w, origin.y + r.y + r.h};
    RECT source = {0, 0, video.width, video.height};
    if (primary->IsLost() != DD_OK || back->IsLost() != DD_OK ||
        !convert_into(back, &source, buffer) ||
        primary->Blt(&target, back, &source, 0, nullptr) != DD_OK)
        restore_lost();
}

void dx_release() {
    if (back) back->Release();
    if (clipper) clipper->Release();
    if (primary) primary->Release();
    if (directdraw2) directdraw2->Release();
    if (directdraw) directdraw->Release();
    back = nullptr;
    clipper = nullptr;
    primary = nullptr;
    directdraw2 = nullptr;
    directdraw = nullptr;
    if (owns_buffers) video.v_buffers[0] = video.v_buffers[1] = nullptr;
    owns_buffers = false;
}
