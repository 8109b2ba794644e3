// The frame thread: started once, stopped cooperatively, never cut off. The frame loop checks
// s_stopping between its steps; a wait in v_present or s_frame_wait is woken by the stop request.
#include "system/system.h"
#include "system/system_sdl.h"
#include "video/video.h"
#include "video/video_sdl.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

std::thread *frame = nullptr;
std::atomic<bool> stop_requested{false};
std::mutex state_lock;
std::condition_variable state_changed;
bool frame_returned = false; // the thread body has returned
bool frame_parked = false;   // the thread handed a fatal error over and waits for the end
bool woken = false;          // s_frame_wake was called since the last s_frame_wait returned

void set_state(bool &flag) {
    std::lock_guard hold(state_lock);
    flag = true;
    state_changed.notify_all();
}

} // namespace

bool s_stopping() {
    return stop_requested.load();
}

void s_frame_wait(uint32_t ms) {
    std::unique_lock hold(state_lock);
    state_changed.wait_for(hold, std::chrono::milliseconds(ms),
                           [] { return woken || stop_requested.load(); });
    woken = false;
}

void s_frame_wake() {
    std::lock_guard hold(state_lock);
    woken = true;
    state_changed.notify_all();
}

void s_start_frame_thread(int (*body)(void *)) {
    frame = new std::thread([body] {
        body(nullptr);
        set_state(frame_returned);
    });
    video.frame_thread = frame;
}

void s_stop_frame_thread() {
    if (!frame) return;
    {
        std::lock_guard hold(state_lock);
        stop_requested = true;
        state_changed.notify_all();
    }
    v_wake();
    std::unique_lock hold(state_lock);
    state_changed.wait(hold, [] { return frame_returned || frame_parked; });
    if (frame_returned)
        frame->join();
    else
        frame->detach(); // parked for good; the process ends without it
    frame = nullptr;
}

void s_close_window() {
    s_post(s_event_close);
    std::unique_lock hold(state_lock);
    state_changed.wait(hold, [] { return stop_requested.load(); });
}

void s_park_frame_thread() {
    set_state(frame_parked);
    for (;;) pause();
}
