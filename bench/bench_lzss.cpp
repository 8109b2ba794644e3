// lzss_decode against zlib's inflate (level 9) on the same mixed 1 MiB corpus, plus the
// encoder's compression against zlib level 9 (gzip -9).
#include "archive/lzss.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The three parts add up to 448 + 448 + 128 = 1024 KiB.
constexpr size_t TEXT_BYTES = 448 * 1024;
constexpr size_t PICTURE_BYTES = 448 * 1024;
constexpr size_t RANDOM_BYTES = 128 * 1024;

// Builds sentences of 4 to 14 words from a small vocabulary, giving the coders many repeated
// strings. It advances the caller's generator, so a change here also alters the picture and random
// parts made after it.
std::vector<uint8_t> make_text(size_t size, std::mt19937 &rng) {
    static const char *words[] = {
        "the",    "music", "disk",   "plays",   "a",       "song",  "of",      "thirteen",
        "and",    "dial",  "turns",  "picture", "module",  "order", "track",   "hidden",
        "window", "frame", "buffer", "palette", "colour",  "to",    "with",    "from",
        "when",   "ends",  "next",   "first",   "greets",  "click", "segment", "pixel",
        "is",     "in",    "for",    "each",    "archive", "entry", "loaded",  "screen"};
    std::vector<uint8_t> out;
    std::uniform_int_distribution<size_t> pick(0, std::size(words) - 1);
    std::uniform_int_distribution<int> sentence(4, 14);
    while (out.size() < size) {
        int n = sentence(rng);
        for (int i = 0; i < n; i++) {
            std::string w = words[pick(rng)];
            // Turns the copy's first letter into a capital, 't' (116) into 'T' (84). This works
            // for lower-case ASCII letters, so the word list must start each word with one.
            if (i == 0) w[0] = static_cast<char>(w[0] - 32);
            out.insert(out.end(), w.begin(), w.end());
            out.push_back(i + 1 < n ? ' ' : '.');
        }
        out.push_back(rng() % 5 == 0 ? '\n' : ' ');
    }
    // The loop ends after a whole sentence and may overshoot; the cut gives the exact size,
    // perhaps in the middle of a word.
    out.resize(size);
    return out;
}

// An 8-bit indexed picture: smooth shading in bands of flat colour, shapes, a little noise.
std::vector<uint8_t> make_picture(size_t size, std::mt19937 &rng) {
    // At 512 pixels a row, PICTURE_BYTES makes 896 rows.
    const size_t width = 512;
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; i++) {
        double x = double(i % width), y = double(i / width);
        double v = 24 * std::sin(x / 37.0) + 24 * std::cos(y / 23.0) + 0.1 * x;
        // Works on 64 x 64 tiles: the tile at column 0, row 0 is flat, the next two in that row
        // are shaded, and column 3 is flat again.
        if ((int(x) / 64 + int(y) / 64) % 3 == 0) v = 200; // flat panels
        if (rng() % 16 == 0) v += rng() % 3;
        // The shading can go below zero, and the mask wraps it: -3 is stored as 253.
        out[i] = static_cast<uint8_t>(int(v) & 0xFF);
    }
    return out;
}

// One set of data in three forms. lzss_file holds the same bytes as lzss, since lzss_decode reads
// from a FILE; it stays open for all the runs.
struct Corpus {
    std::vector<uint8_t> raw;
    std::vector<uint8_t> lzss;
    std::vector<uint8_t> zlib;
    std::FILE *lzss_file = nullptr;
};

// compressBound gives the worst-case size, so the output always has room. compress2 replaces size
// with the real length, which is returned; the bytes themselves are handed over just when out is
// given.
size_t zlib_size(const std::vector<uint8_t> &data, std::vector<uint8_t> *out = nullptr) {
    uLongf size = compressBound(data.size());
    std::vector<uint8_t> z(size);
    if (compress2(z.data(), &size, data.data(), data.size(), 9) != Z_OK) std::abort();
    z.resize(size);
    if (out) *out = std::move(z);
    return size;
}

