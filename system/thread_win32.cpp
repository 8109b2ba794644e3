// The frame thread: started once, stopped cooperatively, never cut off. The frame loop checks
// s_stopping between its steps; the main thread waits for it while still serving the messages
// other threads send to its window, so a frame thread inside a call that needs the window
// finishes that call.
#include "system/panic.h"
#include "system/system.h"
#include "system/system_win32.h"
#include "video/video.h"

#include <atomic>

namespace {

HANDLE frame = nullptr;
HANDLE stop_event = nullptr; // set once the main thread asks the frame thread to stop
HANDLE done_event = nullptr; // set once the thread body has returned or the thread is parked
HANDLE wake_event = nullptr; // set by s_frame_wake, taken by the s_frame_wait it ends
std::atomic<bool> stop_requested{false};
std::atomic<bool> parked{false};
int (*frame_body)(void *) = nullptr;

DWORD WINAPI thread_main(LPVOID) {
    frame_body(nullptr);
    SetEvent(done_event);
    return 0;
}

// Waits for `object`, handling messages sent to this thread's windows meanwhile.
void wait_serving(HANDLE object) {
    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(1, &object, FALSE, INFINITE, QS_SENDMESSAGE);
        if (r != WAIT_OBJECT_0 + 1) return;
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

} // namespace

bool s_stopping() {
    return stop_requested.load();
}

void s_start_frame_thread(int (*body)(void *)) {
    frame_body = body;
    stop_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    done_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    wake_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    frame = CreateThread(nullptr, 0, thread_main, nullptr, 0, nullptr);
    if (!frame || !stop_event || !done_event || !wake_event)
        s_panic("v_openscreen: can't start the frame thread");
    video.frame_thread = frame;
}

void s_stop_frame_thread() {
    if (!frame) return;
    stop_requested = true;
    SetEvent(stop_event);
    wait_serving(done_event);
    // A parked thread stays where it is; the process ends without it.
    if (!parked) WaitForSingleObject(frame, INFINITE);
    CloseHandle(frame);
    frame = nullptr;
}

void s_close_window() {
    PostMessageW(s_window, WM_CLOSE, 0, 0);
    WaitForSingleObject(stop_event, INFINITE);
}

void s_park_frame_thread() {
    parked = true;
    SetEvent(done_event);
    for (;;) Sleep(INFINITE);
}

void s_frame_sleep(uint32_t ms) {
    if (stop_event) WaitForSingleObject(stop_event, ms);
}

void s_frame_wait(uint32_t ms) {
    if (!stop_event || !wake_event) return;
    const HANDLE either[2] = {stop_event, wake_event};
    WaitForMultipleObjects(2, either, FALSE, ms);
}

void s_frame_wake() {
    if (wake_event) SetEvent(wake_event);
}
