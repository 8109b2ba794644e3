// SIGINT and SIGTERM: they end the disk the way closing the window does. The signals are blocked
// in every thread and taken by one watcher thread with sigwait, so no handler interrupts code that
// is not ready for it (nor waits on a sanitizer's deferral while the main thread sits in a box).
// The watcher only sets a flag that the event loop reads (the loop waits at most 10 ms at a time);
// while a message box is up the teardown has already run and nothing reads that flag, so the
// process ends at once, as it does on a second signal.
#include "system/system_sdl.h"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

std::atomic<int> quit_signalled{0};
std::atomic<int> box_up{0};

sigset_t quit_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

void watch(sigset_t set) {
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) == 0) s_take_quit_signal();
    }
}

// SDL shows the box from a process of its own on X11: that child takes the signals again and gets
// SIGTERM when this process ends, so the box never outlives it.
void on_fork_child() {
    sigset_t set = quit_signals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
}

} // namespace

void s_signals_init() {
    // SDL would turn the signals into a quit event, which is read only while the loop runs.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Blocked before any other thread starts, so every thread inherits the mask.
    sigset_t set = quit_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(watch, set).detach();
    pthread_atfork(nullptr, nullptr, on_fork_child);
}

void (*s_signal_step_hook)() = nullptr;

void s_take_quit_signal() {
    // The flag is set before the box is looked at, as s_box_shown sets its own before it looks
    // at the flag: whichever runs second sees the other's, so no signal is lost to a box.
    bool second = quit_signalled.exchange(1) != 0;
    // Wakes the main thread's wait to look at the flag. Before SDL has started (the type is
    // still 0) there is no queue to post to, and the main loop looks at the flag when it begins.
    if (uint32_t present = s_event_present.load()) s_post(present);
    if (s_signal_step_hook) s_signal_step_hook();
    // A second signal ends the process at once: the first one's orderly end is stuck.
    if (second || box_up.load()) _exit(0);
}

bool s_quit_signalled() {
    return quit_signalled.load() != 0;
}

void s_box_shown(bool shown) {
    box_up.store(shown ? 1 : 0);
    // A signal that came between the loop's last look and the box ends the program now.
    if (shown && quit_signalled.load()) _exit(0);
}
