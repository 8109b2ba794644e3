// One whole frame of composition against memcpy of a frame, the dial's fill rate, and the XRGB
// row converter against SDL_ConvertPixels doing the same conversion.
#include "player/player.h"
#include "raster/raster.h"
#include "video/convert.h"
#include "video/video.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// The clock's time source is a back-end routine; the frame shows 12:34.
uint32_t s_time() {
    // Read as milliseconds this is 754 s, or 12 min 34 s, which gives 12:34 because set_up leaves
    // player.start_time at 0. A constant keeps the clock the same in every pass.
    return 754321;
}

namespace {

// Two bytes a pixel: 350 * 250 * 2 = 175,000. The ratio line in main spells that number out as
// text, so change both together.
constexpr int W = 350, H = 250, FRAME_BYTES = W * H * 2;
constexpr float DIAL_ANGLE = 0.7f;

// Rounds the byte count up to a multiple of align, as std::aligned_alloc asks. The font's 63 * 9 =
// 567 bytes at 16 become (567 + 15) / 16 * 16 = 576. The memory comes uninitialised, so set_up
// fills what it allocates for the assets.
template <typename T> T *aligned(size_t align, size_t count) {
    return static_cast<T *>(
        std::aligned_alloc(align, (count * sizeof(T) + align - 1) / align * align));
}

uint8_t *frame_buffer;
// The frame as 16-bit pixels, for counting; valid once set_up has allocated frame_buffer.
uint16_t *frame() {
    return reinterpret_cast<uint16_t *>(frame_buffer);
}

// Assets like the disk's: a busy background, a dial with transparent corners and hub, panel
// pictures and the font, and three colour tables.
void set_up() {
    // Every benchmark calls set_up, and the library may enter one benchmark function several times
    // while it settles the iteration count. The flag keeps the same buffers and pictures
    // throughout.
    static bool done = false;
    if (done) return;
    done = true;
    uint32_t seed = 12345;
    // The comma operator steps the generator first, then yields bits 16 to 23 of the new seed; the
    // low bits of such a generator repeat after short periods. The fixed seed makes the pictures
    // the same in each run.
    auto next = [&] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0xFF; };
    bg_colors = aligned<uint16_t>(512, 256);
    dial_colors = aligned<uint16_t>(512, 256);
    song_colors = aligned<uint16_t>(512, 256);
    for (int i = 0; i < 256; i++) {
        // The products wrap modulo 65536: entry 32 is 0x10420, stored as 0x0420. All three
        // multipliers are odd, so in each table just entry 0 is zero. count_dial_pixels needs
        // this, as it takes a nonzero frame value for a drawn pixel.
        bg_colors[i] = static_cast<uint16_t>(i * 0x0821);
        dial_colors[i] = static_cast<uint16_t>(i * 0x1043);
        song_colors[i] = static_cast<uint16_t>(i * 0x3011);
    }
    bg_pic = aligned<uint8_t>(16, W * H);
    for (int i = 0; i < W * H; i++) bg_pic[i] = static_cast<uint8_t>(next());
    // Alignment equals size here, so the low 16 bits of a texel's address are v * 256 + u.
    dial_pic = aligned<uint8_t>(65536, 65536);
    for (int v = 0; v < 256; v++)
        for (int u = 0; u < 256; u++) {
            // The centre lies between texels 127 and 128. Corner (0, 0) is about 180 away and
            // texel (127, 127) about 0.7, so both become 0, the transparent value.
            double r = std::hypot(u - 127.5, v - 127.5);
            // The | 1 keeps random texels inside the ring from being 0, which would punch extra
            // holes in the dial and lower the written count.
            dial_pic[v * 256 + u] = r > 127 || r < 6 ? 0 : static_cast<uint8_t>(next() | 1);
        }
    font_pic = aligned<uint8_t>(16, 63 * 9);
    for (int i = 0; i < 63 * 9; i++) font_pic[i] = static_cast<uint8_t>(next());
    songs[0].pic = aligned<uint8_t>(16, 160 * 230);
    for (int i = 0; i < 160 * 230; i++) songs[0].pic[i] = static_cast<uint8_t>(next());

    frame_buffer = aligned<uint8_t>(64, FRAME_BYTES);
    video.width = W;
    video.height = H;
    video.bpp = 16;
    video.pitch = 2 * W;
    video.buffer_size = FRAME_BYTES;
    video.v_buffers[0] = frame_buffer;
    // Kept after the assets and the video fields, so that it finds all of them filled in.
    setup_raster();
    player.start_time = 0;
}

// Pixels the dial's span loop visits (covered), and the ones it writes (texel not 0).
void count_dial_pixels(int64_t &covered, int64_t &written) {
    // A texture of all ones has no transparent texel, so each pixel the loop visits turns nonzero
    // in the cleared frame. The second pass, with the real picture, leaves the holes at 0.
    std::vector<uint8_t> opaque(65536, 1);
    std::memset(frame_buffer, 0, FRAME_BYTES);
    tri_texture = opaque.data();
    draw_dial(DIAL_ANGLE);
    // Has to happen before opaque is destroyed at the end of the function, or tri_texture would
    // point to freed memory.
    tri_texture = dial_pic;
    covered = 0;
    for (int i = 0; i < W * H; i++) covered += frame()[i] != 0;
    std::memset(frame_buffer, 0, FRAME_BYTES);
    draw_dial(DIAL_ANGLE);
    written = 0;
    for (int i = 0; i < W * H; i++) written += frame()[i] != 0;
}

