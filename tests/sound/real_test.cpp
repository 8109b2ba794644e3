// The disk's real modules from Debian's heroes-sound-tracks, tecnoballz-data and freedroid-data:
// modinfo agrees with libopenmpt, and their MO3 conversions play alike. Fails when none of the
// packages is installed.
#include "tests/sound/modules.h"
#include "tests/sound/support.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.hpp>

#include <cmath>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> real_modules() {
    std::vector<fs::path> found;
    for (const char *dir : {"/usr/share/games/heroes/mod", "/usr/share/games/tecnoballz/musics",
                            "/usr/share/games/freedroid/sound"}) {
        std::error_code error;
        for (const auto &entry : fs::directory_iterator(dir, error)) {
            std::string ext = entry.path().extension();
            if (ext == ".mod" || ext == ".xm") found.push_back(entry.path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string field(const std::string &text, const std::string &name) {
    size_t at = text.find("\n" + name + " ");
    if (text.rfind(name + " ", 0) == 0)
        at = 0;
    else if (at == std::string::npos)
        return "";
    else
        at++;
    size_t start = text.find_first_not_of(' ', at + name.size());
    return text.substr(start, text.find_first_of(" \n", start) - start);
}

double rms(const std::vector<int16_t> &pcm) {
    double sum = 0;
    for (int16_t v : pcm) sum += double(v) * v;
    return std::sqrt(sum / double(std::max<size_t>(pcm.size(), 1)));
}

TEST(RealModules, ModinfoAgreesWithLibopenmpt) {
    std::vector<fs::path> modules = real_modules();
    ASSERT_FALSE(modules.empty()) << "no Debian module packages installed (bash scripts/setup.sh)";
    for (const fs::path &path : modules) {
        int status;
        std::string text = disktool({"modinfo", path.string()}, &status);
        ASSERT_EQ(status, 0) << text;
        std::vector<uint8_t> data = read_file(path);
        openmpt::module mod(data);
        char duration[32];
        std::snprintf(duration, sizeof duration, "%.3f", mod.get_duration_seconds());
        EXPECT_EQ(field(text, "orders"), std::to_string(mod.get_num_orders())) << path;
        EXPECT_EQ(field(text, "duration"), duration) << path;
    }
}

// Same orders, rows and duration, and the same length of sound, as loud. The sound itself is
// the same sample for sample except where libopenmpt plays a MOD with ProTracker 1/2 quirks it
// infers from the file (vibrato, sample swaps, tempo one tick late), which MO3 cannot carry.
TEST(RealModules, Mo3ConversionsPlayAlike) {
    std::vector<fs::path> modules = real_modules();
    ASSERT_FALSE(modules.empty()) << "no Debian module packages installed (bash scripts/setup.sh)";
    TempFolder dir("real");
    int identical = 0;
    for (const fs::path &path : modules) {
        std::string out = dir.path(path.stem().string() + ".mo3");
        int status;
        std::string text = disktool({"mo3", path.string(), out}, &status);
        ASSERT_EQ(status, 0) << path << ": " << text;
        std::vector<uint8_t> source = read_file(path), mo3 = read_file(out);
        openmpt::module a(source), b(mo3);
        EXPECT_EQ(a.get_num_orders(), b.get_num_orders()) << path;
        EXPECT_EQ(a.get_duration_seconds(), b.get_duration_seconds()) << path;
        for (int32_t p = 0; p < a.get_num_patterns(); p++)
            EXPECT_EQ(a.get_pattern_num_rows(p), b.get_pattern_num_rows(p)) << path;
        std::vector<int16_t> pa = reference_render(source, 20 * 44100);
        std::vector<int16_t> pb = reference_render(mo3, 20 * 44100);
        EXPECT_EQ(pa.size(), pb.size()) << path;
        EXPECT_GT(rms(pa), 100.0) << path;
        EXPECT_NEAR(rms(pb) / rms(pa), 1.0, 0.02) << path;
        if (path.extension() == ".xm") {
            EXPECT_TRUE(pa == pb) << path;
        }
        identical += pa == pb;
    }
    std::printf("MO3 conversions identical to their source for the first 20 s: %d of %zu\n",
                identical, modules.size());
    EXPECT_GE(identical * 3, static_cast<int>(modules.size()) * 2);
}

} // namespace
