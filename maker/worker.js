// The maker page's worker: disktool (disktool.js and disktool.wasm, the same commands as the
// kit's) run over files in memory, off the page's thread so that the page stays responsive.
// The disk's files are written under /given (their paths as the maker gave them), the kit's
// engines/ and starter/ under /kit (where disktool finds them, as beside the kit's disktool),
// and each command runs as one would type it in the disk's folder. Modules are opened by the
// web engine's own sound layer (engines/web/korvath-sound.wasm), run here beside disktool.
//
// Messages in: {id, op, ...}; out: {id, ok, value} or {id, ok: false, error}, and
// {op: "progress", done, total, what} while the kit's files are fetched and as disktool's
// commands go through their steps.
"use strict";
importScripts("disktool.js", "engines/web/korvath-sound.js");

let tool = null; // disktool's module once it runs
let sound = null; // the engine's sound layer (KorvathSound)
let kitRead = null; // the kit's files, fetched once
let folder = "/given"; // the disk's folder (where disk.txt is)
let runs = 0;
// The steps each command says it has done (its time lines), for the page's progress bar.
const STEPS = { art: 3, assemble: 5, release: 10 };
let steps = null; // {done, total} of the command running

function fetchBytes(name) {
  return fetch(name).then(function (response) {
    if (!response.ok) throw new Error(name + ": " + response.status + " " + response.statusText);
    return response.arrayBuffer();
  });
}

// The sound layer's loads for disktool (tools/disktool/web/sound_maker.cpp).
function soundCalls() {
  return {
    load: function (bytes, why, room) {
      const w = sound.wasm, at = w.sw_alloc(bytes.length);
      new Uint8Array(w.memory.buffer, at, bytes.length).set(bytes);
      let music = 0;
      try {
        music = w.sw_load(at, bytes.length);
      } catch (e) {
        // libopenmpt gave up in a way that ends the sound layer (the wasm build has no C++
        // exceptions to catch: its error is a trap): said as the web engine says it, and a new
        // instance.
        sound.start();
        tool.stringToUTF8("libopenmpt: not a module it can read (" + (e && e.message) + ")", why,
                          room);
        return 0;
      }
      w.sw_release(at);
      if (!music) {
        const text = new TextDecoder().decode(sound.text(w.sw_error()));
        tool.stringToUTF8(text, why, room);
      }
      return music;
    },
    info: function (music, out) {
      const w = sound.wasm, at = w.sw_info(music);
      if (!at) return false;
      out.set(new Uint8Array(w.memory.buffer, at, out.length));
      return true;
    },
    free: function (music) { sound.wasm.sw_free(music); }
  };
}

const ready = Promise.all([
  fetchBytes("engines/web/korvath-sound.wasm").then(function (b) { return WebAssembly.compile(b); }),
  fetchBytes("disktool.wasm").then(function (b) { return WebAssembly.compile(b); })
]).then(function (compiled) {
  sound = new KorvathSound(compiled[0], null);
  return DisktoolModule({
    noInitialRun: true,
    // disktool says its steps' times (kept apart from its lines)
    preRun: [function (module) { module.ENV.KORVATH_TIMES = "1"; }],
    print: function (text) { if (tool) tool.korvathOut.push(text); },
    printErr: function (text) {
      if (!tool) return;
      tool.korvathErr.push(text);
      // A step done: said to the page at once (it arrives while disktool still runs).
      const step = /^disktool: time: (.*) \d+ ms$/.exec(text);
      if (step && steps)
        postMessage({ op: "progress", done: Math.min(++steps.done, steps.total),
                      total: steps.total, what: step[1] });
    },
    instantiateWasm: function (imports, done) {
      WebAssembly.instantiate(compiled[1], imports).then(function (instance) {
        done(instance, compiled[1]);
      });
      return {};
    },
    korvathSound: soundCalls()
  });
}).then(function (module) {
  tool = module;
  tool.korvathOut = [];
  tool.korvathErr = [];
  tool.FS.mkdir("/given");
  tool.FS.mkdir("/kit");
});

// Runs disktool with ARGS in the disk's folder: {code, out, err (its lines), times ([step, ms]
// of its steps, and of the whole run)}.
function run(args) {
  tool.korvathOut = [];
  tool.korvathErr = [];
  tool.FS.chdir(folder);
  steps = STEPS[args[0]] ? { done: 0, total: STEPS[args[0]] } : null;
  const started = performance.now();
  const code = tool.callMain(args);
  const took = performance.now() - started;
  steps = null;
  tool.FS.chdir("/");
  const times = [];
  const err = tool.korvathErr.filter(function (line) {
    const time = /^disktool: time: (.*) (\d+) ms$/.exec(line);
    if (time) times.push([args[0] + ": " + time[1], +time[2]]);
    return !time;
  });
  times.push([args[0], Math.round(took)]);
  return { code: code, out: tool.korvathOut, err: err, times: times };
}

function removeTree(path) {
  const FS = tool.FS;
  if (!FS.analyzePath(path).exists) return;
  FS.readdir(path).forEach(function (name) {
    if (name === "." || name === "..") return;
    const inside = path + "/" + name;
    if (FS.isDir(FS.stat(inside).mode)) removeTree(inside);
    else FS.unlink(inside);
  });
  FS.rmdir(path);
}

function writeFile(path, bytes) {
  const FS = tool.FS, parts = path.split("/");
  for (let i = 2; i < parts.length; i++) {
    const dir = parts.slice(0, i).join("/");
    if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
  }
  FS.writeFile(path, new Uint8Array(bytes));
}