void BM_Frame(benchmark::State &state) {
    set_up();
    for (auto _ : state) {
        draw_background();
        draw_dial(DIAL_ANGLE);
        draw_panel();
        benchmark::DoNotOptimize(frame_buffer);
        // Makes the compiler assume that the frame is read here, so it can't drop the stores as
        // unused.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Frame);

void BM_Background(benchmark::State &state) {
    set_up();
    for (auto _ : state) {
        draw_background();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Background);

void BM_Panel(benchmark::State &state) {
    set_up();
    for (auto _ : state) {
        draw_panel();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Panel);

// The first pass after the song or greetings page changed: the panel picture's 16-bit form is
// made again before it is copied.
void BM_PanelNewPicture(benchmark::State &state) {
    set_up();
    for (auto _ : state) {
        // Stays inside the loop, so that each iteration pays for the rebuild; the call's own cost
        // is in the figure too.
        draw_forget();
        draw_panel();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PanelNewPicture);

void BM_MemcpyFrame(benchmark::State &state) {
    set_up();
    // Filling the source touches its pages before timing starts, so the loop doesn't measure
    // first-time page faults.
    std::vector<uint8_t> src(FRAME_BYTES, 1);
    for (auto _ : state) {
        std::memcpy(frame_buffer, src.data(), FRAME_BYTES);
        benchmark::DoNotOptimize(frame_buffer);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyFrame);

void BM_Dial(benchmark::State &state) {
    set_up();
    int64_t covered, written;
    // Counted once, outside the timed loop. This holds for every iteration because the angle is
    // constant.
    count_dial_pixels(covered, written);
    for (auto _ : state) {
        draw_dial(DIAL_ANGLE);
        benchmark::ClobberMemory();
    }
    // kIsRate divides the total by the elapsed time: 30,000 pixels over 1,000 iterations in 0.03 s
    // would show as 1e9 per second.
    state.counters["covered_pixels/s"] = benchmark::Counter(
        static_cast<double>(covered) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["written_pixels/s"] = benchmark::Counter(
        static_cast<double>(written) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Dial);

std::vector<uint8_t> screen(W *H * 4);

void BM_ConvertRow0(benchmark::State &state) {
    set_up();
    // Gives the converter real background pixels as input; BM_SDLConvertPixels does the same, so
    // both convert the same frame.
    draw_background();
    for (auto _ : state) {
        dx_converters[0].convert(frame_buffer, screen.data(), 2 * W, 4 * W, H);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ConvertRow0);

void BM_SDLConvertPixels(benchmark::State &state) {
    set_up();
    draw_background();
    for (auto _ : state) {
        // SDL's RGB888 takes 32 bits a pixel with an unused byte, hence the output pitch of 4 * W,
        // as in BM_ConvertRow0.
        SDL_ConvertPixels(W, H, SDL_PIXELFORMAT_RGB565, frame_buffer, 2 * W, SDL_PIXELFORMAT_RGB888,
                          screen.data(), 4 * W);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SDLConvertPixels);

// Keeps each benchmark's CPU time per iteration (ns; the machine is shared; the least of its
// repetitions) for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> ns;
    std::map<std::string, double> rate;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            // With repetitions, the fastest: the least disturbed by the machine's other work.
            if (r.run_type != Run::RT_Iteration) continue;
            auto known = ns.find(r.benchmark_name());
            double t = r.GetAdjustedCPUTime();
            // Repetitions share a name, so times of 5200 and then 5000 leave 5000. Rates keep the
            // largest instead, as higher is better there.
            if (known == ns.end() || t < known->second) ns[r.benchmark_name()] = t;
            auto it = r.counters.find("covered_pixels/s");
            if (it != r.counters.end())
                rate["covered"] = std::max(rate["covered"], it->second.value);
            it = r.counters.find("written_pixels/s");
            if (it != r.counters.end())
                rate["written"] = std::max(rate["written"], it->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Looks with count because operator[] would insert a 0 for a benchmark left out by a filter,
    // and the ratios would then divide by it.
    auto has = [&](const char *name) { return reporter.ns.count(name) != 0; };
    if (has("BM_Frame") && has("BM_MemcpyFrame"))
        std::printf("frame / memcpy of 175,000 bytes: %.2fx (target <= 12x)\n",
                    reporter.ns["BM_Frame"] / reporter.ns["BM_MemcpyFrame"]);
    if (reporter.rate.count("covered"))
        std::printf("dial: %.2f Gpixel/s covered, %.2f Gpixel/s written (target >= 1)\n",
                    reporter.rate["covered"] / 1e9, reporter.rate["written"] / 1e9);
    // SDL's time is on top here, so above 1 means our converter is faster; in the frame ratio a
    // smaller figure is better.
    if (has("BM_ConvertRow0") && has("BM_SDLConvertPixels"))
        std::printf("row 0 converter vs SDL_ConvertPixels: %.2fx as fast (target >= 1.0)\n",
                    reporter.ns["BM_SDLConvertPixels"] / reporter.ns["BM_ConvertRow0"]);
    benchmark::Shutdown();
    return 0;
}
