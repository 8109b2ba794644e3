// The disk's service worker (shipped as service-worker.js): after the first visit it keeps the
// page and every file of the disk, so the disk plays with the network gone. The disk's assembly
// writes the files and a version that changes with any of their bytes; a new version fetches
// them all again and, once it has them, drops the old ones, so a new release replaces the old.
"use strict";
var VERSION = "@VERSION@";
var FILES = [@FILES@];
// A name as an address beside this script: each segment encoded ('#', '%' and the like are part
// of the name).
function address(name) {
  return name === "./" ? name : name.split("/").map(encodeURIComponent).join("/");
}
// Caches are shared by everything on the origin: this disk's are named after its folder.
var PREFIX = "korvath " + self.registration.scope + " ";
var CACHE = PREFIX + VERSION;

self.addEventListener("install", function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    // Asked of the server again, not taken from the browser's HTTP cache, which may hold the
    // old release's files (an unchanged file costs only the question).
    return cache.addAll(FILES.map(function (name) {
      return new Request(address(name), { cache: "no-cache" });
    }));
  }).then(function () {
    return self.skipWaiting();
  }));
});

self.addEventListener("activate", function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.indexOf(PREFIX) === 0 && name !== CACHE;
    }).map(function (name) {
      return caches.delete(name);
    }));
  }).then(function () {
    return self.clients.claim();
  }));
});

// The disk's files from the cache, anything else (and a file the cache lacks) from the network.
self.addEventListener("fetch", function (event) {
  if (event.request.method !== "GET") return;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(event.request, { ignoreSearch: true }).then(function (hit) {
      return hit || fetch(event.request);
    });
  }));
});
