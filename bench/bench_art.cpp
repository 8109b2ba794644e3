// The art quantizer (tools/art: libimagequant for the palette shared by 21 panel pictures) against
// ImageMagick's `convert ... +append -colors 256` for the shared palette and `-remap` onto it, on
// three sets of 21 pictures (160 x 230, and the 63 x 9 digits in the panel set):
//   panel   the shipped disk's panel set: 13 song, 2 hidden and 5 greetings pictures and the
//           digits (content/pictures, decoded by our own decoder; at most 256 colours already);
//   photos  tiles of the rendered full-colour scenes of freedroid-data (640 x 480 JPEGs in
//           /usr/share/games/freedroid/graphics), converted to PNG by ImageMagick;
//   smooth  synthetic full-colour fields (sums of sines), the worst case for a palette.
// It prints the mean and 95th-percentile CIE76 colour difference (delta E against the PNG) and
// the time of each (wall, and processor time: ours in this process, ImageMagick's in its two
// runs of convert, which include reading and writing PNG files), then times our quantizer with
// Google Benchmark. Run it by hand:
//   build/bench/bench_art [--benchmark_filter=...]
#include "archive/archive.h"
#include "picture/picture.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tools/art/art.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int W = 160, H = 230, COUNT = 21;

struct Set {
    std::string name;
    std::vector<ArtRgba> pics;
};

ArtRgba from_gif(const std::string &path) {
    ArtRgba out;
    uint8_t *pixels = nullptr;
    l_loadgif(path.c_str(), &pixels, 2, 0);
    l_owned owner(pixels);
    out.w = l_picwidth, out.h = l_picheight;
    for (size_t i = 0; i < size_t(out.w) * size_t(out.h); i++) {
        const uint8_t *c = l_palette + 3 * pixels[i];
        out.px.insert(out.px.end(), {c[0], c[1], c[2], 255});
    }
    return out;
}

// The 21 pictures of the panel set: song00-12, hidden1-2, greets0-4 and the digits.
Set panel_set() {
    Set s{"panel", {}};
    std::vector<std::string> names;
    for (int k = 0; k < 13; k++) names.push_back((k < 10 ? "song0" : "song") + std::to_string(k));
    for (const char *n :
         {"hidden1", "hidden2", "greets0", "greets1", "greets2", "greets3", "greets4", "numbers"})
        names.push_back(n);
    for (const std::string &n : names)
        s.pics.push_back(from_gif(std::string(KORVATH_PICTURES) + "/" + n + ".gif"));
    return s;
}

Set photo_set(const TempFolder &dir) {
    const char *scenes[] = {"console_bg1", "console_bg2", "credits",
                            "takeover_bg", "title",       "transfer"};
    Set s{"photos", {}};
    for (int k = 0; k < COUNT; k++) {
        std::string out = dir.path("photo" + std::to_string(k) + ".png");
        std::string crop = std::to_string(W) + "x" + std::to_string(H) + "+" +
                           std::to_string((k / 6) % 4 * W) + "+" + std::to_string(k / 6 / 4 * H);
        ProcessResult r = run_process(
            {"convert",
             std::string("/usr/share/games/freedroid/graphics/") + scenes[k % 6] + ".jpg", "-crop",
             crop, "+repage", "PNG24:" + out});
        ArtRgba pic;
        std::string error;
        if (r.code != 0 || !art_read_png(out, pic, error)) {
            std::fprintf(stderr, "bench_art: cannot make %s (freedroid-data installed?)\n",
                         out.c_str());
            std::exit(1);
        }
        s.pics.push_back(pic);
    }
    return s;
}

Set smooth_set() {
    Set s{"smooth", {}};
    for (int k = 0; k < COUNT; k++) {
        ArtRgba p{W, H, {}};
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                double t = k * 0.7;
                p.px.push_back(uint8_t(127.5 + 127.5 * std::sin(x * 0.031 + t)));
                p.px.push_back(uint8_t(127.5 + 127.5 * std::sin(y * 0.023 + 2 * t)));
                p.px.push_back(uint8_t(127.5 + 127.5 * std::sin((x + y) * 0.017 + 3 * t)));
                p.px.push_back(255);
            }
        s.pics.push_back(p);
    }
    return s;
}

// sRGB (D65) to CIE L*a*b*.
void lab(const uint8_t *c, double *out) {
    double v[3];
    for (int a = 0; a < 3; a++) {
        double u = c[a] / 255.0;
        v[a] = u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4);
    }
    double x = (0.4124 * v[0] + 0.3576 * v[1] + 0.1805 * v[2]) / 0.95047;
    double y = 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
    double z = (0.0193 * v[0] + 0.1192 * v[1] + 0.9505 * v[2]) / 1.08883;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
    out[0] = 116 * f(y) - 16;
    out[1] = 500 * (f(x) - f(y));
    out[2] = 200 * (f(y) - f(z));
}

struct Error {
    double mean, p95;
};

