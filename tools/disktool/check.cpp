// disk_check: every picture and module of a disk against what the program will demand of it,
// before anything is packed; each failure is one line naming the file, its role and the rule,
// and all of them are listed. With an output folder it then writes the disk's pictures there:
// PNG art converted (the panel set to one shared palette, the background to its own, the dial
// with its transparent pixels as colour 0), GIFs copied as they are.
#include "tools/art/art.h"
#include "tools/disktext/disk_text.h"
#include "tools/disktool/disktool.h"
#include "tools/disktool/mo3.h"

#include "archive/archive.h"
#include "picture/picture.h"
#include "sound/sound.h"
#include "system/panic.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace {

enum Kind { BACKGROUND, DIAL, PANEL };

struct Role {
    std::string what; // "a song picture", "the dial", ...
    Kind kind;
    int w, h;
};

Role role_of(const DiskText &disk, const std::string &picture) {
    if (picture == "tlorin.gif") return {"the background", BACKGROUND, 350, 250};
    if (picture == "clock.gif") return {"the dial", DIAL, 256, 256};
    if (picture == "numbers.gif") return {"the digit font", PANEL, 63, 9};
    for (const DiskTrack &t : disk.songs)
        if (t.picture == picture) return {"a song picture", PANEL, 160, 230};
    for (const DiskTrack &t : disk.hidden)
        if (t.picture == picture) return {"a hidden track's picture", PANEL, 160, 230};
    return {"a greetings picture", PANEL, 160, 230};
}

// One picture as found: the file's bytes or pixels, whether it passed.
struct Picture {
    DiskPictureSource source;
    Role role;
    bool ok = false;
    std::vector<uint8_t> file; // a GIF's bytes, packed as they are
    ArtIndexed gif;            // a GIF decoded
    ArtRgba png;               // a PNG read
    ArtIndexed made;           // what is written
};

struct Failures {
    std::vector<std::string> lines;
    std::vector<std::string> warnings; // what does not stop the disk but is likely a slip
    void add(const std::string &file, const std::string &text) {
        lines.push_back(file + ": " + text);
    }
    void warn(const std::string &file, const std::string &text) {
        warnings.push_back("disktool: warning: " + file + ": " + text);
    }
};

struct Panic : std::runtime_error {
    using std::runtime_error::runtime_error;
};
[[noreturn]] void throw_panic(const char *text) {
    throw Panic(text);
}

// Runs `fn` with s_panic turned into an exception; its message, or "" when none came.
template <typename Fn> std::string catch_panic(Fn fn) {
    s_panic_handler_fn previous = s_set_panic_handler(throw_panic);
    std::string text;
    try {
        fn();
    } catch (const Panic &p) {
        text = p.what();
    }
    s_set_panic_handler(previous);
    s_clear_reason();
    return text;
}

// Files read whole are regular files of at most this size (a module's limit in the sound layer;
// far beyond any picture of the disk).
constexpr uintmax_t MAX_READ = 64u << 20;

// Reads PATH whole when it is a regular file of at most MAX_READ bytes; without `out`, only
// checks that it could be. `error` says why not, in the system's words where there are some.
bool read_bytes(const std::string &path, std::vector<uint8_t> *out, std::string &error) {
    std::FILE *f = art_open_regular(path, error);
    if (!f) return false;
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        std::fclose(f);
        return error = ec.message(), false;
    }
    if (size > MAX_READ) {
        std::fclose(f);
        return error = std::to_string(size) + " bytes, more than " + std::to_string(MAX_READ),
               false;
    }
    bool ok = true;
    if (out) {
        out->assign(size_t(size), 0);
        ok = std::fread(out->data(), 1, out->size(), f) == out->size();
    }
    std::fclose(f);
    return ok ? true : (error = "short read", false);
}

