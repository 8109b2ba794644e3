// GDI presentation: the frame buffers are two top-down DIB sections in a memory device context;
// each frame is one StretchBlt (COLORONCOLOR) into the frame's place in the client area
// (v_fitrect), black around it, painted from the frame thread.
#include "system/panic.h"
#include "system/system_win32.h"
#include "video/scale.h"
#include "video/video.h"
#include "video/video_win32.h"

namespace {

HDC memory_dc = nullptr;
HBITMAP bitmaps[2] = {nullptr, nullptr};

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
    InvalidateRgn(s_window, nullptr, FALSE);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(s_window, &paint);
    if (!dc) return;
    RECT client;
    GetClientRect(s_window, &client);
    VideoRect r = v_fitrect(client.right, client.bottom, video.width, video.height), borders[4];
    int32_t n = v_borders(client.right, client.bottom, r, borders);
    for (int32_t i = 0; i < n; i++) {
        RECT b = {borders[i].x, borders[i].y, borders[i].x + borders[i].w,
                  borders[i].y + borders[i].h};
        FillRect(dc, &b, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, r.x, r.y, r.w, r.h, memory_dc, 0, 0, video.width, video.height, SRCCOPY);
    EndPaint(s_window, &paint);
}

void v_releasebuffer() {
    if (memory_dc) DeleteDC(memory_dc);
    for (HBITMAP &bitmap : bitmaps) {
        if (bitmap) DeleteObject(bitmap);
        bitmap = nullptr;
    }
    memory_dc = nullptr;
    video.v_buffers[0] = video.v_buffers[1] = nullptr;
}
