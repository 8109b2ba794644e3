// DirectDraw presentation against the fake DirectDraw (fake_ddraw.cpp): a display taken away
// costs a try per refresh period, not a spinning core; after a change of display depth the
// window shows frames again, through the converter for the new format; windowed, only the rows
// that changed are sent, and the whole frame after damage.
#include "memory/heap.h"
#include "system/system.h"
#include "system/system_win32.h"
#include "tests/windows/check.h"
#include "tests/windows/fake_ddraw.h"
#include "video/pace.h"
#include "video/video.h"
#include "video/video_win32.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr int32_t W = 350, H = 250;

// Presents the frame for `ms` milliseconds as the frame loop does.
void present_for(DWORD ms) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) v_present(video.v_buffers[0]);
}

void open_video(uint8_t fullscreen) {
    h_init(3 << 20);
    v_setmode(W, H, 16, fullscreen);
    check(v_initbuffer_dx(), "open", "DirectDraw starts on the fake (fullscreen %d)", fullscreen);
    v_setpace(60, fullscreen != 0);
    std::memset(video.v_buffers[0], 0x11, size_t(video.buffer_size));
    fake = FakeDisplay{};
}

void close_video() {
    EnterCriticalSection(&s_video_lock);
    dx_release();
    LeaveCriticalSection(&s_video_lock);
    h_done();
}

// Full screen, display taken away for 500 ms: at most a try per period (16.7 ms) plus slack,
// where a spinning loop makes thousands. Given back, frames are flipped again.
void taken_away() {
    const char *name = "taken away";
    open_video(1);
    present_for(100);
    check(fake.flips > 0, name, "frames are flipped before");
    fake.taken = true;
    fake.locks = fake.restores = 0;
    const DWORD start = GetTickCount();
    present_for(500);
    const DWORD elapsed = GetTickCount() - start;
    const int tries = int(elapsed / 16) + 5;
    check(fake.locks <= tries && fake.restores <= tries, name,
          "%d locks and %d restores in %lu ms: more than one try a period (%d)", fake.locks,
          fake.restores, static_cast<unsigned long>(elapsed), tries);
    check(fake.locks > 0, name, "it still tries");
    fake.taken = false;
    fake.flips = 0;
    present_for(100);
    check(fake.flips > 0, name, "no frame flipped after the display came back");
    close_video();
}

// Windowed, the display's depth changes from 32 to 16 bits: the surfaces are made anew and the
// 16-bit converter row replaces the 32-bit one.
void mode_change() {
    const char *name = "mode change";
    open_video(0);
    present_for(50);
    const int32_t row32 = video.converter_row;
    check(fake.blits > 0, name, "frames are blitted before");
    fake.mode++;
    fake.bpp = 16;
    fake.blits = 0;
    present_for(100);
    check(fake.blits > 0, name, "no frame shown after the mode change (%d restores)",
          fake.restores);
    check(fake.primaries == 1, name, "made the primary surface %d times", fake.primaries);
    check(video.converter_row != row32 && video.screen_format.bpp == 16, name,
          "the converter is not the 16-bit one (row %d, before %d)", video.converter_row, row32);
    close_video();
}

// Windowed: the same frame again sends nothing, one changed row sends that row, damage sends
// the whole frame.
void changed_rows() {
    open_video(0);
    v_present(video.v_buffers[0]);
    struct Step {
        const char *what;
        int row;     // the row changed, -1 for none
        bool damage; // v_damage first
        int blits;
        RECT source; // of the last blit
    } steps[] = {
        {"the same frame", -1, false, 0, {}},
        {"row 100 changed", 100, false, 1, {0, 100, W, 101}},
        {"the window damaged", -1, true, 1, {0, 0, W, H}},
    };
    for (const Step &s : steps) {
        fake.blits = 0;
        fake.blit_sources.clear();
        if (s.row >= 0) video.v_buffers[0][size_t(s.row) * size_t(video.pitch)] ^= 0xFF;
        if (s.damage) v_damage();
        v_present(video.v_buffers[0]);
        check(fake.blits == s.blits, s.what, "%d blits, not %d", fake.blits, s.blits);
        if (fake.blits != 1 || s.blits != 1) continue;
        const RECT &r = fake.blit_sources.back();
        check(std::memcmp(&r, &s.source, sizeof r) == 0, s.what, "blitted rows %ld to %ld", r.top,
              r.bottom);
    }
    close_video();
}

