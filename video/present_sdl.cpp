// v_present: the frame thread hands its frame to the main thread under the video lock and
// waits until it has been shown (or the thread is asked to stop, or the video is gone); the main
// thread shows each frame at the display's next refresh.
#include "system/system.h"
#include "system/system_sdl.h"
#include "video/pace.h"
#include "video/video.h"
#include "video/video_sdl.h"

#include <condition_variable>

std::mutex v_lock;

namespace {
std::condition_variable shown;
uint8_t *request = nullptr; // the frame waiting to be shown; null once it has been
// The longest wait with nothing due: events (a quit signal posts one too) end it sooner.
constexpr int32_t IDLE_WAIT_MS = 1000;
} // namespace

// Frame thread: hands the frame over and sleeps until the main thread has shown it (or the
// thread is asked to stop, or the video is gone). The main thread shows it at the display's next
// refresh: the event posted wakes it, and v_servewait then has it wait for the tick.
void v_present(uint8_t *buffer) {
    if (!buffer) return;
    std::unique_lock hold(v_lock);
    if (!video.v_buffers[0] || s_stopping()) return;
    request = buffer;
    // Always an event, also before the tick: while the frame loop keeps its frame the main
    // thread sleeps up to IDLE_WAIT_MS, not until the tick.
    s_post(s_event_present);
    shown.wait(hold, [] { return !request || s_stopping() || !video.v_buffers[0]; });
    request = nullptr;
}

int32_t v_servewait() {
    std::lock_guard hold(v_lock);
    const v_clock::time_point now = v_clock::now(), due = v_due();
    // Past the tick: at once for a frame waiting, else until an event (a late frame posts one).
    if (now >= due) return request ? 0 : IDLE_WAIT_MS;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
    return int32_t(wait < IDLE_WAIT_MS ? wait : IDLE_WAIT_MS);
}

void v_serve() {
    v_lock.lock();
    const v_clock::time_point now = v_clock::now();
    if (request && now < v_due()) {
        v_lock.unlock(); // shown at its tick
        return;
    }
    if (request && video.v_buffers[0]) {
        if (dx_active())
            dx_present(request);
        else
            v_putbuffer(request); // on failure it leaves the lock first
        v_nextframe(now);         // the next tick becomes due
    }
    request = nullptr;
    shown.notify_all();
    v_lock.unlock();
}

void v_damage() {
    {
        std::lock_guard hold(v_lock);
        if (dx_active()) dx_damage();
    }
    v_wantframe();
    s_frame_wake();
}

void v_wake() {
    std::lock_guard hold(v_lock);
    shown.notify_all();
}
