// l_loadjpeg against libjpeg-turbo (float IDCT, no fancy upsampling, from memory) on 2x2 colour
// pictures to 16-bit 5-6-5 and on grey pictures, 350 x 250 and 1024 x 768. The program runs the
// set twice: with libjpeg-turbo's SIMD, then, as a second process of itself with
// JSIMD_FORCENONE=1 (libjpeg-turbo reads it once per process), without.
#include "memory/heap.h"
#include "picture/jpeg/jpeg.h"
#include "picture/picture.h"
#include "tests/support/libjpeg_peer.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <malloc.h>

namespace {

using Bytes = std::vector<uint8_t>;

// A photo-like picture: smooth shading, edges and a little noise.
Bytes make_picture(int w, int h, int channels) {
    Bytes p(static_cast<size_t>(w) * h * channels);
    unsigned r = 1;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < channels; c++) {
                r = r * 1103515245u + 12345;
                double v = 128 + 70 * std::sin(x * 0.013 * (c + 1) + y * 0.021) +
                           40 * std::cos((x + y * (c + 2)) * 0.004) + ((x / 40 + y / 30) % 2) * 20 +
                           static_cast<int>((r >> 16) % 9) - 4;
                p[(static_cast<size_t>(y) * w + x) * channels + c] =
                    static_cast<uint8_t>(v < 0     ? 0
                                         : v > 255 ? 255
                                                   : v);
            }
    return p;
}

Bytes encode(int w, int h, int channels) {
    return encode_jpeg(make_picture(w, h, channels), w, h, channels, 85); // 2x2 for colour
}

struct Picture {
    int w, h, channels;
    Bytes file;
    std::string path;
    Bytes out; // libjpeg-turbo's output buffer
};

Picture pictures[4] = {{350, 250, 3, {}, {}, {}},
                       {1024, 768, 3, {}, {}, {}},
                       {350, 250, 1, {}, {}, {}},
                       {1024, 768, 1, {}, {}, {}}};

void prepare(const TempFolder &folder) {
    // The internal heap is made afresh for every load; keep its block in the brk arena so that
    // each iteration reuses warm memory, as libjpeg-turbo reuses its output buffer.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    for (Picture &p : pictures) {
        p.file = encode(p.w, p.h, p.channels);
        p.path = folder.path(std::to_string(p.w) + "_" + std::to_string(p.channels) + ".jpg");
        std::FILE *f = std::fopen(p.path.c_str(), "wb");
        std::fwrite(p.file.data(), 1, p.file.size(), f);
        std::fclose(f);
        p.out.resize(static_cast<size_t>(p.w) * p.h * p.channels); // room for 24-bit RGB
    }
}

