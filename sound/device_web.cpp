// The sound layer on the page: its calls sent to the sound thread (sound/worklet_web.js running
// korvath-sound.wasm, libopenmpt's program, in an AudioWorklet on the page's AudioContext), and
// what that thread tells back kept here for the player to read: the
// music's length and information after a load, its position as it is heard, its end. A load
// waits for the sound thread's answer (the frame routine yields to the browser meanwhile, as at
// a presentation); everything else is a message on its way. Commands that restart the music
// (load, play, seek) count a run, and news from an earlier run is dropped, so a position or an
// end on its way across a seek is never taken for the new one's.
#include "sound/sound.h"
#include "sound/sound_load.h"

#include <emscripten.h>

#include <cstring>

namespace {

struct Mirror {
    bool open;
    uint32_t music; // the loaded music's handle on the sound thread, 0 when none
    int32_t orders;
    bool has_info;
    SndInfo info;
    uint32_t run;      // the page's count of load, play and seek
    uint32_t position; // order | row << 16, as heard
    double frames;     // of the music handed to the output
    bool end_told;     // the end sync ran for this run
    uint32_t sync;
    uint32_t last_sync;
    SndSyncProc sync_proc;
    void *sync_user;
} web;

} // namespace

// Opens the output on the page's AudioContext (Module.korvathAudio): an AudioWorkletNode
// running korvath-sound.js (added to the context already when the page did it:
// ctx.korvathWorklet) with korvath-sound.wasm (compiled already when the page did it:
// Module.korvathSoundWasm; else both fetched beside the page), or, where the browser has no
// AudioWorklet, the same sound code on this thread under a ScriptProcessorNode. It is made at
// once, and when the page offers a module to warm it with (Module.korvathWarmUp, a promise of
// its bytes) the sound thread loads and plays that once, silently, so its code is ready; it is
// connected to the speakers once the listener has clicked to start (Module.korvathStart, a
// promise, when the page gives one). 1 when open.
EM_ASYNC_JS(int, web_sound_open, (), {
    var ctx = Module.korvathAudio;
    if (!ctx && Module.korvathStart) {
        if (Module.korvathWarmed) Module.korvathWarmed();
        await Module.korvathStart;
        ctx = Module.korvathAudio;
    }
    if (!ctx) return 0;
    var where = function(name) {
        return Module.locateFile ? Module.locateFile(name, "") : name;
    };
    try {
        if (!Module.korvathSoundWasm)
            Module.korvathSoundWasm =
                fetch(where("korvath-sound.wasm"))
                    .then(function(response) {
                        if (!response.ok) throw new Error("korvath-sound.wasm: " + response.status);
                        return response.arrayBuffer();
                    })
                    .then(function(bytes) { return WebAssembly.compile(bytes); });
        var module = await Module.korvathSoundWasm;
        var node = null, port = null;
        if (ctx.audioWorklet) {
            try {
                if (!ctx.korvathWorklet)
                    ctx.korvathWorklet = ctx.audioWorklet.addModule(where("korvath-sound.js"));
                await ctx.korvathWorklet;
                node = new AudioWorkletNode(ctx, "korvath-sound", {
                    numberOfInputs : 0,
                    outputChannelCount : [2],
                    processorOptions : {module : module}
                });
                port = node.port;
            } catch (e) {
                console.warn("korvath: the sound runs on the page's thread (" + e + ")");
                node = null;
            }
        }
        if (!node) {
            // No AudioWorklet (or it refused the script): the sound code on this thread.
            if (typeof KorvathSound == "undefined")
                await new Promise(function(resolve, reject) {
                    var script = document.createElement("script");
                    script.src = where("korvath-sound.js");
                    script.onload = resolve;
                    script.onerror = function() {
                        reject(new Error("korvath-sound.js"));
                    };
                    document.head.appendChild(script);
                });
            var channel = new MessageChannel();
            var sound = new KorvathSound(module, channel.port2);
            node = ctx.createScriptProcessor(1024, 0, 2);
            node.onaudioprocess = function(event) {
                var out = event.outputBuffer;
                sound.render(out.getChannelData(0), out.getChannelData(1), out.length);
            };
            port = channel.port1;
        }
        port.onmessage = function(event) {
            var m = event.data;
            if (m.op == "position")
                Module["_snd_web_heard"](m.music, m.run, m.position, m.frames);
            else if (m.op == "end")
                Module["_snd_web_ended"](m.music, m.run);
            else if (m.op == "capture")
                Module.korvathSound = {music : m.music, frames : m.frames, fnv1a64 : m.fnv1a64};
            else if (m.op == "loaded" && Module.korvathLoaded)
                Module.korvathLoaded(m);
            else if (m.op == "warmed")
                Module.korvathWarmDone();
        };
        // Module.korvathWarmed, when the page gives it, says the output is ready for the click.
        var warmed = function() {
            if (Module.korvathWarmed) Module.korvathWarmed();
        };
        var warm = Module.korvathWarmUp;
        Module.korvathWarmUp = null; // once: the compiled code stays for later starts
        Promise.resolve(warm).then(function(bytes) {
            if (bytes)
                port.postMessage({op : "warm", bytes : bytes});
            else
                warmed();
        });
        Module.korvathWarmDone = warmed;
        if (Module.korvathStart) await Module.korvathStart;
        node.connect(ctx.destination);
        Module.korvathSoundThread = port == node.port ? "the AudioWorklet" : "the page's thread";
        Module.korvathMark("sound output open");
        Module.korvathNode = node;
        Module.korvathPort = port;
        return 1;
    } catch (e) {
        console.error("korvath: no sound output: " + e);
        return 0;
    }
});