// Every file under PATH: [{name (relative to PATH), bytes}].
function readTree(path, prefix, out) {
  const FS = tool.FS;
  out = out || [];
  FS.readdir(path).sort().forEach(function (name) {
    if (name === "." || name === "..") return;
    const inside = path + "/" + name, rel = (prefix ? prefix + "/" : "") + name;
    if (FS.isDir(FS.stat(inside).mode)) readTree(inside, rel, out);
    else out.push({ name: rel, bytes: FS.readFile(inside) });
  });
  return out;
}

// The kit's files (engines/ and starter/, listed in kit.txt) under /kit, fetched once.
function kit() {
  if (!kitRead) {
    kitRead = fetchBytes("kit.txt").then(function (list) {
      const names = new TextDecoder().decode(list).split("\n").filter(Boolean);
      let done = 0;
      return Promise.all(names.map(function (name) {
        return fetchBytes(name.split("/").map(encodeURIComponent).join("/")).then(function (b) {
          writeFile("/kit/" + name, b);
          postMessage({ op: "progress", done: ++done, total: names.length, what: name });
        });
      }));
    });
    kitRead.catch(function () { kitRead = null; });
  }
  return kitRead;
}

// The mistakes of a run: its error lines but disktool's closing count ("...: 2 mistakes") and
// its warnings ("disktool: warning: ...").
function mistakes(result) {
  return result.err.filter(function (line) {
    return !/^disktool: .*: \d+ mistakes?(;.*)?$/.test(line) && !warning(line);
  });
}
function warning(line) {
  return /^disktool: warning: /.test(line);
}

// The disk's web folder assembled into /preview for this load (ahead: {times} or {error}), or
// null; the loads given so far.
let ahead = null, loads = 0;
function assemblePreview(how) {
  removeTree("/preview");
  const result = run(["assemble", "disk.txt", "--engine", "/kit/engines/web", "--out",
                      "/preview", "--platform", "web"]);
  ahead = result.code === 0
    ? { times: result.times.map(function (t) { return [t[0] + how, t[1]]; }) }
    : { error: result.err.join("\n") };
  return ahead;
}

const ops = {
  // The maker's files ({name, bytes}, names relative to the disk's folder or to a folder
  // holding it) in place of the last ones; then checked as `disktool disk --check` checks.
  load: function (m) {
    loads++;
    ahead = null;
    removeTree("/given");
    tool.FS.mkdir("/given");
    let description = null;
    m.files.forEach(function (f) {
      const name = f.name.replace(/^\/+/, "");
      writeFile("/given/" + name, f.bytes);
      const depth = name.split("/").length;
      if (/(^|\/)disk\.txt$/.test(name) && (!description || depth < description.split("/").length))
        description = name;
    });
    folder = "/given" + (description && description.includes("/")
                         ? "/" + description.replace(/\/disk\.txt$/, "") : "");
    if (!description)
      return { mistakes: ["disk.txt: not among the files given"], warnings: [], summary: [] };
    const result = run(["disk", "disk.txt", "--check"]);
    const disk = run(["disk", "disk.txt"]);
    // A sound disk is played or released next: the kit's files are fetched meanwhile, and the
    // preview assembled (its art converted) while the maker reads the check's answer.
    if (result.code === 0) {
      const given = loads;
      kit().then(function () {
        // After this answer has gone to the page (a task of its own, after this one's).
        setTimeout(function () {
          if (given === loads && !ahead) assemblePreview(" (made ahead, after the check)");
        }, 0);
      }).catch(function () {});
    }
    return { mistakes: mistakes(result), warnings: result.err.filter(warning),
             summary: disk.code === 0 ? disk.out : [], times: result.times.concat(disk.times) };
  },
  // The pictures converted as `disktool art` converts them: [{name, bytes}] of the GIFs.
  convert: function () {
    removeTree("/art");
    tool.FS.mkdir("/art");
    const result = run(["art", "disk.txt", "/art"]);
    if (result.code !== 0) throw new Error(result.err.join("\n"));
    return readTree("/art");
  },
  // The disk's web folder, assembled onto the kit's web engine (ahead, when it was): {files
  // ([{name, bytes}]), times (disktool's steps)}.
  assemble: function () {
    return kit().then(function () {
      const made = ahead || assemblePreview("");
      if (made.error) throw new Error(made.error);
      return { files: readTree("/preview"), times: made.times };
    });
  },
  // The downloads and SHA256SUMS, as `disktool release` writes them: [{name, bytes}].
  release: function () {
    return kit().then(function () {
      removeTree("/dist");
      const result = run(["release", "disk.txt", "--out", "/dist"]);
      if (result.code !== 0) throw new Error(result.err.join("\n"));
      return readTree("/dist");
    });
  },
  // `disktool new`'s starter: [{name, bytes}] of its folder.
  starter: function () {
    return kit().then(function () {
      const dir = "/new" + ++runs;
      const saved = folder;
      folder = "/";
      const result = run(["new", dir]);
      folder = saved;
      if (result.code !== 0) throw new Error(result.err.join("\n"));
      const files = readTree(dir);
      removeTree(dir);
      return files;
    });
  }
};

onmessage = function (event) {
  const m = event.data;
  ready.then(function () { return ops[m.op](m); }).then(function (value) {
    const moved = [], files = Array.isArray(value) ? value : value && value.files;
    if (Array.isArray(files))
      files.forEach(function (f) { if (f.bytes && f.bytes.buffer) moved.push(f.bytes.buffer); });
    postMessage({ id: m.id, ok: true, value: value }, moved);
  }, function (error) {
    postMessage({ id: m.id, ok: false, error: String(error && error.message || error) });
  });
};