std::string hex(const uint8_t *rgb) {
    char t[8];
    std::snprintf(t, sizeof t, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return t;
}

std::string size_text(int w, int h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

// PNGs read by this process's last check, by their bytes (the maker's page checks a disk again
// and again): one of the same bytes is not decoded again.
std::vector<std::pair<std::vector<uint8_t>, ArtRgba>> s_read_last, s_read_now;

// Reads the PNG at PATH as art_read_png does, from the last check's when its bytes are the same.
bool read_png_once(const std::string &path, ArtRgba &out, std::string &error) {
    std::vector<uint8_t> bytes;
    std::string unread;
    if (read_bytes(path, &bytes, unread))
        for (const auto &[in, png] : s_read_last)
            if (in == bytes) {
                out = png;
                s_read_now.push_back({in, png});
                return true;
            }
    if (!art_read_png(path, out, error)) return false;
    if (!bytes.empty()) s_read_now.push_back({std::move(bytes), out});
    return true;
}

// Reads one picture and checks what needs no other picture: the file, its format, its size.
void load(Picture &p, Failures &f) {
    const std::string &path = p.source.path;
    const Role &r = p.role;
    std::string error;
    if (p.source.convert) {
        if (!read_png_once(path, p.png, error))
            return f.add(path, error + "; " + r.what + " (" + p.source.picture +
                                   ") is converted from a PNG");
        if (p.png.w != r.w || p.png.h != r.h)
            return f.add(path, size_text(p.png.w, p.png.h) + ", " + r.what + " is " +
                                   size_text(r.w, r.h));
        if (r.kind == DIAL) {
            bool clear = false;
            for (size_t i = 3; i < p.png.px.size() && !clear; i += 4) clear = p.png.px[i] < 128;
            if (!clear)
                return f.add(path, "no pixel is transparent (alpha below one half), and the "
                                   "dial's hub and corners must be: they become colour 0");
        } else {
            art_flatten(p.png);
        }
        p.ok = true;
        return;
    }
    if (!read_bytes(path, &p.file, error))
        return f.add(path, "cannot be read (" + error + "); it is " + r.what + " (" +
                               p.source.picture + ")");
    if (const char *rule = l_gifrule(p.file.data(), int32_t(p.file.size())))
        return f.add(path, std::string(rule) + "; " + r.what +
                               " is a GIF in the subset the disk's decoder reads");
    uint8_t *pixels = nullptr;
    std::string panic = catch_panic(
        [&] { l_decodegif(p.file.data(), int32_t(p.file.size()), path.c_str(), &pixels, 2, 0); });
    l_owned owner(pixels);
    if (!panic.empty()) return f.add(path, "the decoder stops: " + panic + "; it is " + r.what);
    if (l_picwidth != r.w || l_picheight != r.h)
        return f.add(path, size_text(l_picwidth, l_picheight) + ", " + r.what + " is " +
                               size_text(r.w, r.h));
    p.gif.w = l_picwidth, p.gif.h = l_picheight;
    p.gif.index.assign(pixels, pixels + size_t(l_picwidth) * size_t(l_picheight));
    std::memcpy(p.gif.rgb, l_palette, sizeof p.gif.rgb);
    p.gif.colours = 2 << (p.file[10] & 7);
    if (r.kind == DIAL) {
        bool zero = false;
        for (uint8_t v : p.gif.index) zero |= v == 0;
        if (!zero)
            return f.add(path, "colour 0 is not used, and it is the dial's transparent colour "
                               "(its hub and corners)");
    }
    p.ok = true;
}

// Conversions kept from this process's last check (the maker's page runs disktool's commands
// one after another in one process): a picture set of the same pixels, kind and dithering as
// one converted then is not quantized again. Only what the last check used is kept.
struct Made {
    Kind kind;
    bool dither;
    std::vector<ArtRgba> in;
    std::vector<ArtIndexed> out; // empty: libimagequant found no palette
};
std::vector<Made> s_made_last, s_made_now;

bool same_pixels(const std::vector<ArtRgba> &a, const std::vector<const ArtRgba *> &b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); k++)
        if (a[k].w != b[k]->w || a[k].h != b[k]->h || a[k].px != b[k]->px) return false;
    return true;
}

// MAKE(IN)'s answer for the pictures IN of KIND, from the last check when it made the same.
template <typename Fn>
std::vector<ArtIndexed> made_once(Kind kind, bool dither, const std::vector<const ArtRgba *> &in,
                                  Fn make) {
    for (const std::vector<Made> *list : {&s_made_now, &s_made_last})
        for (const Made &m : *list)
            if (m.kind == kind && m.dither == dither && same_pixels(m.in, in)) {
                if (list == &s_made_last) s_made_now.push_back(m);
                return m.out;
            }
    Made m{kind, dither, {}, make(in)};
    for (const ArtRgba *p : in) m.in.push_back(*p);
    s_made_now.push_back(m);
    return m.out;
}

// The first colour the picture uses that the shared palette shows differently, or -1.
int palette_difference(const ArtIndexed &pic, const ArtIndexed &shared) {
    bool used[256] = {};
    for (uint8_t v : pic.index) used[v] = true;
    for (int e = 0; e < 256; e++)
        if (used[e] && std::memcmp(pic.rgb[e], shared.rgb[e], 3)) return e;
    return -1;
}

