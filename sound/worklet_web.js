// The sound thread on the web (shipped as korvath-sound.js): korvath-sound.wasm, the sound layer
// with libopenmpt, run in the page's AudioWorklet so that no long task on the page's thread
// can leave a gap in the sound. The page's sound calls (sound/device_web.cpp) arrive as
// messages on a port; what the page must know comes back the same way. The same class runs on
// the page's thread, fed by a ScriptProcessorNode, where a browser has no AudioWorklet (a page
// served without https, except from localhost).
//
// Messages to the sound thread, in the order the page sends them:
//   {op: "load", bytes: ArrayBuffer, run}  a module image; answered by
//       {op: "loaded", music, orders, info: ArrayBuffer | null, error: ArrayBuffer}
//       (music 0: not loaded, error says why; info: the bytes of SndInfo)
//   {op: "play", music, run}   from the start     {op: "seek", music, order, run}
//   {op: "pause", paused}      {op: "free", music}    {op: "output", on}   {op: "close"}
//   {op: "warm", bytes: ArrayBuffer}  a module to load and play once, silently, before the first
//       load (the code it runs is compiled then, not on the way to the first song); answered by
//       {op: "warmed"}
// From it:
//   {op: "position", music, run, position, frames}   (order | row << 16 at the start of the
//       block of 1,024 frames now playing, sent when it changes)
//   {op: "end", music, run}    the music reached its end
//   {op: "capture", music, frames, fnv1a64}   the hash of its first five seconds
// `run` is the page's count of play, seek and load: news of an older run is stale.
"use strict";

const BLOCK = 1024; // frames the sound layer renders at a time, as on every platform

// A text's characters as bytes, those beyond ASCII as '?' (a worklet has no TextEncoder).
function asciiBytes(text) {
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    out[i] = c < 128 ? c : 63;
  }
  return out.buffer;
}

class KorvathSound {
  // `module`: korvath-sound.wasm compiled (WebAssembly.Module); `port`: a MessagePort, or null
  // to call the exports (this.wasm) directly, as a worker checking modules may.
  constructor(module, port) {
    const self = this;
    this.port = port;
    this.running = false;
    this.alive = true;
    this.music = 0;
    this.run = 0;
    this.loaded = false; // a module was loaded for the page (no warming after that)
    this.sent = -1; // the position last sent
    this.block = new Int16Array(2 * BLOCK); // the block being played
    this.used = BLOCK; // its frames played
    this.module = module;
    this.start();
    if (port) port.onmessage = function (event) { self.handle(event.data); };
  }

  // A fresh instance of the sound layer (also after a trap left the last one unusable). Its few
  // imports are the C library's ways out (writing, time, the environment, random bytes), which
  // the sound layer does not need: they answer as on a system without them.
  start() {
    const self = this;
    const view = function () { return new DataView(self.wasm.memory.buffer); };
    const given = {
      emscripten_notify_memory_growth: function () {},
      proc_exit: function (code) {
        throw new Error("the sound layer stopped (" + code + ")");
      },
      fd_write: function (fd, iovs, count, written) {
        const v = view();
        let n = 0;
        for (let i = 0; i < count; i++) n += v.getUint32(iovs + 8 * i + 4, true);
        v.setUint32(written, n, true);
        return 0;
      },
      fd_read: function (fd, iovs, count, read) {
        view().setUint32(read, 0, true);
        return 0;
      },
      environ_sizes_get: function (count, size) {
        view().setUint32(count, 0, true);
        view().setUint32(size, 0, true);
        return 0;
      },
      clock_time_get: function (id, precision, time) {
        view().setBigUint64(time, BigInt(Math.round(Date.now() * 1e6)), true);
        return 0;
      },
      getentropy: function (at, n) {
        const bytes = new Uint8Array(self.wasm.memory.buffer, at, n);
        for (let i = 0; i < n; i++) bytes[i] = Math.floor(Math.random() * 256);
        return 0;
      }
    };
    const imports = {};
    WebAssembly.Module.imports(this.module).forEach(function (wanted) {
      const space = imports[wanted.module] || (imports[wanted.module] = {});
      space[wanted.name] = given[wanted.name] || function () { return 0; };
    });
    this.instance = new WebAssembly.Instance(this.module, imports);
    this.wasm = this.instance.exports;
    if (this.wasm._initialize) this.wasm._initialize();
  }

  bytes(at, n) {
    return new Uint8Array(this.wasm.memory.buffer, at, n);
  }

  // A zero-terminated text in the wasm's memory, as its bytes.
  text(at) {
    const heap = new Uint8Array(this.wasm.memory.buffer);
    let end = at;
    while (heap[end]) end++;
    return heap.slice(at, end).buffer;
  }