EM_JS(void, web_sound_close, (), {
    if (Module.korvathPort) Module.korvathPort.postMessage({op : "close"});
    if (Module.korvathNode) Module.korvathNode.disconnect();
    Module.korvathNode = null;
    Module.korvathPort = null;
});

// A command for the sound thread: op and up to three numbers (music, run, and the order or the
// switch).
EM_JS(void, web_sound_send, (const char *op, uint32_t music, uint32_t run, uint32_t value), {
    var port = Module.korvathPort;
    if (!port) return;
    var kind = UTF8ToString(op);
    var m = {op : kind, music : music, run : run};
    if (kind == "seek") m.order = value;
    if (kind == "pause") m.paused = !!value;
    if (kind == "output") m.on = !!value;
    port.postMessage(m);
});

// Sends a module image and waits for the sound thread's answer: the handle (0: not loaded), its
// length in orders, SndInfo's bytes and the text that says why a load failed.
EM_ASYNC_JS(uint32_t, web_sound_load,
            (const uint8_t *data, uint32_t size, uint32_t run, int32_t *orders, SndInfo *info,
             int info_size, int *has_info, char *error, int error_size),
            {
                var port = Module.korvathPort;
                if (!port) return 0;
                Module.korvathMark("module sent");
                var bytes = HEAPU8.slice(data, data + size);
                var reply = await new Promise(function(resolve) {
                    // A sound thread that never answers is a failed load, not a hang.
                    var timer = setTimeout(
                        function() { resolve({music : 0, error : null}); }, 10000);
                    Module.korvathLoaded = function(m) {
                        clearTimeout(timer);
                        resolve(m);
                    };
                    port.postMessage({op : "load", bytes : bytes.buffer, run : run},
                                     [bytes.buffer]);
                });
                Module.korvathLoaded = null;
                Module.korvathMark("module loaded");
                HEAP32[orders >> 2] = reply.orders || 0;
                HEAP32[has_info >> 2] = 0;
                if (reply.info && reply.info.byteLength == info_size) {
                    HEAPU8.set(new Uint8Array(reply.info), info);
                    HEAP32[has_info >> 2] = 1;
                }
                var text = reply.error
                               ? new Uint8Array(reply.error)
                               : new Uint8Array(
                                     [ 110, 111, 32, 97, 110, 115, 119, 101, 114 ]); // "no answer"
                var n = Math.min(text.length, error_size - 1);
                HEAPU8.set(text.subarray(0, n), error);
                HEAPU8[error + n] = 0;
                return reply.music >>> 0;
            });

// What the sound thread tells: the position heard and the end of a music's run.
extern "C" EMSCRIPTEN_KEEPALIVE void snd_web_heard(uint32_t music, uint32_t run, uint32_t position,
                                                   double frames) {
    if (music == 0 || music != web.music || run != web.run) return;
    web.position = position;
    web.frames = frames;
}