// The panel set: the song, hidden and greetings pictures and the digits, all shown through the
// palette of the last song's picture. Given GIFs fix that palette and must agree on it; PNGs are
// mapped onto it, or, when every panel picture is a PNG, quantized together to one. Without
// `make` only the GIFs' palettes are checked.
void make_panel_set(const DiskText &disk, std::vector<Picture> &pics, Failures &f, bool make) {
    std::vector<Picture *> gifs, pngs;
    for (Picture &p : pics)
        if (p.role.kind == PANEL && p.ok) (p.source.convert ? pngs : gifs).push_back(&p);
    Picture *shown = nullptr; // whose palette the program uses
    for (Picture *p : gifs)
        if (p->source.picture == disk.songs.back().picture) shown = p;
    if (!shown && !gifs.empty()) shown = gifs.front();
    if (shown) {
        for (Picture *p : gifs) {
            int e = palette_difference(p->gif, shown->gif);
            if (e < 0) continue;
            f.add(p->source.path, "colour " + std::to_string(e) + " is " + hex(p->gif.rgb[e]) +
                                      " here and " + hex(shown->gif.rgb[e]) + " in " +
                                      shown->source.path + ", and " + p->role.what +
                                      " is shown through the one palette of the panel pictures");
            p->ok = false;
        }
        if (make)
            for (Picture *p : pngs)
                p->made = art_remap(p->png, shown->gif.rgb, shown->gif.colours, disk.dither);
        return;
    }
    if (!make) return;
    std::vector<const ArtRgba *> in;
    for (Picture *p : pngs) in.push_back(&p->png);
    std::vector<ArtIndexed> out =
        made_once(PANEL, disk.dither, in, [&](const std::vector<const ArtRgba *> &pics) {
            return art_quantize(pics, 256, disk.dither);
        });
    for (size_t k = 0; k < pngs.size(); k++) {
        if (k < out.size()) {
            pngs[k]->made = out[k];
        } else {
            f.add(pngs[k]->source.path, "libimagequant found no palette for the panel pictures");
            pngs[k]->ok = false;
        }
    }
}

// The format a credit names: its FORMAT's first word ("MOD, 4 channels": "mod"), folded to lower
// case.
std::string credited_format(const std::string &format) {
    std::string out = format.substr(0, format.find_first_of(", \t"));
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// The module's format as the sound layer names it ("mod", "xm", "mo3"), and its long name.
void music_format(uint32_t music, std::string &type, std::string &type_long) {
    SndInfo info{};
    snd_info(music, &info);
    type = info.type, type_long = info.type_long;
}

std::string upper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// A warning when the credit's FORMAT names another format than the module's TYPE (a hidden
// track's credit may name its source's format or MO3, which it is played as).
void check_format(const DiskTrack &t, const std::string &path, const std::string &role,
                  const std::string &type, const std::string &type_long, bool hidden, Failures &f) {
    std::string credited = credited_format(t.format);
    if (credited.empty() || credited == type || (hidden && credited == "mo3")) return;
    f.warn(path, role + "'s credit (" + t.picture + ") says " + upper(credited) +
                     ", and the module is " + upper(type) + " (" + type_long + ")");
}

// A song's module as the sound layer opened it: its format, or why it could not.
struct Opened {
    std::string error, type, type_long;
};
// Songs opened by this process's last check, by their bytes: one of the same bytes is not
// opened again.
std::vector<std::pair<std::vector<uint8_t>, Opened>> s_opened_last, s_opened_now;

Opened open_song(const std::string &path) {
    std::vector<uint8_t> bytes;
    std::string unread;
    if (read_bytes(path, &bytes, unread))
        for (const auto &[in, opened] : s_opened_last)
            if (in == bytes) {
                s_opened_now.push_back({in, opened});
                return opened;
            }
    Opened opened;
    uint32_t music = snd_load_file(path.c_str());
    if (!music) {
        opened.error = snd_error();
    } else {
        music_format(music, opened.type, opened.type_long);
        snd_music_free(music);
    }
    if (!bytes.empty()) s_opened_now.push_back({std::move(bytes), opened});
    return opened;
}

// Checks each song's module as the program opens it, and each hidden track's as it is converted
// to MO3 and then opened from memory; warns of a credit naming another format.
void check_modules(const DiskText &disk, const std::string &description, Failures &f) {
    for (size_t k = 0; k < disk.songs.size() + disk.hidden.size(); k++) {
        bool song = k < disk.songs.size();
        const DiskTrack &t = song ? disk.songs[k] : disk.hidden[k - disk.songs.size()];
        std::string path = disk_path(description, t.source);
        std::string track = song ? "song " + std::to_string(k + 1)
                                 : "hidden track " + std::to_string(k - disk.songs.size() + 1);
        std::string role = track + "'s module (" + t.module + ")";
        std::string type, type_long;
        std::vector<uint8_t> bytes;
        std::string error;
        if (!read_bytes(path, song ? nullptr : &bytes, error)) {
            f.add(path, "cannot be read (" + error + "); it is " + role);
            continue;
        }
        if (song) {
            Opened opened = open_song(path);
            if (!opened.error.empty()) {
                f.add(path, "the sound layer cannot open it (" + opened.error + "); it is " + role);
                continue;
            }
            check_format(t, path, track, opened.type, opened.type_long, false, f);
            continue;
        }
        // The source's own format, for its credit (a source the sound layer cannot open is
        // still converted: the MO3 is what plays).
        if (uint32_t source = snd_load_memory(bytes.data(), bytes.size())) {
            music_format(source, type, type_long);
            snd_music_free(source);
        }
        std::vector<uint8_t> mo3;
        std::string panic = catch_panic([&] { mo3 = mo3_convert(bytes.data(), bytes.size()); });
        if (!panic.empty()) {
            f.add(path, "cannot be converted to MO3 (" + panic + "); " + role +
                            " is made from a MOD or XM module");
            continue;
        }
        uint32_t music = snd_load_memory(mo3.data(), mo3.size());
        if (!music) {
            f.add(path, std::string("the sound layer cannot open the MO3 made from it (") +
                            snd_error() + "); it is " + role);
            continue;
        }
        snd_music_free(music);
        if (!type.empty()) check_format(t, path, track, type, type_long, true, f);
    }
}

bool write_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::string part = path + ".part";
    std::FILE *f = std::fopen(part.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok || std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        return false;
    }
    return true;
}

} // namespace

