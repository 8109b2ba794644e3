// v_present: the frame thread hands its frame to the main thread under the video lock and
// waits until it has been shown (or the thread is asked to stop, or the video is gone), then
// until the display's next refresh.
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
} // namespace

void v_present(uint8_t *buffer) {
    if (!buffer) return;
    std::unique_lock hold(v_lock);
    if (!video.v_buffers[0] || s_stopping()) return;
    request = buffer;
    s_post(s_event_present);
    shown.wait(hold, [] { return !request || s_stopping() || !video.v_buffers[0]; });
    const bool was_shown = !request;
    request = nullptr;
    if (!was_shown) return;
    // Paced: asleep until the display's next refresh; a stop request or the video's end wakes it.
    shown.wait_until(hold, v_nextframe(v_clock::now()),
                     [] { return s_stopping() || !video.v_buffers[0]; });
}

void v_serve() {
    v_lock.lock();
    if (request && video.v_buffers[0]) {
        if (dx_active())
            dx_present(request);
        else
            v_putbuffer(request); // on failure it leaves the lock first
    }
    request = nullptr;
    shown.notify_all();
    v_lock.unlock();
}

void v_wake() {
    std::lock_guard hold(v_lock);
    shown.notify_all();
}
