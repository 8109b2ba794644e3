// v_openscreen, v_present and v_closescreen: the window, the choice of DirectDraw or GDI, the
// timer request and the frame thread; presentation and teardown under the video lock.
#include "system/panic.h"
#include "system/system.h"
#include "system/system_win32.h"
#include "video/pace.h"
#include "video/scale.h"
#include "video/video.h"
#include "video/video_win32.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<bool> damaged{true};

// The system's text for an error code, one line.
const char *system_error(DWORD code) {
    static char text[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) n--;
    if (n == 0)
        std::snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(code));
    else
        text[n] = 0;
    return text;
}

// A captioned window with a close box that the user may resize and maximise.
constexpr DWORD WINDOWED_STYLE =
    WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// "-v": one line naming the presentation path, the converter row and the frame's scale.
void describe() {
    if (!s_option("v")) return;
    int32_t w, h;
    v_outputsize(&w, &h);
    int32_t scale = v_scale100(v_fitrect(w, h, video.width, video.height), video.width);
    std::fprintf(stderr, "video: %s %s, converter row %d, scale %d.%02d\n",
                 dx_active() ? "directdraw" : "gdi", video.fullscreen ? "fullscreen" : "windowed",
                 dx_active() ? video.converter_row : -1, scale / 100, scale % 100);
    std::fflush(stderr);
}

void register_class(const wchar_t *name) {
    WNDCLASSW window_class{};
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = s_wndproc;
    window_class.hInstance = s_instance;
    window_class.hIcon = LoadIconW(s_instance, MAKEINTRESOURCEW(32517));
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    window_class.lpszClassName = name;
    if (!RegisterClassW(&window_class)) {
        s_reason("RegisterClass: %s", system_error(GetLastError()));
        s_panic("WinMain: RegisterClass failed");
    }
}

} // namespace

void v_openscreen(int32_t width, int32_t height, int32_t bpp, uint8_t fullscreen,
                  int (*frame)(void *)) {
    v_setmode(width, height, bpp, fullscreen);

    RECT rect;
    DWORD style;
    int x, y;
    if (video.fullscreen) {
        rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        ShowCursor(FALSE);
        x = y = 0;
        style = WS_POPUP;
    } else {
        // The frame times the zoom, as large as the work area allows.
        RECT work;
        int32_t zoom = SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)
                           ? v_windowzoom(work.right - work.left, work.bottom - work.top)
                           : v_zoomoption();
        rect = {0, 0, width * zoom, height * zoom};
        AdjustWindowRect(&rect, WINDOWED_STYLE, FALSE);
        x = y = CW_USEDEFAULT;
        style = WINDOWED_STYLE;
    }

    if (!s_instance) s_panic("use s_windows_init!");
    std::wstring title = s_widen(s_title);
    register_class(title.c_str());
    s_window = CreateWindowExW(0, title.c_str(), title.c_str(), style, x, y, rect.right - rect.left,
                               rect.bottom - rect.top, nullptr, nullptr, s_instance, nullptr);
    if (!s_window) {
        s_reason("CreateWindowEx: %s", system_error(GetLastError()));
        s_panic("WinMain: could not create window");
    }
    ShowWindow(s_window, s_show);

    if (s_option("gdi") || !v_initbuffer_dx()) v_initbuffer();
    // DirectDraw's full-screen flip waits for the display; every other path is paced by the
    // display's refresh rate (0 and 1 stand for the hardware's default: unknown).
    HDC screen = GetDC(nullptr);
    int hz = screen ? GetDeviceCaps(screen, VREFRESH) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    v_setpace(hz > 1 ? hz : 0, dx_active() && video.fullscreen);
    describe();

    s_timer_begin();
    s_start_frame_thread(frame);
}

void v_present(uint8_t *buffer) {
    if (!buffer) return;
    EnterCriticalSection(&s_video_lock);
    bool shown = true;
    if (dx_active())
        shown = video.fullscreen ? dx_flip(buffer) : dx_blit(buffer);
    else if (v_gdi_active())
        v_putbuffer(buffer); // on failure it leaves the lock first
    LeaveCriticalSection(&s_video_lock);
    // A dropped frame (the display taken away: surfaces lost, and Restore failing for as long as
    // it is) waits one refresh period before the next try, instead of spinning a core.
    if (!shown) {
        v_wantframe(); // the next pass tries again, changed or not
        s_frame_sleep(uint32_t(std::chrono::ceil<std::chrono::milliseconds>(v_period()).count()));
        return;
    }
    // Paced: asleep until the display's next refresh, or until a stop request.
    v_clock::time_point now = v_clock::now(), until = v_nextframe(now);
    if (until > now)
        s_frame_sleep(uint32_t(std::chrono::ceil<std::chrono::milliseconds>(until - now).count()));
}

void v_damage() {
    damaged = true;
    v_wantframe();
    s_frame_wake();
}

bool v_takedamage() {
    return damaged.exchange(false);
}

void v_outputsize(int32_t *width, int32_t *height) {
    if (dx_active() && video.fullscreen) {
        *width = video.width;
        *height = video.height;
        return;
    }
    RECT client = {0, 0, 0, 0};
    if (s_window) GetClientRect(s_window, &client);
    *width = client.right;
    *height = client.bottom;
}

void v_closescreen() {
    v_reportframes();
    s_saver_on();
    EnterCriticalSection(&s_video_lock);
    if (dx_active())
        dx_release();
    else
        v_releasebuffer();
    LeaveCriticalSection(&s_video_lock);
}
