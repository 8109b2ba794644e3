// The sound layer's process-wide state, shared by its files.
#pragma once

#include "sound/sound.h"

#include <libopenmpt/libopenmpt.h>

#include <atomic>
#include <cstdint>

// The most buffers a back-end may have rendered ahead.
constexpr int32_t SND_AHEAD_MAX = 8;

struct SndState {
    uint32_t device; // the open output (the back-end's device id), 0 while none is open
    bool audio_up;   // the back-end's audio services were started by snd_init
    // The music: swapped and changed under the device lock; the callback reads it.
    openmpt_module *module;
    uint32_t music;       // its handle, 0 when none
    uint32_t last_handle; // handles count up from 1
    bool playing;         // set by snd_play
    bool end_sent;        // the end of the current run was reported
    bool paused;          // set by snd_pause: the callback renders silence and reads nothing
    SndSyncProc sync_proc;
    void *sync_user;
    uint32_t sync;                  // end-sync handle, 0 when none
    std::atomic<uint32_t> position; // order | row << 16 at the start of the last buffer
    std::atomic<uint64_t> frames;   // frames of `music` handed out
    std::atomic<void (*)()> notify; // run when the order published changes (snd_set_notify)
    int32_t ahead; // device buffers rendered at each wake (set by the back-end; 0 or 1: one)
};
extern SndState snd;

// The device lock; nothing to lock while no output is open.
void snd_lock();
void snd_unlock();

// Back-end, lock held: the output holds what it has queued at once, or plays on from there, so a
// pause is heard now rather than after the queue (an output whose queue is short may do nothing:
// the callback renders silence while snd.paused is set).
void snd_device_pause(bool paused);

// Publishes the module's current position.
void snd_publish_position();

// Lock held: drops what was rendered ahead, after the music or its position changed.
void snd_flush_ahead();