int disk_check(const DiskText &disk, const std::string &description, const std::string &folder,
               const char *out) {
    Failures f;
    std::vector<Picture> pics;
    std::map<std::string, bool> seen;
    for (const DiskPictureSource &s : disk_picture_sources(disk, description, folder)) {
        if (seen[s.picture]) continue; // a picture two rows share is made once
        seen[s.picture] = true;
        pics.emplace_back();
        pics.back().source = s;
        pics.back().role = role_of(disk, s.picture);
        load(pics.back(), f);
    }
    s_read_last.swap(s_read_now);
    s_read_now.clear();
    tool_mark("pictures read");
    check_modules(disk, description, f);
    s_opened_last.swap(s_opened_now);
    s_opened_now.clear();
    tool_mark("modules checked");
    // Pictures are made only when they will be written: with an output folder and no mistake.
    make_panel_set(disk, pics, f, out && f.lines.empty());
    for (Picture &p : pics) {
        if (!out || !f.lines.empty() || !p.ok || !p.source.convert || p.role.kind == PANEL)
            continue;
        if (p.role.kind == DIAL) {
            std::vector<ArtIndexed> dial =
                made_once(DIAL, disk.dither, {&p.png}, [&](const std::vector<const ArtRgba *> &) {
                    ArtIndexed made;
                    return art_quantize_dial(p.png, disk.dither, made)
                               ? std::vector<ArtIndexed>{made}
                               : std::vector<ArtIndexed>{};
                });
            if (dial.empty()) {
                f.add(p.source.path, "libimagequant found no palette for the dial");
                p.ok = false;
                continue;
            }
            p.made = dial[0];
        } else {
            std::vector<ArtIndexed> one = made_once(BACKGROUND, disk.dither, {&p.png},
                                                    [&](const std::vector<const ArtRgba *> &pics) {
                                                        return art_quantize(pics, 256, disk.dither);
                                                    });
            if (one.empty()) {
                f.add(p.source.path, "libimagequant found no palette for it");
                p.ok = false;
                continue;
            }
            p.made = one[0];
        }
    }
    if (!s_made_now.empty()) {
        s_made_last.swap(s_made_now);
        s_made_now.clear();
    }
    tool_mark("art converted");

    for (const std::string &line : f.lines) std::fprintf(stderr, "%s\n", line.c_str());
    for (const std::string &line : f.warnings) std::fprintf(stderr, "%s\n", line.c_str());
    if (!f.lines.empty())
        return tool_fail(description + ": " + std::to_string(f.lines.size()) +
                         (f.lines.size() == 1 ? " mistake" : " mistakes") +
                         (out ? "; no picture was written" : ""));
    if (!out) {
        // The check alone says what it checked, so a maker sees that it ran.
        std::printf("%s: %zu songs, %zu hidden, %zu pictures checked\n", disk.title.c_str(),
                    disk.songs.size(), disk.hidden.size(), pics.size());
        return std::fflush(stdout) == 0 ? 0 : tool_fail("disk: cannot write the output");
    }
    for (Picture &p : pics) {
        std::vector<uint8_t> bytes =
            p.source.convert ? art_gif(p.made.w, p.made.h, p.made.index.data(), p.made.rgb)
                             : p.file;
        std::string path = std::string(out) + "/" + p.source.picture;
        if (!write_bytes(path, bytes)) return tool_fail("art: cannot write " + path);
    }
    return 0;
}