// Delta E of every pixel of `got` (RGB through each picture's colours) against `want`.
Error delta_e(const std::vector<ArtRgba> &want, const std::vector<ArtRgba> &got) {
    std::vector<double> d;
    for (size_t k = 0; k < want.size(); k++)
        for (size_t i = 0; i < want[k].px.size(); i += 4) {
            double a[3], b[3];
            lab(&want[k].px[i], a);
            lab(&got[k].px[i], b);
            d.push_back(std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                  (a[2] - b[2]) * (a[2] - b[2])));
        }
    double sum = 0;
    for (double v : d) sum += v;
    std::sort(d.begin(), d.end());
    return {sum / double(d.size()), d[d.size() * 95 / 100]};
}

std::vector<ArtRgba> to_rgba(const std::vector<ArtIndexed> &pics) {
    std::vector<ArtRgba> out;
    for (const ArtIndexed &p : pics) {
        ArtRgba r{p.w, p.h, {}};
        for (uint8_t e : p.index)
            r.px.insert(r.px.end(), {p.rgb[e][0], p.rgb[e][1], p.rgb[e][2], 255});
        out.push_back(r);
    }
    return out;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Processor time (user and system) of this process or of its finished children so far: what
// the work costs on a busy machine, where wall time depends on what else runs.
double cpu_seconds(int who) {
    rusage u;
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// ImageMagick: one palette for the set appended side by side (the digits padded with black), then
// each picture remapped onto it (its default dithering), read back from PNG.
std::vector<ArtRgba> imagemagick(const Set &s, const TempFolder &dir, double &seconds,
                                 double &cpu) {
    std::vector<std::string> in;
    for (size_t k = 0; k < s.pics.size(); k++) {
        in.push_back(dir.path(s.name + "_in" + std::to_string(k) + ".png"));
        std::string error;
        if (!art_png_write(in.back(), s.pics[k].w, s.pics[k].h, 4, s.pics[k].px.data(), error)) {
            std::fprintf(stderr, "bench_art: cannot write %s: %s\n", in.back().c_str(),
                         error.c_str());
            std::exit(1);
        }
    }
    auto t0 = std::chrono::steady_clock::now();
    double c0 = cpu_seconds(RUSAGE_CHILDREN);
    std::vector<std::string> pal = {"convert"};
    pal.insert(pal.end(), in.begin(), in.end());
    pal.insert(pal.end(), {"-background", "black", "+append", "-colors", "256",
                           dir.path(s.name + "_pal.png")});
    std::vector<std::string> remap = {"convert"};
    remap.insert(remap.end(), in.begin(), in.end());
    remap.insert(remap.end(), {"-remap", dir.path(s.name + "_pal.png"),
                               "PNG24:" + dir.path(s.name + "_out%02d.png")});
    if (run_process(pal).code != 0 || run_process(remap).code != 0) {
        std::fprintf(stderr, "bench_art: ImageMagick's convert failed\n");
        std::exit(1);
    }
    seconds = seconds_since(t0);
    cpu = cpu_seconds(RUSAGE_CHILDREN) - c0;
    std::vector<ArtRgba> out;
    for (size_t k = 0; k < s.pics.size(); k++) {
        char name[32];
        std::snprintf(name, sizeof name, "_out%02d.png", int(k));
        ArtRgba p;
        std::string error;
        art_read_png(dir.path(s.name + name), p, error);
        out.push_back(p);
    }
    return out;
}

std::vector<Set> sets;

void report(const TempFolder &dir) {
    std::printf("%-7s %-28s %8s %8s %9s %9s\n", "set", "quantizer", "mean dE", "95% dE", "wall",
                "cpu");
    for (const Set &s : sets) {
        std::vector<const ArtRgba *> in;
        for (const ArtRgba &p : s.pics) in.push_back(&p);
        for (bool dither : {true, false}) {
            auto t0 = std::chrono::steady_clock::now();
            double c0 = cpu_seconds(RUSAGE_SELF);
            std::vector<ArtIndexed> ours = art_quantize(in, 256, dither);
            double t = seconds_since(t0), c = cpu_seconds(RUSAGE_SELF) - c0;
            Error e = delta_e(s.pics, to_rgba(ours));
            std::printf("%-7s %-28s %8.3f %8.3f %7.3f s %7.3f s\n", s.name.c_str(),
                        dither ? "libimagequant, dithered" : "libimagequant, not dithered", e.mean,
                        e.p95, t, c);
        }
        double t = 0, c = 0;
        Error e = delta_e(s.pics, imagemagick(s, dir, t, c));
        std::printf("%-7s %-28s %8.3f %8.3f %7.3f s %7.3f s\n", s.name.c_str(),
                    "ImageMagick -colors/-remap", e.mean, e.p95, t, c);
    }
    std::fflush(stdout);
}

void BM_QuantizeSet(benchmark::State &state) {
    const Set &s = sets[size_t(state.range(0))];
    std::vector<const ArtRgba *> in;
    for (const ArtRgba &p : s.pics) in.push_back(&p);
    for (auto _ : state) benchmark::DoNotOptimize(art_quantize(in, 256, true));
    state.SetLabel(s.name + ", 21 pictures, dithered");
}
BENCHMARK(BM_QuantizeSet)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    TempFolder dir("bench_art");
    sets = {panel_set(), photo_set(dir), smooth_set()};
    report(dir);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
