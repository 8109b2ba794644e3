// The output on Windows: WinMM waveOut at 44,100 Hz stereo, fed by a render thread that mixes
// each returned buffer under the layer's lock. Without an audio device, or once the device
// refuses a buffer (unplugged), the same thread renders into nothing at real time, so orders
// advance and songs end as they would with speakers.
#include "sound/sound_state.h"

#include <windows.h>

#include <mmsystem.h>

#include <cstdio>

SndState snd;

namespace {

// Eight buffers of SND_BUFFER_FRAMES, 186 ms queued: the render thread may be late by that much
// on a busy machine before the device runs dry. The order shown runs this far ahead of the sound.
// A pause does not wait for the queue: the device is held where it is (waveOutPause) with the
// queue kept, and play lets it go on from there (waveOutRestart).
constexpr int BUFFERS = 8;

CRITICAL_SECTION lock;
bool lock_made = false;
HWAVEOUT wave = nullptr; // null: the silent output
HANDLE wake = nullptr;   // waveOut signals a returned buffer; also set to end the thread
HANDLE thread = nullptr;
volatile LONG quit = 0;
bool running = false;     // started (snd_start) and not stopped; under the lock
DWORD silent_base = 0;    // silent output: timeGetTime at the last start
uint64_t silent_done = 0; // frames rendered since then
WAVEHDR headers[BUFFERS];
int16_t samples[BUFFERS][SND_BUFFER_FRAMES * 2];
int16_t scratch[SND_BUFFER_FRAMES * 2];

// Refills and queues every buffer the device has given back, while the output runs. Each one is
// filled and queued under the lock, so snd_stop's reset never misses a buffer queued meanwhile;
// stopped, the buffers stay given back and are filled on the next start.
// A buffer the device refuses never comes back, so nothing would be mixed again: the device is
// closed and the silent output carries on from now. Render thread, lock held.
void drop_device(MMRESULT result) {
    std::fprintf(stderr,
                 "sound: the audio device refused a buffer (waveOutWrite: %u); playing "
                 "silently\n",
                 unsigned(result));
    std::fflush(stderr);
    waveOutReset(wave);
    for (WAVEHDR &header : headers) waveOutUnprepareHeader(wave, &header, sizeof header);
    waveOutClose(wave);
    wave = nullptr;
    silent_base = timeGetTime();
    silent_done = 0;
}

void feed_device() {
    for (WAVEHDR &header : headers) {
        EnterCriticalSection(&lock);
        // Held, a buffer given back stays empty: filled with silence it would be heard after play.
        if (wave && running && !snd.paused && (header.dwFlags & WHDR_DONE)) {
            snd_mix(reinterpret_cast<int16_t *>(header.lpData), SND_BUFFER_FRAMES);
            header.dwFlags &= ~DWORD(WHDR_DONE);
            MMRESULT result = waveOutWrite(wave, &header, sizeof header);
            if (result != MMSYSERR_NOERROR) drop_device(result);
        }
        LeaveCriticalSection(&lock);
    }
}

// The silent output asks for music as a device with one buffer would: a whole buffer at once, and
// the next when real time reaches the end of the last, so the thread wakes once a buffer instead
// of polling. The start time and the count are read and moved under the lock that snd_start
// resets them under, one buffer at a time, so a restart meanwhile begins a fresh count instead of
// rendering the time since the previous start in one burst. Returns the milliseconds until the
// next buffer is due, INFINITE while stopped (snd_start sets the event).
DWORD feed_silent() {
    for (;;) {
        EnterCriticalSection(&lock);
        if (!running) {
            LeaveCriticalSection(&lock);
            return INFINITE;
        }
        const uint64_t played = uint64_t(timeGetTime() - silent_base) * SND_RATE / 1000;
        if (silent_done > played) {
            const uint64_t ms = ((silent_done - played) * 1000 + SND_RATE - 1) / SND_RATE;
            LeaveCriticalSection(&lock);
            return DWORD(ms);
        }
        snd_mix(scratch, SND_BUFFER_FRAMES);
        silent_done += SND_BUFFER_FRAMES;
        LeaveCriticalSection(&lock);
    }
}

// The render thread runs at the priority Windows gives audio threads: the device's queue must be
// refilled in time however busy the machine is. "Pro Audio" scheduling comes from avrt.dll where
// there is one (Vista on), looked up by name so the program still starts without it.
void raise_priority() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    HMODULE avrt = LoadLibraryW(L"avrt.dll");
    if (!avrt) return;
    using SetCharacteristics = HANDLE(WINAPI *)(LPCWSTR task, LPDWORD index);
    auto set = reinterpret_cast<SetCharacteristics>(
        reinterpret_cast<void (*)()>(GetProcAddress(avrt, "AvSetMmThreadCharacteristicsW")));
    DWORD index = 0;
    if (set) set(L"Pro Audio", &index);
}

