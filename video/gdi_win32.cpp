// GDI presentation: the frame buffers are two top-down DIB sections in a memory device context;
// each frame is a StretchBlt (COLORONCOLOR) of the rows that changed since the frame shown last
// into the frame's place in the client area (v_fitrect), painted from the frame thread; the whole
// frame, black around it, after the client area changed or was painted over, and once a second.
#include "system/panic.h"
#include "system/system_win32.h"
#include "video/rowmap.h"
#include "video/rows.h"
#include "video/scale.h"
#include "video/video.h"
#include "video/video_win32.h"

namespace {

HDC memory_dc = nullptr;
HBITMAP bitmaps[2] = {nullptr, nullptr};
VideoRect shown_rect{0, 0, 0, 0}; // where in the client area the frame was last shown

// A BITMAPINFOHEADER followed by the three BI_BITFIELDS masks.
struct BitfieldInfo {
    BITMAPINFOHEADER header;
    DWORD masks[3];
};

} // namespace

void v_initbuffer() {
    if (video.bpp != 16 && video.bpp != 32)
        s_panic("v_initbuffer: %dbit color depth is not supported.", video.bpp);
    memory_dc = CreateCompatibleDC(nullptr);
    if (!memory_dc) s_panic("v_initbuffer: CreateCompatibleDC failed");

    BitfieldInfo info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = video.width;
    info.header.biHeight = -video.height; // top-down: the first row is the top row
    info.header.biPlanes = 1;
    info.header.biBitCount = WORD(video.bpp);
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = video.buffer_format.red_mask;
    info.masks[1] = video.buffer_format.green_mask;
    info.masks[2] = video.buffer_format.blue_mask;

    for (int i = 0; i < 2; i++) {
        void *bits = nullptr;
        bitmaps[i] = CreateDIBSection(memory_dc, reinterpret_cast<BITMAPINFO *>(&info),
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bitmaps[i] || !bits) s_panic("v_initbuffer: CreateDIBSection failed");
        video.v_buffers[i] = static_cast<uint8_t *>(bits);
    }
    video.buffer_size = video.height * video.pitch;
}

bool v_gdi_active() {
    return memory_dc != nullptr;
}

void v_putbuffer(uint8_t *buffer) {
    HBITMAP bitmap = nullptr;
    if (buffer && buffer == video.v_buffers[0]) bitmap = bitmaps[0];
    if (buffer && buffer == video.v_buffers[1]) bitmap = bitmaps[1];
    if (!bitmap) {
        LeaveCriticalSection(&s_video_lock);
        s_panic("v_putbuffer: buffer is not initialized");
    }
    SelectObject(memory_dc, bitmap);
    RECT client;
    if (!GetClientRect(s_window, &client)) return;
    VideoRect r = v_fitrect(client.right, client.bottom, video.width, video.height);
    if (r.w <= 0 || r.h <= 0) return; // minimised
    const bool moved =
        r.x != shown_rect.x || r.y != shown_rect.y || r.w != shown_rect.w || r.h != shown_rect.h;
    VideoRun runs[V_MAX_RUNS];
    bool full;
    const int32_t count = v_changedrows(buffer, v_takedamage() || moved, runs, &full);
    if (count == 0) return;
    HDC dc = GetDC(s_window);
    if (!dc) {
        v_forgetrows();
        return;
    }
    if (full) {
        VideoRect borders[4];
        int32_t n = v_borders(client.right, client.bottom, r, borders);
        for (int32_t i = 0; i < n; i++) {
            RECT b = {borders[i].x, borders[i].y, borders[i].x + borders[i].w,
                      borders[i].y + borders[i].h};
            FillRect(dc, &b, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    // Each run to the output rows that show it, in pieces that GDI's own rounding places as the
    // whole frame's mapping does (video/rowmap.h).
    for (int32_t i = 0; i < count; i++) {
        int32_t y = runs[i].y;
        VideoPiece p;
        while (v_nextpiece(&y, runs[i].y + runs[i].h, video.height, r.h, &p))
            StretchBlt(dc, r.x, r.y + p.oy, r.w, p.oh, memory_dc, 0, p.y, video.width, p.h,
                       SRCCOPY);
    }
    ReleaseDC(s_window, dc);
    shown_rect = r;
}

void v_releasebuffer() {
    if (memory_dc) DeleteDC(memory_dc);
    for (HBITMAP &bitmap : bitmaps) {
        if (bitmap) DeleteObject(bitmap);
        bitmap = nullptr;
    }
    memory_dc = nullptr;
    v_forgetrows();
    shown_rect = VideoRect{0, 0, 0, 0};
    video.v_buffers[0] = video.v_buffers[1] = nullptr;
}
