// The sound layer against libopenmpt alone: render cost on the same module in the same run
// (seconds of music per CPU second), and the delay from play_song to the new music's first
// sample handed to the device.
#include "player/player.h"
#include "sound/sound.h"
#include "system/system.h"

#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// Stand-ins for the rest of the program, for as long as the benchmark is linked without it.
__attribute__((weak)) PlayerState player;
__attribute__((weak)) uint32_t s_time() {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

namespace {

const char *const MODULES[] = {"/usr/share/games/tecnoballz/musics/tecnoballz.mod",
                               "/usr/share/games/heroes/mod/heroes01.xm"};
constexpr int32_t SECONDS = 10; // of music per iteration

std::vector<uint8_t> read_module(const char *path) {
    std::vector<uint8_t> data;
    if (std::FILE *f = std::fopen(path, "rb")) {
        uint8_t buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            data.insert(data.end(), buffer, buffer + got);
        std::fclose(f);
    }
    return data;
}

// libopenmpt alone, set up as the layer sets it up.
void BM_Libopenmpt(benchmark::State &state) {
    std::vector<uint8_t> data = read_module(MODULES[state.range(0)]);
    const openmpt_module_initial_ctl ctls[] = {{"play.at_end", "stop"}, {nullptr, nullptr}};
    openmpt_module *mod = openmpt_module_create_from_memory2(
        data.data(), data.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, ctls);
    if (!mod) return state.SkipWithError("module not installed");
    openmpt_module_set_repeat_count(mod, 0);
    openmpt_module_ctl_set_integer(mod, "dither", 0);
    std::vector<int16_t> buffer(2 * SND_BUFFER_FRAMES);
    for (auto _ : state) {
        for (int32_t i = 0; i < SECONDS * SND_RATE / SND_BUFFER_FRAMES; i++) {
            size_t got = openmpt_module_read_interleaved_stereo(mod, SND_RATE, SND_BUFFER_FRAMES,
                                                                buffer.data());
            if (got < SND_BUFFER_FRAMES) openmpt_module_set_position_order_row(mod, 0, 0);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    openmpt_module_destroy(mod);
    state.counters["music_s_per_cpu_s"] = benchmark::Counter(
        double(SECONDS) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The layer's device callback work, with the output open but stopped so only this thread renders.
void BM_SoundLayer(benchmark::State &state) {
    std::vector<uint8_t> data = read_module(MODULES[state.range(0)]);
    if (!snd_init()) return state.SkipWithError("no audio output");
    uint32_t music = snd_load_memory(data.data(), data.size());
    if (!music) return state.SkipWithError("module not installed");
    snd_play(music);
    std::vector<int16_t> buffer(2 * SND_BUFFER_FRAMES);
    for (auto _ : state) {
        for (int32_t i = 0; i < SECONDS * SND_RATE / SND_BUFFER_FRAMES; i++) {
            uint64_t before = snd_frames(music);
            snd_mix(buffer.data(), SND_BUFFER_FRAMES);
            if (snd_frames(music) - before < SND_BUFFER_FRAMES) snd_play(music);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    snd_free();
    state.counters["music_s_per_cpu_s"] = benchmark::Counter(
        double(SECONDS) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// play_song on the real-time dummy output, then wait for the new music's first frames to be
// handed to the device. play_song's own time is mostly libopenmpt reading the module; the wait
// after it returns is the layer's delay, reported in device buffers (1,024 frames, 23.2 ms).
void BM_PlaySongDelay(benchmark::State &state) {
    music_init();
    double worst = 0, wait_total = 0, call_total = 0;
    using clock = std::chrono::steady_clock;
    auto ms = [](clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    for (auto _ : state) {
        auto start = clock::now();
        play_song(MODULES[state.range(0)]);
        auto returned = clock::now();
        while (snd_frames(player.music) == 0) {
        }
        double wait = ms(clock::now() - returned);
        worst = std::max(worst, wait);
        wait_total += wait;
        call_total += ms(returned - start);
    }
    music_stop();
    const double buffer_ms = 1000.0 * SND_BUFFER_FRAMES / SND_RATE;
    state.counters["play_song_ms"] = call_total / double(state.iterations());
    state.counters["wait_ms"] = wait_total / double(state.iterations());
    state.counters["worst_wait_buffers"] = worst / buffer_ms;
}

// Collects each run's rate to print the comparison after the table.
struct RatioReporter : benchmark::ConsoleReporter {
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            auto it = run.counters.find("music_s_per_cpu_s");
            if (it != run.counters.end() && !run.error_occurred)
                rates[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

BENCHMARK(BM_Libopenmpt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoundLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaySongDelay)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // Real-time output without a sound card; keeps the benchmark silent on any machine.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *arg : {"0", "1"}) {
        auto peer = reporter.rates.find(std::string("BM_Libopenmpt/") + arg);
        auto ours = reporter.rates.find(std::string("BM_SoundLayer/") + arg);
        if (peer == reporter.rates.end() || ours == reporter.rates.end()) continue;
        std::printf("%s: libopenmpt %.1f, sound layer %.1f s of music per CPU s; layer overhead "
                    "%.2f%% (limit 5%%)\n",
                    MODULES[std::atoi(arg)], peer->second, ours->second,
                    100.0 * (peer->second / ours->second - 1.0));
    }
    benchmark::Shutdown();
    return 0;
}