void set_rate(benchmark::State &state, const Picture &p) {
    state.counters["Mpixel/s"] =
        benchmark::Counter(p.w * p.h / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// l_loadjpeg as the system calls it: the file through l_loadfile, the picture into the heap.
void BM_ours(benchmark::State &state) {
    const Picture &p = pictures[state.range(0)];
    int type = p.channels == 1 ? 1 : 3;
    for (auto _ : state) {
        h_done();
        h_init(4 << 20);
        uint8_t *out;
        benchmark::DoNotOptimize(l_loadjpeg(p.path.c_str(), &out, type, 0));
        benchmark::DoNotOptimize(out[0]);
    }
    set_rate(state, p);
}

// The same decode from memory, as the peer is run.
void BM_ours_memory(benchmark::State &state) {
    const Picture &p = pictures[state.range(0)];
    int type = p.channels == 1 ? 1 : 3;
    for (auto _ : state) {
        h_done();
        h_init(4 << 20);
        uint8_t *out;
        benchmark::DoNotOptimize(jpeg::decode(p.file.data(), static_cast<int32_t>(p.file.size()),
                                              "bench.jpg", &out, type, 0));
        benchmark::DoNotOptimize(out[0]);
    }
    set_rate(state, p);
}

// libjpeg-turbo to the same output: 5-6-5 pixels without dithering, or grey samples.
// state.range(1) 1: 24-bit RGB instead of 5-6-5, for comparison with its SIMD colour converter.
void BM_libjpeg(benchmark::State &state) {
    Picture &p = pictures[state.range(0)];
    bool rgb24 = state.range(1) == 1;
    for (auto _ : state) {
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, p.file.data(), p.file.size());
        jpeg_read_header(&d, TRUE);
        d.dct_method = JDCT_FLOAT;
        d.do_fancy_upsampling = FALSE;
        d.out_color_space = p.channels == 1 ? JCS_GRAYSCALE : rgb24 ? JCS_RGB : JCS_RGB565;
        d.dither_mode = JDITHER_NONE;
        jpeg_start_decompress(&d);
        size_t row_bytes = static_cast<size_t>(d.output_width) * d.output_components;
        while (d.output_scanline < d.output_height) {
            JSAMPROW rows[16];
            for (int i = 0; i < 16; i++)
                rows[i] =
                    p.out.data() + std::min<size_t>(d.output_scanline + i, p.h - 1) * row_bytes;
            jpeg_read_scanlines(&d, rows, 16);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(p.out[0]);
    }
    set_rate(state, p);
}

const char *picture_name(int i) {
    static const char *names[] = {"565 2x2 350x250", "565 2x2 1024x768", "grey 350x250",
                                  "grey 1024x768"};
    return names[i];
}

// Collects the times to print the ratios after the usual table: the least CPU time per
// iteration over the repetitions, the steadiest figure on a shared machine.
struct RatioReporter : benchmark::ConsoleReporter {
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
            double t = r.cpu_accumulated_time / static_cast<double>(r.iterations);
            auto [it, added] = seconds.emplace(r.run_name.str(), t);
            if (!added && t < it->second) it->second = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv) {
    bool simd = std::getenv("JSIMD_FORCENONE") == nullptr;
    std::vector<std::string> args(argv, argv + argc); // Initialize takes its flags out of argv
    TempFolder folder("bench_jpeg");
    prepare(folder);
    for (int i = 0; i < 4; i++) {
        benchmark::RegisterBenchmark("l_loadjpeg", BM_ours)->Arg(i)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("jpeg::decode (memory)", BM_ours_memory)
            ->Arg(i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("libjpeg-turbo", BM_libjpeg)
            ->Args({i, 0})
            ->Unit(benchmark::kMillisecond);
        if (pictures[i].channels == 3)
            benchmark::RegisterBenchmark("libjpeg-turbo RGB", BM_libjpeg)
                ->Args({i, 1})
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    // Usage: bench_jpeg [Google Benchmark flags]; e.g. --benchmark_repetitions=3 to take the best
    // of three. The run without SIMD follows by itself.
    std::printf("== libjpeg-turbo %s SIMD\n", simd ? "with" : "without (JSIMD_FORCENONE=1)");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nSpeed relative to libjpeg-turbo %s SIMD (above 1: faster)\n",
                simd ? "with" : "without");
    for (int i = 0; i < 4; i++) {
        std::string n = std::to_string(i); // "/" + std::to_string(i) trips GCC 12's -Wrestrict
        std::string arg = "/" + n;
        auto peer = reporter.seconds.find("libjpeg-turbo" + arg + "/0");
        auto rgb = reporter.seconds.find("libjpeg-turbo RGB" + arg + "/1");
        auto file = reporter.seconds.find("l_loadjpeg" + arg);
        auto mem = reporter.seconds.find("jpeg::decode (memory)" + arg);
        if (peer == reporter.seconds.end() || file == reporter.seconds.end() ||
            mem == reporter.seconds.end())
            continue;
        std::printf("  %-18s l_loadjpeg %.2fx   from memory %.2fx", picture_name(i),
                    peer->second / file->second, peer->second / mem->second);
        if (rgb != reporter.seconds.end())
            std::printf("   (against its 24-bit RGB output: %.2fx)", rgb->second / file->second);
        std::printf("\n");
    }
    std::fflush(stdout);

    // The run without SIMD: this program again, with the variable set from the start.
    if (simd) {
        setenv("JSIMD_FORCENONE", "1", 1);
        args[0] = "/proc/self/exe";
        ProcessOptions options;
        options.pass_output = true;
        ProcessResult run = run_process(args, options);
        if (run.code < 0) {
            std::fprintf(stderr, "bench_jpeg: the run without SIMD: %s\n",
                         process_ending(run).c_str());
            return 1;
        }
        return run.code;
    }
    return 0;
}
