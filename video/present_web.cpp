// v_present on the web: the frame converted into the canvas's byte order and put on the canvas,
// then a wait for the browser's next animation frame, or a timer's while the page is hidden (the
// page's thread runs meanwhile: events, sound).
#include "video/pace.h"
#include "video/video.h"
#include "video/video_web.h"

#include <emscripten.h>

EM_JS(void, web_put, (const uint8_t *pixels, int32_t width, int32_t height), {
    var ctx = Module.korvathContext;
    if (!ctx) return;
    var image = Module.korvathImage;
    if (!image || image.width != width || image.height != height)
        image = Module.korvathImage = ctx.createImageData(width, height);
    image.data.set(HEAPU8.subarray(pixels, pixels + width * height * 4));
    ctx.putImageData(image, 0, 0);
    Module.korvathFrames = (Module.korvathFrames || 0) + 1;
    if (Module.korvathFrames == 1 && Module.korvathFirstFrame) Module.korvathFirstFrame();
});

// Browsers run no animation frames for a hidden page (a background tab), so there a timer
// resumes the frame routine instead: songs still end and advance. Ten passes a second at most,
// as nobody sees them (browsers clamp a background tab's timers further, to about one a second).
// A change of visibility resumes it at once, so it never waits on the wrong one.
EM_ASYNC_JS(void, web_next_frame, (), {
    await new Promise(function(resolve) {
        var frame = 0, timer = 0;
        function go() {
            document.removeEventListener("visibilitychange", go);
            if (frame) cancelAnimationFrame(frame);
            if (timer) clearTimeout(timer);
            resolve();
        }
        document.addEventListener("visibilitychange", go);
        if (document.hidden)
            timer = setTimeout(go, 100);
        else
            frame = requestAnimationFrame(go);
    });
});

// The canvas sized to the frame, with its drawing context made and used once (the first
// picture put on a canvas costs the browser most), so the first frame comes at once.
EM_JS(void, web_canvas_init, (int32_t width, int32_t height), {
    var canvas = document.getElementById("screen");
    canvas.width = width;
    canvas.height = height;
    var ctx = Module.korvathContext = canvas.getContext("2d");
    Module.korvathImage = ctx.createImageData(width, height);
    ctx.putImageData(Module.korvathImage, 0, 0);
});

void v_canvas_init(int32_t width, int32_t height) {
    web_canvas_init(width, height);
}

void v_present(uint8_t *buffer) {
    if (!buffer || !video.v_buffers[0] || !v_canvas_pixels) return;
    video.convert(buffer, v_canvas_pixels, video.pitch, video.width * 4, video.height);
    web_put(v_canvas_pixels, video.width, video.height);
    v_nextframe(v_clock::now()); // counts the frame for "-v"
    web_next_frame();
}
