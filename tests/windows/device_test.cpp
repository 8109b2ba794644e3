// The WinMM output with a fake waveOut (this file defines the waveOut routines; the output is
// compiled with _WINMM_ so it calls them instead of winmm.dll's): a device that refuses a
// buffer must not stall the music. The output then carries on silently at real time, mixing
// what the clock asks for a whole buffer at a time, and says so once on standard error.
#include "sound/sound_state.h"
#include "tests/windows/check.h"

#include <windows.h>

#include <mmsystem.h>

#include <atomic>

namespace {

std::atomic<int64_t> mixed{0}; // frames snd_mix was asked for
std::atomic<int> pieces{0};    // calls of snd_mix for less than a whole buffer
std::atomic<int> writes{0}, refused{0};
MMRESULT write_result = MMSYSERR_NOERROR;
int refuse_after = 0; // writes accepted before the device refuses
HANDLE device_event = nullptr;
int dummy_device = 0;
// Held by waveOutPause: written buffers wait (queued) until waveOutRestart or waveOutReset.
std::atomic<bool> held{false};
std::atomic<int> pauses{0}, restarts{0}, queued{0};
LPWAVEHDR queue[16];

} // namespace

void snd_mix(int16_t *, int32_t frames) {
    mixed += frames;
    if (frames != SND_BUFFER_FRAMES) pieces++;
}
void snd_music_free(uint32_t) {}

// The fake device: it accepts writes (and hands each buffer straight back) until it refuses.
MMRESULT WINAPI waveOutOpen(LPHWAVEOUT wave, UINT, LPCWAVEFORMATEX, DWORD_PTR callback, DWORD_PTR,
                            DWORD) {
    *wave = reinterpret_cast<HWAVEOUT>(&dummy_device);
    device_event = reinterpret_cast<HANDLE>(callback);
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI waveOutWrite(HWAVEOUT, LPWAVEHDR header, UINT) {
    if (++writes > refuse_after) {
        refused++;
        return write_result;
    }
    if (held) {
        queue[queued++] = header;
        return MMSYSERR_NOERROR;
    }
    Sleep(1); // played at once
    header->dwFlags |= WHDR_DONE;
    SetEvent(device_event);
    return MMSYSERR_NOERROR;
}

// Gives back every buffer the held device kept.
void play_queue() {
    while (queued > 0) queue[--queued]->dwFlags |= WHDR_DONE;
    SetEvent(device_event);
}
MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT, LPWAVEHDR header, UINT) {
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT, LPWAVEHDR, UINT) {
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI waveOutPause(HWAVEOUT) {
    pauses++;
    held = true;
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI waveOutRestart(HWAVEOUT) {
    restarts++;
    held = false;
    play_queue();
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI waveOutReset(HWAVEOUT) {
    play_queue();
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI waveOutClose(HWAVEOUT) {
    return MMSYSERR_NOERROR;
}
DWORD WINAPI timeGetTime() {
    return GetTickCount();
}

int main() {
    const struct Case {
        const char *name;
        int refuse_after;
        MMRESULT result;
    } cases[] = {
        {"refused at once", 0, MMSYSERR_NODRIVER},
        {"refused after 20 buffers", 20, MMSYSERR_ERROR},
    };
    for (const Case &c : cases) {
        mixed = 0;
        pieces = 0;
        writes = refused = 0;
        refuse_after = c.refuse_after;
        write_result = c.result;
        check(snd_init(), c.name, "snd_init opens the fake device");
        snd_start();
        Sleep(100);
        const int64_t at_100ms = mixed;
        Sleep(500);
        const int64_t in_500ms = mixed - at_100ms;
        snd_stop();
        snd_free();
        // Real time gives 22,050 frames in 500 ms; a stalled output gives none.
        check(in_500ms > 15000 && in_500ms < 30000, c.name,
              "mixes at real time after the refusal (%lld frames in 500 ms)",
              static_cast<long long>(in_500ms));
        check(refused == 1, c.name, "no write after the refusal (%d refused)", refused.load());
        // Whole buffers as a device asks for them: the thread wakes once a buffer, not oftener.
        check(pieces == 0, c.name, "mixes whole buffers only (%d smaller pieces)", pieces.load());
    }

    // Pause and play act at once, not after the queue: the device is held where it is with what
    // it has queued, nothing more is mixed or written meanwhile, and play lets it go on.
    {
        const char *name = "pause";
        refuse_after = 1 << 30;
        write_result = MMSYSERR_NOERROR;
        check(snd_init(), name, "snd_init opens the fake device");
        snd_start();
        Sleep(50);
        check(!held && writes > 0, name, "plays before the pause (%d writes)", writes.load());
        const int pauses_before = pauses;
        snd_lock();
        snd.paused = true;
        snd_device_pause(true);
        snd_unlock();
        check(pauses == pauses_before + 1 && held, name, "the device is held at once");
        Sleep(20); // a buffer being filled when the pause came may still go into the queue
        const int64_t mixed_held = mixed;
        const int writes_held = writes;
        Sleep(200);
        check(mixed == mixed_held && writes == writes_held, name,
              "nothing mixed or written while held (%lld frames, %d writes)",
              static_cast<long long>(mixed - mixed_held), writes - writes_held);
        const int restarts_before = restarts;
        snd_lock();
        snd.paused = false;
        snd_device_pause(false);
        snd_unlock();
        check(restarts == restarts_before + 1 && !held, name, "play lets the device go at once");
        Sleep(50);
        check(writes > writes_held, name, "writes again after play");
        // Started while paused (a new music keeps the hold): the device stays held, no silence
        // is queued to be heard after play.
        snd_stop();
        snd_lock();
        snd.paused = true;
        snd_unlock();
        const int restarts_stopped = restarts, writes_stopped = writes;
        snd_start();
        Sleep(50);
        check(restarts == restarts_stopped && writes == writes_stopped, name,
              "a start while paused leaves the device held (%d restarts, %d writes)",
              restarts - restarts_stopped, writes - writes_stopped);
        snd_lock();
        snd.paused = false;
        snd_device_pause(false);
        snd_unlock();
        Sleep(50);
        check(writes > writes_stopped, name, "play after such a start writes");
        snd_stop();
        snd_free();
    }
    return check_done("device_test");
}