// The screen rows each frame row went to in the blits since `fake` was cleared: [first, last),
// {0, 0} for none. Each blit must be one to one or one frame row stretched: then any blitter
// places its rows alike.
std::vector<std::pair<LONG, LONG>> rows_shown(const char *name) {
    std::vector<std::pair<LONG, LONG>> shown(size_t(H), {0, 0});
    for (size_t i = 0; i < fake.blit_sources.size(); i++) {
        const RECT &s = fake.blit_sources[i], &t = fake.blit_targets[i];
        const LONG h = s.bottom - s.top, oh = t.bottom - t.top;
        check(h == oh || h == 1, name, "rows %ld to %ld blitted onto %ld rows", s.top, s.bottom,
              oh);
        for (LONG y = s.top; y < s.bottom; y++)
            shown[size_t(y)] = h == oh ? std::pair{t.top + (y - s.top), t.top + (y - s.top) + 1}
                                       : std::pair{t.top, t.bottom};
    }
    return shown;
}

// A window 1.5 times the frame: changed rows land on the screen rows the whole frame gives them.
void scaled_rows() {
    const char *name = "1.5x window";
    // A window of this thread's own: the main thread, which owns the first, serves no messages.
    RECT rect = {0, 0, W * 3 / 2, H * 3 / 2};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    HWND first = s_window;
    s_window =
        CreateWindowExW(0, L"ddraw_test", L"ddraw_test 1.5x", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                        0, rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                        GetModuleHandleW(nullptr), nullptr);
    check(s_window != nullptr, name, "CreateWindowEx failed");
    open_video(0);
    fake.blit_sources.clear();
    fake.blit_targets.clear();
    v_present(video.v_buffers[0]);
    const std::vector<std::pair<LONG, LONG>> whole = rows_shown(name);
    check(whole[0].second - whole[0].first == 2 && whole[1].second - whole[1].first == 1, name,
          "rows 0 and 1 on %ld and %ld screen rows: not 1.5x", whole[0].second - whole[0].first,
          whole[1].second - whole[1].first);
    for (int32_t y = 1; y < H; y++)
        check(whole[size_t(y)].first == whole[size_t(y) - 1].second, name,
              "row %d does not follow row %d on the screen", y, y - 1);
    const int32_t changed[] = {1, 2, 3, 100, 101, 102, 103, 104, 199, 249};
    for (int32_t y : changed) video.v_buffers[0][size_t(y) * size_t(video.pitch)] ^= 0xFF;
    fake.blit_sources.clear();
    fake.blit_targets.clear();
    v_present(video.v_buffers[0]);
    const std::vector<std::pair<LONG, LONG>> rows = rows_shown(name);
    for (int32_t y : changed)
        check(rows[size_t(y)] == whole[size_t(y)], name,
              "changed row %d on screen rows %ld to %ld, the whole frame's on %ld to %ld", y,
              rows[size_t(y)].first, rows[size_t(y)].second, whole[size_t(y)].first,
              whole[size_t(y)].second);
    close_video();
    DestroyWindow(s_window);
    s_window = first;
}

int cases(void *) {
    taken_away();
    mode_change();
    changed_rows();
    scaled_rows();
    return 0;
}

} // namespace

int main() {
    InitializeCriticalSection(&s_video_lock);
    static char cmdline[] = "";
    s_cmdline = cmdline;
    // A window of the frame's size for the windowed path's clipper and its place on screen.
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"ddraw_test";
    RegisterClassW(&window_class);
    RECT rect = {0, 0, W, H};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    s_window = CreateWindowExW(0, L"ddraw_test", L"ddraw_test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                               0, rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                               window_class.hInstance, nullptr);
    check(s_window != nullptr, "window", "CreateWindowEx failed");
    // The cases run on the frame thread, whose sleeps are the ones a dropped frame makes.
    s_start_frame_thread(cases);
    WaitForSingleObject(static_cast<HANDLE>(video.frame_thread), INFINITE);
    return check_done("ddraw_test");
}