  handle(m) {
    const w = this.wasm;
    switch (m.op) {
      case "load": {
        let music = 0, error = null;
        try {
          const n = m.bytes.byteLength, at = w.sw_alloc(n);
          this.bytes(at, n).set(new Uint8Array(m.bytes));
          music = w.sw_load(at, n);
          w.sw_release(at);
        } catch (e) {
          // libopenmpt gave up on the image in a way that ends the sound layer (the wasm build
          // has no C++ exceptions to catch: its error is a trap): a new one.
          this.start();
          error = asciiBytes("libopenmpt: not a module it can read (" + (e && e.message) + ")");
        }
        const v = this.wasm, info = music ? v.sw_info(music) : 0;
        this.loaded = true;
        if (music) {
          this.music = music;
          this.run = m.run;
          this.sent = -1;
        }
        this.port.postMessage({
          op: "loaded", music: music, orders: music ? v.sw_orders(music) : 0,
          info: info ? this.bytes(info, v.sw_info_size()).slice().buffer : null,
          error: error || this.text(v.sw_error())
        });
        break;
      }
      case "warm": {
        try {
          const n = m.bytes.byteLength, at = w.sw_alloc(n);
          this.bytes(at, n).set(new Uint8Array(m.bytes));
          const music = this.loaded ? 0 : w.sw_load(at, n);
          w.sw_release(at);
          if (music) {
            w.sw_play(music);
            for (let i = 0; i < 4; i++) w.sw_render(BLOCK, 1);
            w.sw_free(music);
          }
          w.sw_ended();
          w.sw_capture();
        } catch (e) {
          this.start();
        }
        this.port.postMessage({op: "warmed"});
        break;
      }
      case "play":
        w.sw_play(m.music);
        this.run = m.run;
        this.sent = -1;
        break;
      case "seek":
        w.sw_seek(m.music, m.order);
        this.run = m.run;
        this.sent = -1;
        break;
      case "pause":
        w.sw_pause(m.paused ? 1 : 0);
        break;
      case "free":
        w.sw_free(m.music);
        this.music = w.sw_music();
        break;
      case "output":
        this.running = !!m.on;
        break;
      case "close":
        this.running = false;
        this.alive = false;
        w.sw_free(w.sw_music());
        this.port.onmessage = null;
        break;
    }
  }

  // The next `n` frames into the two channels (Float32Arrays), taken from blocks of 1,024
  // frames: libopenmpt's output depends on how much each read asks for, and the program on
  // every platform reads 1,024 at a time, so the page plays the same samples.
  render(left, right, n) {
    let done = 0;
    while (done < n) {
      if (this.used >= BLOCK) this.fill();
      const take = Math.min(n - done, BLOCK - this.used), block = this.block;
      for (let i = 0, at = 2 * this.used; i < take; i++, at += 2) {
        left[done + i] = block[at] / 32768;
        right[done + i] = block[at + 1] / 32768;
      }
      done += take;
      this.used += take;
    }
  }

  // Renders the next block and tells the page what changed: the position (at each order, and
  // every block while it changes), the end, a finished hash.
  fill() {
    const w = this.wasm;
    const at = w.sw_render(BLOCK, this.running && this.alive ? 1 : 0);
    this.block.set(new Int16Array(w.memory.buffer, at, 2 * BLOCK));
    this.used = 0;
    if (!this.alive) return;
    const music = w.sw_music();
    if (music) {
      const position = w.sw_position();
      if (position !== this.sent) {
        this.sent = position;
        this.port.postMessage({op: "position", music: music, run: this.run,
                               position: position, frames: w.sw_frames()});
      }
      if (w.sw_ended()) this.port.postMessage({op: "end", music: music, run: this.run});
    }
    const captured = w.sw_capture();
    if (captured) {
      const hex = function (v) { return ("00000000" + (v >>> 0).toString(16)).slice(-8); };
      this.port.postMessage({op: "capture", music: captured, frames: 5 * 44100,
                             fnv1a64: hex(w.sw_capture_high()) + hex(w.sw_capture_low())});
    }
  }
}

if (typeof registerProcessor === "function") {
  // In the AudioWorklet: the processor the page's AudioWorkletNode("korvath-sound") runs, with
  // the compiled korvath-sound.wasm in its options.
  registerProcessor("korvath-sound", class extends AudioWorkletProcessor {
    constructor(options) {
      super();
      this.sound = new KorvathSound(options.processorOptions.module, this.port);
    }

    process(inputs, outputs) {
      const out = outputs[0];
      this.sound.render(out[0], out[1] || out[0], out[0].length);
      return this.sound.alive;
    }
  });
}