Corpus &corpus() {
    // The static is built on the first call and shared afterwards. The fixed seed and the order
    // text, picture, random make the corpus repeatable.
    static Corpus c = [] {
        Corpus c;
        std::mt19937 rng(12345);
        std::vector<uint8_t> text = make_text(TEXT_BYTES, rng);
        std::vector<uint8_t> picture = make_picture(PICTURE_BYTES, rng);
        std::vector<uint8_t> random(RANDOM_BYTES);
        for (auto &b : random) b = static_cast<uint8_t>(rng());
        c.raw = text;
        c.raw.insert(c.raw.end(), picture.begin(), picture.end());
        c.raw.insert(c.raw.end(), random.begin(), random.end());
        c.lzss = lzss_encode(c.raw.data(), c.raw.size());
        zlib_size(c.raw, &c.zlib);
        c.lzss_file = std::tmpfile();
        std::fwrite(c.lzss.data(), 1, c.lzss.size(), c.lzss_file);
        std::fflush(c.lzss_file);

        std::printf("compression (stored / original), our LZSS encoder vs zlib level 9:\n");
        const std::pair<const char *, const std::vector<uint8_t> *> parts[] = {
            {"text", &text}, {"picture", &picture}, {"random", &random}, {"mixed", &c.raw}};
        for (auto [name, data] : parts) {
            // Each part is compressed by itself, then the whole, so the mixed row needn't equal
            // the sum of the others. In the last column, above 1 means that our output is larger
            // than zlib's.
            size_t l = lzss_encode(data->data(), data->size()).size();
            size_t z = zlib_size(*data);
            std::printf("  %-8s %8zu bytes: lzss %8zu (%.3f)  zlib-9 %8zu (%.3f)  lzss/zlib %.2f\n",
                        name, data->size(), l, double(l) / data->size(), z,
                        double(z) / data->size(), double(l) / z);
        }
        return c;
    }();
    return c;
}

void BM_lzss_decode(benchmark::State &state) {
    Corpus &c = corpus();
    std::vector<uint8_t> out(c.raw.size());
    for (auto _ : state) {
        // The decoder reads on from the current position, so every iteration has to rewind. The
        // seek and the file reads count in the time, while BM_zlib_inflate works from memory.
        std::fseek(c.lzss_file, 0, SEEK_SET);
        lzss_decode(c.lzss_file, out.data(), int32_t(out.size()), int32_t(c.lzss.size()));
        benchmark::DoNotOptimize(out.data());
    }
    // Checked after the loop to keep the comparison out of the timing; it sees the bytes left by
    // the last iteration.
    if (out != c.raw) state.SkipWithError("lzss_decode gave different bytes");
    // Counts decoded bytes, not stored ones, so the two decoders' rates compare directly although
    // their inputs differ in length.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.raw.size()));
}

void BM_zlib_inflate(benchmark::State &state) {
    Corpus &c = corpus();
    std::vector<uint8_t> out(c.raw.size());
    for (auto _ : state) {
        // Set again each time, because uncompress takes the room available in size and overwrites
        // it with the length produced.
        uLongf size = out.size();
        if (uncompress(out.data(), &size, c.zlib.data(), c.zlib.size()) != Z_OK)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    if (out != c.raw) state.SkipWithError("inflate gave different bytes");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.raw.size()));
}

BENCHMARK(BM_lzss_decode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_zlib_inflate)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's throughput so the ratio can be printed after the table.
struct RatioReporter : benchmark::ConsoleReporter {
    std::map<std::string, double> mb_per_s;
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            auto it = r.counters.find("bytes_per_second");
            // Aggregate rows such as the mean are passed over. With repetitions, each run
            // overwrites the one before, so the last one's figure remains.
            if (it != r.counters.end() && r.run_type == Run::RT_Iteration)
                mb_per_s[r.benchmark_name()] = it->second.value / 1e6;
        }
    }
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // Builds the corpus up front, so that its compression table is printed before the benchmark
    // output.
    corpus();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double lz = reporter.mb_per_s["BM_lzss_decode"];
    double zl = reporter.mb_per_s["BM_zlib_inflate"];
    // operator[] yields 0 for a benchmark that didn't run, and the ratio is then left out.
    if (lz > 0 && zl > 0)
        std::printf("lzss_decode %.1f MB/s, zlib inflate %.1f MB/s, ratio %.2f (target >= 1.0)\n",
                    lz, zl, lz / zl);
    benchmark::Shutdown();
    return 0;
}