extern "C" EMSCRIPTEN_KEEPALIVE void snd_web_ended(uint32_t music, uint32_t run) {
    if (music == 0 || music != web.music || run != web.run || web.end_told) return;
    web.end_told = true;
    if (web.sync_proc) web.sync_proc(web.sync, web.music, 0, web.sync_user);
}

// The music's position (order | row << 16), for the page's checks: Module._snd_web_position().
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t snd_web_position() {
    return web.music ? web.position : 0;
}

namespace {

// The music is gone on this side: its handle, length, information, sync and position.
void forget_music() {
    web.music = 0;
    web.orders = 0;
    web.has_info = false;
    web.position = 0;
    web.frames = 0;
    web.end_told = false;
    web.sync = 0;
    web.sync_proc = nullptr;
    web.sync_user = nullptr;
}

} // namespace

uint32_t snd_version() {
    return SND_VERSION;
}

bool snd_init() {
    if (web.open) return true;
    web.open = web_sound_open() != 0;
    return web.open;
}

void snd_start() {
    if (web.open) web_sound_send("output", 0, 0, 1);
}

void snd_stop() {
    if (web.open) web_sound_send("output", 0, 0, 0);
}

void snd_free() {
    snd_music_free(web.music);
    if (web.open) web_sound_close();
    web.open = false;
}

uint32_t snd_load_memory(const void *data, size_t size) {
    if (!data || size == 0) return snd_fail("empty");
    if (!web.open) return snd_fail("the sound output is not open");
    // A failed load leaves the music loaded before in place, as everywhere.
    char error[256];
    int32_t orders = 0;
    int has_info = 0;
    SndInfo info{};
    uint32_t music =
        web_sound_load(static_cast<const uint8_t *>(data), uint32_t(size), web.run + 1, &orders,
                       &info, int(sizeof info), &has_info, error, int(sizeof error));
    if (!music) return snd_fail("%s", error);
    snd_succeeded();
    forget_music(); // replaced by the new one on the sound thread
    web.run++;
    web.music = music;
    web.orders = orders;
    web.has_info = has_info != 0;
    web.info = info;
    return music;
}

void snd_music_free(uint32_t music) {
    if (music == 0 || music != web.music) return;
    web_sound_send("free", music, web.run, 0);
    forget_music();
}

void snd_play(uint32_t music) {
    if (music == 0 || music != web.music) return;
    web.position = 0;
    web.end_told = false;
    web_sound_send("play", music, ++web.run, 0);
}

void snd_pause(bool paused) {
    web_sound_send("pause", 0, 0, paused ? 1 : 0);
}

int32_t snd_length(uint32_t music) {
    return music && music == web.music ? web.orders : 0;
}

uint32_t snd_position(uint32_t music) {
    return music && music == web.music ? web.position : 0;
}

// The page's frame loop reads the position every pass: nothing to notify.
void snd_set_notify(void (*)()) {}

void snd_set_position(uint32_t music, uint32_t position) {
    if (music == 0 || music != web.music) return;
    web.position = position & 0xFFFF;
    web.end_told = false; // it can end again
    web_sound_send("seek", music, ++web.run, position & 0xFFFF);
}

uint32_t snd_set_end_sync(uint32_t music, SndSyncProc proc, void *user) {
    if (music == 0 || music != web.music) return 0;
    if (++web.last_sync == 0) ++web.last_sync;
    web.sync = web.last_sync;
    web.sync_proc = proc;
    web.sync_user = user;
    return web.sync;
}

void snd_remove_sync(uint32_t music, uint32_t sync) {
    if (music == 0 || music != web.music || sync == 0 || sync != web.sync) return;
    web.sync = 0;
    web.sync_proc = nullptr;
    web.sync_user = nullptr;
}

bool snd_info(uint32_t music, SndInfo *info) {
    if (music == 0 || music != web.music || !web.has_info) return false;
    *info = web.info;
    return true;
}

uint64_t snd_frames(uint32_t music) {
    return music && music == web.music ? static_cast<uint64_t>(web.frames) : 0;
}
