// What plays, on the web: the page's Media Session (the browser's media controls, the lock
// screen, the media keys) gets the song's title, composer, the disk's title and the panel
// picture as artwork; its next and previous track, play and pause actions come back as the media
// keys' codes, which the frame loop acts on as it does on every platform. The page is told once
// its thread is free again (the artwork's PNG is made then), not on the way to the frame that
// shows a click or a song change.
#include "system/system.h"

#include <emscripten.h>

namespace {

bool art_made[16];  // by track: the page keeps each picture's PNG once made
SNowPlaying latest; // what plays, not told yet while `waiting`
bool waiting = false;

} // namespace

// The Media Session's actions, called by the page on its one thread between frames.
extern "C" EMSCRIPTEN_KEEPALIVE void s_web_media(int code) {
    if (code > 0 && code < 256) KeyPressed[code] = 1;
}

EM_JS(void, web_media_set,
      (const char *title, const char *artist, const char *album, int track, const uint8_t *png,
       int png_size, int paused),
      {
          if (!("mediaSession" in navigator)) return;
          var session = navigator.mediaSession;
          if (!Module.korvathArt) {
              Module.korvathArt = {};
              var actions = [
                  [ "nexttrack", 0xB0 ], [ "previoustrack", 0xB1 ], [ "play", 0xFA ],
                  [ "pause", 0xE8 ]
              ];
              actions.forEach(function(a) {
                  try {
                      session.setActionHandler(
                          a[0], function() { Module["_s_web_media"](a[1]); });
                  } catch (e) {
                      // an action this browser does not know
                  }
              });
          }
          if (png_size > 0 && !Module.korvathArt[track]) {
              var png_type = {type : "image/png"};
              var blob = new Blob([HEAPU8.slice(png, png + png_size)], png_type);
              Module.korvathArt[track] = URL.createObjectURL(blob);
          }
          var art = Module.korvathArt[track];
          session.metadata = new MediaMetadata({
              title : UTF8ToString(title),
              artist : UTF8ToString(artist),
              album : UTF8ToString(album),
              artwork : art ? [ {src : art, sizes : "160x230", type : "image/png"} ] : []
          });
          session.playbackState = paused ? "paused" : "playing";
      });

EM_JS(void, web_media_later, (), {
    setTimeout(
        function() { Module["_s_web_media_tell"](); }, 0);
});

// The latest news, told (called by the page once its thread is free).
extern "C" EMSCRIPTEN_KEEPALIVE void s_web_media_tell() {
    if (!waiting) return;
    waiting = false;
    const SNowPlaying &now = latest;
    std::vector<uint8_t> png;
    bool known = now.track > 0 && now.track < 16;
    if (known && !art_made[now.track] && now.picture && now.colors) {
        s_art_png(now.picture, now.colors, png);
        art_made[now.track] = true;
    }
    web_media_set(now.title ? now.title : "", now.composer ? now.composer : "",
                  now.album ? now.album : "", known ? now.track : 0, png.data(), int(png.size()),
                  now.paused ? 1 : 0);
}

void s_now_playing(const SNowPlaying &now) {
    latest = now;
    if (!waiting) web_media_later();
    waiting = true;
}

// The page's media controls let go of the disk: nothing plays, no song, no actions (the lock
// screen and the browser's media hub drop it), and the pictures' URLs are freed.
EM_JS(void, web_media_end, (), {
    if (!("mediaSession" in navigator)) return;
    var session = navigator.mediaSession;
    session.playbackState = "none";
    session.metadata = null;
    [ "nexttrack", "previoustrack", "play", "pause" ].forEach(function(action) {
        try {
            session.setActionHandler(action, null);
        } catch (e) {
            // an action this browser does not know
        }
    });
    if (Module.korvathArt) {
        Object.keys(Module.korvathArt).forEach(function(track) {
            URL.revokeObjectURL(Module.korvathArt[track]);
        });
        Module.korvathArt = null;
    }
});

// News not told yet is dropped: the pictures it points at go with the teardown.
void s_now_playing_end() {
    waiting = false;
    for (bool &made : art_made) made = false; // a disk started again makes its pictures anew
    web_media_end();
}