DWORD WINAPI render(LPVOID) {
    raise_priority();
    DWORD silent_wait = 0; // until the silent output's next buffer
    while (!quit) {
        if (wave) {
            WaitForSingleObject(wake, INFINITE);
            if (!quit) feed_device();
        } else {
            WaitForSingleObject(wake, silent_wait);
            if (!quit) silent_wait = feed_silent();
        }
    }
    return 0;
}

bool open_device() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = SND_RATE;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = SND_RATE * 4;
    MMRESULT result = waveOutOpen(&wave, WAVE_MAPPER, &format, DWORD_PTR(wake), 0, CALLBACK_EVENT);
    if (result != MMSYSERR_NOERROR) {
        std::fprintf(stderr, "sound: no audio device (waveOutOpen: %u); playing silently\n",
                     unsigned(result));
        std::fflush(stderr);
        wave = nullptr;
        return false;
    }
    waveOutPause(wave);
    for (int i = 0; i < BUFFERS; i++) {
        WAVEHDR &header = headers[i];
        header = WAVEHDR{};
        header.lpData = reinterpret_cast<LPSTR>(samples[i]);
        header.dwBufferLength = sizeof samples[i];
        waveOutPrepareHeader(wave, &header, sizeof header);
        header.dwFlags |= WHDR_DONE; // filled by the render thread's first round
    }
    return true;
}

} // namespace

bool snd_init() {
    if (snd.device) return true;
    if (!lock_made) {
        InitializeCriticalSection(&lock);
        lock_made = true;
    }
    quit = 0;
    running = false;
    wake = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    if (!wake) return false;
    open_device();
    thread = CreateThread(nullptr, 0, render, nullptr, 0, nullptr);
    if (!thread) {
        if (wave) waveOutClose(wave);
        wave = nullptr;
        CloseHandle(wake);
        wake = nullptr;
        return false;
    }
    snd.device = 1;
    // The thread wakes for every buffer, the device's and the silent output's alike: render
    // several at each wake (sound/mix.cpp).
    snd.ahead = SND_AHEAD_MAX;
    return true;
}

void snd_lock() {
    if (snd.device) EnterCriticalSection(&lock);
}

void snd_unlock() {
    if (snd.device) LeaveCriticalSection(&lock);
}

void snd_start() {
    if (!snd.device) return;
    EnterCriticalSection(&lock);
    if (!running) {
        running = true;
        silent_base = timeGetTime();
        silent_done = 0;
        if (wave && !snd.paused) waveOutRestart(wave); // held: play lets it go
    }
    LeaveCriticalSection(&lock);
    SetEvent(wake); // the render thread fills the buffers the last stop gave back
}

void snd_device_pause(bool paused) {
    if (!wave || !running) return;
    if (paused) {
        waveOutPause(wave);
        return;
    }
    waveOutRestart(wave);
    SetEvent(wake); // the buffers given back while held are filled now
}

void snd_stop() {
    if (!snd.device) return;
    EnterCriticalSection(&lock);
    if (running) {
        running = false;
        if (wave) {
            // Paused, then reset: what is queued of the old music is dropped rather than
            // played after the next start, and every buffer comes back to be filled anew.
            waveOutPause(wave);
            waveOutReset(wave);
            for (WAVEHDR &header : headers) header.dwFlags |= WHDR_DONE;
        }
    }
    LeaveCriticalSection(&lock);
}

void snd_free() {
    if (snd.device) {
        // The render thread ends first, so no sync runs after this.
        InterlockedExchange(&quit, 1);
        SetEvent(wake);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        thread = nullptr;
        if (wave) {
            waveOutReset(wave);
            for (WAVEHDR &header : headers) waveOutUnprepareHeader(wave, &header, sizeof header);
            waveOutClose(wave);
            wave = nullptr;
        }
        CloseHandle(wake);
        wake = nullptr;
        running = false;
        snd.device = 0;
    }
    snd_music_free(snd.music);
}
