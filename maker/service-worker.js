// The maker's page's service worker: every file the page fetches is kept, so that once loaded
// (and once a disk was checked, which fetches the kit's engines) the page works offline. The
// network is asked first, so a new release at the same address replaces what was kept.
"use strict";
const KEPT = "korvath-maker";
const PAGE = ["./", "index.html", "page.js", "worker.js", "disktool.js", "disktool.wasm",
              "kit.txt", "engines/web/korvath-sound.js", "engines/web/korvath-sound.wasm"];

self.addEventListener("install", function (event) {
  event.waitUntil(caches.open(KEPT).then(function (cache) { return cache.addAll(PAGE); }));
  self.skipWaiting();
});
self.addEventListener("activate", function (event) {
  event.waitUntil(self.clients.claim());
});
self.addEventListener("fetch", function (event) {
  if (event.request.method !== "GET") return;
  event.respondWith(fetch(event.request).then(function (response) {
    if (response.ok) {
      const copy = response.clone();
      caches.open(KEPT).then(function (cache) { return cache.put(event.request, copy); });
    }
    return response;
  }, function () {
    return caches.match(event.request, { ignoreSearch: true }).then(function (kept) {
      if (kept) return kept;
      throw new Error(event.request.url + " is not kept for offline use");
    });
  }));
});
