// l_loadgif against giflib's DGifSlurp on the same pictures, written by giflib's encoder.
//
// giflib reads the file from memory through its input callback. l_loadgif reads a named file,
// so each picture is written once to a file in a temporary folder, where it stays in the page
// cache; its time includes l_loadfile (open, read, close) besides the decoding. Both allocate
// their picture.
// The ratio printed at the end is giflib's time divided by ours: above 1.0 we are faster.
#include "picture/picture.h"
#include "tests/support/giflib_peer.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Picture {
    int width, height;
    Bytes file;
    std::string path;
};

// A smooth 256-colour pattern with some noise, like a dithered photograph or a drawn picture.
Picture make_picture(int width, int height) {
    std::mt19937 random(unsigned(width * height));
    Bytes pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            double v = 128 + 50 * std::sin(x * 0.045) + 40 * std::sin(y * 0.061) +
                       30 * std::sin((x + 2 * y) * 0.023);
            int noise = random() % 4 == 0 ? int(random() % 5) - 2 : 0;
            pixels[size_t(y * width + x)] = uint8_t(std::clamp(int(v) + noise, 0, 255));
        }
    Bytes palette(3 * 256);
    for (int i = 0; i < 256; i++) {
        palette[size_t(3 * i)] = uint8_t(i);
        palette[size_t(3 * i + 1)] = uint8_t(255 - i);
        palette[size_t(3 * i + 2)] = uint8_t(i * 3);
    }
    static TempFolder folder("bench_gif");
    Picture p{width, height, giflib_encode(width, height, 256, palette, pixels),
              folder.path(std::to_string(width) + "x" + std::to_string(height) + ".gif")};
    std::FILE *f = std::fopen(p.path.c_str(), "wb");
    std::fwrite(p.file.data(), 1, p.file.size(), f);
    std::fclose(f);
    return p;
}

std::vector<Picture> &pictures() {
    static std::vector<Picture> all = {make_picture(350, 250), make_picture(160, 230),
                                       make_picture(1024, 768)};
    return all;
}

void set_rate(benchmark::State &state, const Picture &p) {
    state.counters["Mpixel/s"] = benchmark::Counter(
        double(p.width) * p.height * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_korvath(benchmark::State &state) {
    const Picture &p = pictures()[size_t(state.range(0))];
    for (auto _ : state) {
        uint8_t *pixels = nullptr;
        l_loadgif(p.path.c_str(), &pixels, 2, 0);
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
    set_rate(state, p);
}

void BM_giflib(benchmark::State &state) {
    const Picture &p = pictures()[size_t(state.range(0))];
    for (auto _ : state) {
        GifMemoryInput in{&p.file, 0};
        int error = 0;
        GifFileType *gif = DGifOpen(&in, giflib_read_memory, &error);
        if (!gif || DGifSlurp(gif) != GIF_OK) state.SkipWithError("giflib failed");
        benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
        DGifCloseFile(gif, &error);
    }
    set_rate(state, p);
}

BENCHMARK(BM_korvath)->DenseRange(0, 2)->ArgName("picture");
BENCHMARK(BM_giflib)->DenseRange(0, 2)->ArgName("picture");

// Remembers each run's time per iteration so the ratios can be printed after the table.
struct RatioReporter : benchmark::ConsoleReporter {
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (size_t i = 0; i < pictures().size(); i++) {
        const Picture &p = pictures()[i];
        std::string arg = "/picture:" + std::to_string(i);
        auto ours = reporter.times.find("BM_korvath" + arg);
        auto theirs = reporter.times.find("BM_giflib" + arg);
        if (ours != reporter.times.end() && theirs != reporter.times.end())
            std::printf("%4d x %-4d  ratio giflib / l_loadgif = %.2f\n", p.width, p.height,
                        theirs->second / ours->second);
    }
    benchmark::Shutdown();
}
