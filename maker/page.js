// The maker's page: a disk's files in (a folder picked or dropped, or files chosen), checked,
// converted, played here from memory and released as downloads, by disktool itself run in a
// worker (worker.js). window.korvathMaker offers the same calls the buttons make:
//   load(files)  File objects named by their paths in the disk's folder (disk.txt among them):
//                resolves to disktool's mistakes, [] when the disk is sound
//   play()       the disk in the page's frame: resolves when its first frame is shown
//   canvas       the frame's canvas
//   progress     the progress shown while the last call ran: [done, total, what] each time
//   playSteps    the last play()'s steps: [what, ms since the call] (a step "(alone)" gives its
//                own length instead)
//   release()    resolves to [{name, blob}]: the downloads and SHA256SUMS
//   convert()    resolves to [{name, blob}]: the pictures as the disk packs them
//   starter()    resolves to a zip (Blob) of disktool new's starter disk
"use strict";
(function () {
  const worker = new Worker("worker.js");
  const waiting = {};
  let next = 0;
  const progress = document.getElementById("progress");
  const state = document.getElementById("state");
  const buttons = ["play", "convert", "release"].map(function (id) {
    return document.getElementById(id);
  });
  let loaded = false, busy = 0, diskTitle = "";
  let stateText = "", progressSeen = []; // what the page is doing; the progress it was told

  worker.onmessage = function (event) {
    const m = event.data;
    if (m.op === "progress") {
      // The kit's files fetched, or disktool's steps done: the bar shows how far it is.
      progress.max = m.total;
      progress.value = m.done;
      if (busy) {
        state.textContent = stateText + " (" + m.what + ")";
        progressSeen.push([m.done, m.total, m.what]);
      }
      return;
    }
    const w = waiting[m.id];
    delete waiting[m.id];
    if (m.ok) w.resolve(m.value); else w.reject(new Error(m.error));
  };

  // Sends an operation to the worker; the page shows it working (WHAT) until it answers.
  function call(op, what, data, moved) {
    const id = ++next;
    if (!busy) progressSeen = [];
    busy++;
    show(what);
    progress.classList.remove("hidden");
    progress.removeAttribute("value");
    buttons.forEach(function (b) { b.disabled = true; });
    return new Promise(function (resolve, reject) {
      waiting[id] = { resolve: resolve, reject: reject };
      worker.postMessage(Object.assign({ id: id, op: op }, data || {}), moved || []);
    }).finally(function () {
      if (--busy === 0) {
        progress.classList.add("hidden");
        buttons.forEach(function (b) { b.disabled = !loaded; });
      }
    });
  }

  function show(text) {
    state.textContent = stateText = text;
  }

  // The mistakes listed, each under the file it names ("path: rule").
  function listMistakes(mistakes) {
    const list = document.getElementById("mistakes");
    list.textContent = "";
    mistakes.forEach(function (line) {
      const item = document.createElement("li"), at = line.indexOf(": ");
      const file = document.createElement("span");
      file.className = "file";
      file.textContent = at > 0 ? line.slice(0, at) : line;
      item.appendChild(file);
      if (at > 0) item.appendChild(document.createTextNode(": " + line.slice(at + 2)));
      list.appendChild(item);
    });
  }

  function load(files) {
    loaded = false;
    return Promise.all(Array.prototype.map.call(files, function (file) {
      return file.arrayBuffer().then(function (bytes) { return { name: file.name, bytes: bytes }; });
    })).then(function (read) {
      return call("load", "Checking " + read.length + " files...", { files: read },
                  read.map(function (f) { return f.bytes; }));
    }).then(function (result) {
      listMistakes(result.mistakes);
      const warnings = document.getElementById("warnings");
      warnings.textContent = "";
      result.warnings.forEach(function (line) {
        const item = document.createElement("li");
        item.textContent = line.replace(/^disktool: /, "");
        warnings.appendChild(item);
      });
      const summary = document.getElementById("summary");
      summary.textContent = result.summary.join("\n");
      try {
        diskTitle = JSON.parse(summary.textContent).title || "";
      } catch (e) {
        diskTitle = "";
      }
      document.getElementById("summary-box").classList.toggle("hidden", !result.summary.length);
      loaded = result.mistakes.length === 0;
      buttons.forEach(function (b) { b.disabled = !loaded; });
      show(loaded ? "The disk is sound: play it here, or make its downloads."
                  : result.mistakes.length + (result.mistakes.length === 1 ? " mistake" : " mistakes") +
                    " to mend; then give the files again.");
      return result.mistakes;
    });
  }

  // The files as blobs, named.
  function blobs(files, type) {
    return files.map(function (f) {
      return { name: f.name, blob: new Blob([f.bytes], { type: type || "application/octet-stream" }) };
    });
  }

  function convert() {
    return call("convert", "Converting the art...").then(function (files) {
      show(files.length + " pictures converted, as the disk will hold them.");
      return blobs(files, "image/gif");
    });
  }

  function release() {
    return call("release", "Making the downloads...").then(function (files) {
      show("The downloads are made.");
      return blobs(files);
    });
  }

  // The preview: the web engine's page (engines/web/index.html, its title filled in as assemble
  // fills it) in a frame of this page's origin, handed the assembled disk's files from memory
  // (the engine page asks for them: korvathPreviewFiles, a promise). The frame starts at once:
  // the engine compiles and makes its sound output while the worker assembles the disk.
  const frame = document.getElementById("preview");
  let previewFiles = null, enginePage = null;
  window.korvathPreviewFiles = function () { return previewFiles; };
  function html(text) {
    return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
      .replace(/"/g, "&quot;");
  }
  // The last play()'s steps: [what, ms since play() was called], for measuring it.
  let playSteps = [];
  function play() {
    const started = performance.now();
    const steps = playSteps = [];
    const mark = function (what) { steps.push([what, Math.round(performance.now() - started)]); };
    const assembled = call("assemble", "Assembling the disk...").then(function (value) {
      value.times.forEach(function (t) { steps.push(["worker: " + t[0] + " (alone)", t[1]]); });
      mark("assembled disk in the page");
      const files = {};
      value.files.forEach(function (f) {
        if (!/\.(html|js|wasm|png|webmanifest)$/.test(f.name)) files[f.name] = f.bytes.buffer;
      });
      return files;
    });
    assembled.catch(function () {
      frame.classList.add("hidden");
      frame.srcdoc = "";
    });
    previewFiles = assembled;
    if (!enginePage) {
      enginePage = fetch("engines/web/index.html").then(function (response) {
        if (!response.ok) throw new Error("engines/web/index.html: " + response.status);
        return response.text();
      });
      enginePage.catch(function () { enginePage = null; }); // asked again next time
    }
    const shown = enginePage.then(function (page) {
      frame.classList.remove("hidden");
      return new Promise(function (resolve, reject) {
        frame.onload = function () {
          mark("engine page loaded");
          const view = frame.contentWindow;
          let watched = false;
          const poll = setInterval(function () {
            const M = view.Module;
            if (!M) return;
            if (!watched) {
              watched = true;
              Promise.resolve(M.korvathSoundWasm).then(function () {
                mark("engine: korvath-sound.wasm compiled");
              }, function () {});
              Promise.resolve(M.korvathRuntime).then(function () {
                mark("engine: korvath.wasm compiled and started");
              });
            }
            if (M.korvathMessage && !M.korvathReady) {
              clearInterval(poll);
              reject(new Error(M.korvathMessage));
            } else if (M.korvathReady && !M.korvathClickedAt) {
              mark("engine ready (program compiled, disk loaded, sound made)");
              view.document.getElementById("start").click();
            } else if (M.korvathFirstFrameMs !== undefined) {
              clearInterval(poll);
              Object.keys(M.korvathStartSteps).forEach(function (step) {
                steps.push(["engine after the click: " + step + " (alone)",
                            M.korvathStartSteps[step]]);
              });
              mark("first frame");
              resolve();
            } else if (performance.now() - started > 30000) {
              clearInterval(poll);
              reject(new Error("the disk did not start within 30 s"));
            }
          }, 5);
          assembled.catch(function () { clearInterval(poll); });
        };
        // The engine's files beside it: its folder is the frame's base.
        const base = new URL("engines/web/", location.href).href;
        frame.srcdoc = page.replace(/@TITLE@/g, function () { return html(diskTitle); })
          .replace("@FILES@", "").replace(/<head>/i, function () {
            return '<head><base href="' + html(base) + '">';
          });
      });
    });
    return Promise.all([assembled, shown]).then(function () { show("Playing the disk."); });
  }

  function starter() {
    return call("starter", "Writing the starter...").then(function (files) {
      show("The starter is a zip: unpack it, paint the PNGs, put your modules in, and give the " +
           "folder to this page.");
      return zip("mydisk", files);
    });
  }

  // A zip (stored, no compression) of FILES in the folder TOP.
  function zip(top, files) {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    const crc = function (bytes) {
      let c = 0xFFFFFFFF;
      for (let i = 0; i < bytes.length; i++) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
      return (c ^ 0xFFFFFFFF) >>> 0;
    };
    const parts = [], central = [];
    let at = 0;
    files.forEach(function (f) {
      const name = new TextEncoder().encode(top + "/" + f.name), sum = crc(f.bytes);
      const head = new DataView(new ArrayBuffer(30));
      head.setUint32(0, 0x04034b50, true); head.setUint16(4, 20, true);
      head.setUint16(8, 0, true); head.setUint16(10, 0, true); head.setUint16(12, 0x21, true);
      head.setUint32(14, sum, true); head.setUint32(18, f.bytes.length, true);
      head.setUint32(22, f.bytes.length, true); head.setUint16(26, name.length, true);
      const entry = new DataView(new ArrayBuffer(46));
      entry.setUint32(0, 0x02014b50, true); entry.setUint16(4, 20, true); entry.setUint16(6, 20, true);
      entry.setUint16(14, 0x21, true); entry.setUint32(16, sum, true);
      entry.setUint32(20, f.bytes.length, true); entry.setUint32(24, f.bytes.length, true);
      entry.setUint16(28, name.length, true); entry.setUint32(42, at, true);
      parts.push(head, name, f.bytes);
      central.push(entry, name);
      at += 30 + name.length + f.bytes.length;
    });
    const size = central.reduce(function (n, p) { return n + p.byteLength; }, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true); end.setUint16(8, files.length, true);
    end.setUint16(10, files.length, true); end.setUint32(12, size, true); end.setUint32(16, at, true);
    return new Blob(parts.concat(central, [end]), { type: "application/zip" });
  }

  function save(name, blob) {
    const a = document.createElement("a");
    a.href = URL.createObjectURL(blob);
    a.download = name;
    a.textContent = name + " (" + blob.size + " bytes)";
    document.getElementById("downloads").appendChild(a);
    a.click();
  }

  function failed(error) {
    show("It failed: " + error.message);
  }

  // Files from a picked folder are named by their path under it; its own name goes.
  function underFolder(files) {
    return Array.prototype.map.call(files, function (file) {
      const path = file.webkitRelativePath || file.name;
      const name = path.includes("/") ? path.slice(path.indexOf("/") + 1) : path;
      return new File([file], name);
    });
  }

  // What was dropped: folders read whole, every file named by its path under the dropped
  // folder (a single folder dropped) or as dropped.
  function dropped(items) {
    const out = [];
    const walk = function (entry, path) {
      if (entry.isFile)
        return new Promise(function (resolve, reject) {
          entry.file(function (file) { out.push(new File([file], path + entry.name)); resolve(); },
                     reject);
        });
      const reader = entry.createReader();
      return new Promise(function (resolve, reject) {
        const more = function () {
          reader.readEntries(function (entries) {
            if (!entries.length) return resolve();
            Promise.all(entries.map(function (e) { return walk(e, path + entry.name + "/"); }))
              .then(more, reject);
          }, reject);
        };
        more();
      });
    };
    const entries = Array.prototype.map.call(items, function (i) { return i.webkitGetAsEntry(); })
      .filter(Boolean);
    return Promise.all(entries.map(function (e) { return walk(e, ""); })).then(function () {
      if (entries.length === 1 && entries[0].isDirectory) {
        const strip = entries[0].name.length + 1;
        return out.map(function (f) { return new File([f], f.name.slice(strip)); });
      }
      return out;
    });
  }

  document.getElementById("pick-folder").addEventListener("change", function (e) {
    load(underFolder(e.target.files)).catch(failed);
  });
  document.getElementById("pick-files").addEventListener("change", function (e) {
    load(Array.prototype.slice.call(e.target.files)).catch(failed);
  });
  const drop = document.getElementById("drop");
  drop.addEventListener("dragover", function (e) { e.preventDefault(); drop.classList.add("over"); });
  drop.addEventListener("dragleave", function () { drop.classList.remove("over"); });
  drop.addEventListener("drop", function (e) {
    e.preventDefault();
    drop.classList.remove("over");
    dropped(e.dataTransfer.items).then(load).catch(failed);
  });
  document.getElementById("play").addEventListener("click", function () { play().catch(failed); });
  document.getElementById("convert").addEventListener("click", function () {
    convert().catch(failed);
  });
  document.getElementById("release").addEventListener("click", function () {
    release().then(function (files) {
      files.forEach(function (f) { save(f.name, f.blob); });
    }).catch(failed);
  });
  document.getElementById("new").addEventListener("click", function () {
    starter().then(function (blob) { save("korvath-starter.zip", blob); }).catch(failed);
  });

  // Served (over https, or from localhost), the page keeps what it fetched for working offline.
  if ("serviceWorker" in navigator && /^https?:$/.test(location.protocol))
    navigator.serviceWorker.register("service-worker.js").catch(function (e) {
      console.warn("korvath maker: no service worker (" + e + ")");
    });

  window.korvathMaker = {
    load: load,
    play: play,
    release: release,
    convert: convert,
    starter: starter,
    get playSteps() { return playSteps; },
    get progress() { return progressSeen; },
    get canvas() {
      const view = frame.contentWindow;
      return view && view.document ? view.document.getElementById("screen") : null;
    }
  };
})();
