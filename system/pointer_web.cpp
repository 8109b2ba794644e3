// The canvas's pointer into the input state, through pointer events, so that a mouse's left
// button, a pen and a finger are one path: a press on the frame is a click. Two fingers held on
// the disk for a second press Shift and Control together for a moment, the second hidden
// track's keys (a touch screen has no keys). The page neither scrolls nor zooms under them.
#include "system/system.h"
#include "system/system_web.h"
#include "video/scale.h"
#include "video/video.h"

#include <emscripten.h>

// The press at (x, y) on a canvas shown w x h, all in sixteenths of a CSS pixel.
extern "C" EMSCRIPTEN_KEEPALIVE void s_web_press(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (s_web_ended) {
        s_web_restart = true;
        return;
    }
    int32_t fx, fy;
    if (!v_mapclick(VideoRect{0, 0, w, h}, video.width, video.height, x, y, &fx, &fy)) return;
    MouseClick.x = fx;
    MouseClick.y = fy;
    MouseClick.pending = 1;
}

// Shift and Control down together (1) or up again (0).
extern "C" EMSCRIPTEN_KEEPALIVE void s_web_hold(int down) {
    KeyState[S_VK_SHIFT] = down ? 1 : 0;
    KeyState[S_VK_CONTROL] = down ? 1 : 0;
}

EM_JS(void, web_pointer_init, (), {
    var canvas = document.getElementById("screen");
    var fingers = {}, count = 0, timer = 0;
    function cancel() {
        if (timer) clearTimeout(timer);
        timer = 0;
    }
    canvas.addEventListener(
        "pointerdown", function(e) {
            if (e.pointerType == "mouse" && e.button != 0) return;
            // No mouse events after a touch, no selection, no zoom: the press is the disk's.
            e.preventDefault();
            if (e.pointerType == "touch") {
                fingers[e.pointerId] = true;
                count++;
                cancel();
                if (count == 2)
                    timer = setTimeout(
                        function() {
                            timer = 0;
                            Module["_s_web_hold"](1);
                            setTimeout(
                                function() { Module["_s_web_hold"](0); }, 150);
                        },
                        1000);
            }
            if (!e.isPrimary) return; // the first finger's press is the click
            var r = canvas.getBoundingClientRect();
            Module["_s_web_press"](Math.round((e.clientX - r.left) * 16),
                                   Math.round((e.clientY - r.top) * 16), Math.round(r.width * 16),
                                   Math.round(r.height * 16));
        });
    function lift(e) {
        if (!fingers[e.pointerId]) return;
        delete fingers[e.pointerId];
        count--;
        cancel();
    }
    canvas.addEventListener("pointerup", lift);
    canvas.addEventListener("pointercancel", lift);
    // A long press shows no menu over the disk.
    canvas.addEventListener(
        "contextmenu", function(e) { e.preventDefault(); });
});

void s_pointer_init() {
    web_pointer_init();
}
