// The sound layer against libopenmpt alone: render cost on the same module in the same run
// (seconds of music per CPU second), and the delay from play_song to the new music's first
// sample handed to the device.
#include "player/player.h"
#include "sound/sound.h"
#include "system/system.h"
#include "tests/support/files.h"

#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <ctime>
#include <vector>

// The clock, which the benchmark takes without the platform's back-end.
uint32_t s_time() {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}
// Nobody to tell what plays, and no frame loop to wake.
void s_now_playing(const SNowPlaying &) {}
void s_frame_wake() {}

namespace {

const char *const MODULES[] = {"/usr/share/games/tecnoballz/musics/tecnoballz.mod",
                               "/usr/share/games/heroes/mod/heroes01.xm"};
constexpr int32_t SECONDS = 10; // of music per iteration

double thread_cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The same module rendered by libopenmpt alone (set up as the layer sets it up) and by the
// layer's device-callback work (output open but stopped, so only this thread renders), the two
// interleaved in every iteration so that the machine's load falls on both alike. Each block is
// SECONDS of music; the counters are seconds of music per CPU second of this thread.
void BM_Render(benchmark::State &state) {
    std::vector<uint8_t> data = read_file(MODULES[state.range(0)]);
    const openmpt_module_initial_ctl ctls[] = {{"play.at_end", "stop"}, {nullptr, nullptr}};
    openmpt_module *mod = openmpt_module_create_from_memory2(
        data.data(), data.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, ctls);
    if (!mod) return state.SkipWithError("module not installed");
    openmpt_module_set_repeat_count(mod, 0);
    openmpt_module_ctl_set_integer(mod, "dither", 0);
    if (!snd_init()) return state.SkipWithError("no audio output");
    uint32_t music = snd_load_memory(data.data(), data.size());
    snd_play(music);
    std::vector<int16_t> buffer(2 * SND_BUFFER_FRAMES);
    const int32_t buffers = SECONDS * SND_RATE / SND_BUFFER_FRAMES;
    double peer_cpu = 0, layer_cpu = 0;
    for (auto _ : state) {
        double t0 = thread_cpu_seconds();
        for (int32_t i = 0; i < buffers; i++) {
            size_t got = openmpt_module_read_interleaved_stereo(mod, SND_RATE, SND_BUFFER_FRAMES,
                                                                buffer.data());
            if (got < SND_BUFFER_FRAMES) openmpt_module_set_position_order_row(mod, 0, 0);
            benchmark::DoNotOptimize(buffer.data());
        }
        double t1 = thread_cpu_seconds();
        for (int32_t i = 0; i < buffers; i++) {
            uint64_t before = snd_frames(music);
            snd_mix(buffer.data(), SND_BUFFER_FRAMES);
            if (snd_frames(music) - before < SND_BUFFER_FRAMES) snd_play(music);
            benchmark::DoNotOptimize(buffer.data());
        }
        double t2 = thread_cpu_seconds();
        peer_cpu += t1 - t0;
        layer_cpu += t2 - t1;
    }
    snd_free();
    openmpt_module_destroy(mod);
    double music_s = double(SECONDS) * double(state.iterations());
    state.counters["libopenmpt"] = music_s / peer_cpu;
    state.counters["layer"] = music_s / layer_cpu;
    state.counters["overhead_pct"] = 100.0 * (layer_cpu / peer_cpu - 1.0);
}

// play_song on the real-time dummy output, then wait for the new music's first frames to be
// handed to the device. play_song's own time is mostly libopenmpt reading the module; the wait
// after it returns is the layer's delay, reported in device buffers (1,024 frames, 23.2 ms).
void BM_PlaySongDelay(benchmark::State &state) {
    music_init();
    std::vector<double> waits;
    double call_total = 0;
    using clock = std::chrono::steady_clock;
    auto ms = [](clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    int32_t phase = 0;
    for (auto _ : state) {
        // Land play_song anywhere in the device's cycle, not just after a callback.
        state.PauseTiming();
        phase = (phase + 7) % 23;
        std::this_thread::sleep_for(std::chrono::milliseconds(phase));
        state.ResumeTiming();
        auto start = clock::now();
        play_song(MODULES[state.range(0)]);
        auto returned = clock::now();
        while (snd_frames(player.music) == 0) {
        }
        waits.push_back(ms(clock::now() - returned));
        call_total += ms(returned - start);
    }
    music_stop();
    // The wait is spread over one device cycle; a loaded machine adds late callbacks, so the
    // median and the 90th percentile are shown beside the worst.
    std::sort(waits.begin(), waits.end());
    const double buffer_ms = 1000.0 * SND_BUFFER_FRAMES / SND_RATE;
    state.counters["play_song_ms"] = call_total / double(state.iterations());
    state.counters["wait_median_buffers"] = waits[waits.size() / 2] / buffer_ms;
    state.counters["wait_p90_buffers"] = waits[waits.size() * 9 / 10] / buffer_ms;
    state.counters["wait_worst_buffers"] = waits.back() / buffer_ms;
}

} // namespace

BENCHMARK(BM_Render)->Arg(0)->Arg(1)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaySongDelay)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // Real-time output without a sound card; keeps the benchmark silent on any machine.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
