// disktool new DIR: a starter disk for a maker to change: a commented description (disk.txt),
// PNG templates at the sizes the program demands, showing where it draws and takes clicks, and
// placeholder songs: fifteen modules of Debian's game music in DIR/music/ with their packages'
// licences in DIR/licences/, so the starter plays and releases as it is, anywhere. They come
// from starter/ beside disktool (the maker's kit carries them) or from where Debian put them
// (a clone's set-up installs the packages).
#include "tools/disktool/disktool.h"
#include "tools/disktool/template.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// One row gives a starter module's song or hidden line, its credit line and its copy. module is
// the name the disk plays it under, while source is Debian's full path, whose last part names the
// copy in DIR/music/; the two may differ, as area2.mod and area2-game.mod do. The other fields go
// into the credit line.
struct StarterTrack {
    const char *module, *source, *title, *composer, *format, *licence, *package;
};

// These join with the literal that follows them, so each must keep its closing slash.
#define HEROES "/usr/share/games/heroes/mod/"
#define TECNO "/usr/share/games/tecnoballz/musics/"
#define DROID "/usr/share/games/freedroid/sound/"
// None of them is on the disk that ships with korvath, so a new disk sounds like a new one.
const StarterTrack starter_songs[13] = {
    {"heroes02.xm", HEROES "heroes02.xm", "Heroes 2", "the Heroes authors", "XM", "GPL-2+",
     "heroes-sound-tracks"},
    {"area2.mod", TECNO "area2-game.mod", "Area 2", "TLK Games", "MOD", "GPL-3+",
     "tecnoballz-data"},
    {"heroes04.xm", HEROES "heroes04.xm", "Heroes 4", "the Heroes authors", "XM", "GPL-2+",
     "heroes-sound-tracks"},
    {"beret.mod", DROID "dreamfish-green_beret.mod", "Green Beret", "Dreamfish", "MOD", "GPL-2+",
     "freedroid-data"},
    {"heroes06.xm", HEROES "heroes06.xm", "Heroes 6", "the Heroes authors", "XM", "GPL-2+",
     "heroes-sound-tracks"},
    {"area3.mod", TECNO "area3-game.mod", "Area 3", "TLK Games", "MOD", "GPL-3+",
     "tecnoballz-data"},
    {"heroes08.xm", HEROES "heroes08.xm", "Heroes 8", "the Heroes authors", "XM", "GPL-2+",
     "heroes-sound-tracks"},
    {"uridium.mod", DROID "dreamfish-uridium2_loader.mod", "Uridium 2", "Dreamfish", "MOD",
     "GPL-2+", "freedroid-data"},
    {"intro.xm", HEROES "intro.xm", "Heroes Intro", "the Heroes authors", "XM", "GPL-2+",
     "heroes-sound-tracks"},
    {"tecnobal.mod", TECNO "tecnoballz.mod", "TecnoballZ", "TLK Games", "MOD", "GPL-3+",
     "tecnoballz-data"},
    {"endscrol.xm", HEROES "endscroll.xm", "Heroes End", "the Heroes authors", "XM", "GPL-2+",
     "heroes-sound-tracks"},
    {"anarchy.mod", DROID "AnarchyMenu1.mod", "Anarchy Menu", "the Freedroid authors", "MOD",
     "GPL-2+", "freedroid-data"},
    {"winner.mod", TECNO "tecno-winn.mod", "Tecno Winner", "TLK Games", "MOD", "GPL-3+",
     "tecnoballz-data"},
};
// The names and the format say MO3 although the sources are MOD files: cmd_new copies the MOD
// unchanged, and the description it writes leaves the conversion to the later packing of the disk.
const StarterTrack starter_hidden[2] = {
    {"hidden1.mo3", TECNO "termigator_reg-zbb.mod", "Termigator", "Reg & ZBB, TLK Games", "MO3",
     "GPL-3+", "tecnoballz-data"},
    {"hidden2.mo3", DROID "android-commando_hiscore.mod", "Hiscore", "the Freedroid authors", "MO3",
     "GPL-2+", "freedroid-data"},
};

// The two names can differ: tecnoballz-data is built from tecnoballz. The first finds the licence
// file, the second is only told to the reader.
struct StarterPackage {
    const char *name, *source; // the Debian package, its source package
};
// Each package named in the track tables needs a row here, spelled the same, because a licence
// line is tied to the credits by that name. A track from a new package needs a new row.
const StarterPackage starter_packages[3] = {{"heroes-sound-tracks", "heroes-sound-tracks"},
                                            {"tecnoballz-data", "tecnoballz"},
                                            {"freedroid-data", "freedroid"}};

// "music/heroes02.xm": where DIR keeps a starter module, under its Debian file name.
std::string music_path(const StarterTrack &s) {
    // Keeps what follows the last slash, so the track with module area2.mod gives
    // music/area2-game.mod. The description and the copying both call this, which keeps the paths
    // in disk.txt true.
    std::string source = s.source;
    return "music/" + source.substr(source.find_last_of('/') + 1);
}

// Follows symbolic links, so a link to nothing counts as absent. A folder counts as present, and a
// path that cannot be examined for whatever reason counts as absent.
bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Makes PATH and every folder above it that is missing, as mkdir -p does.
bool make_folders(const std::string &path) {
    // Tries each prefix that ends before a slash, then the whole path: a/b/art gives a, a/b and
    // a/b/art. The search starts at 1 so that the slash of an absolute path does not give an empty
    // first part. A folder already there is no failure, and on a real one errno is left for the
    // caller's message.
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        std::string part = path.substr(0, at);
        if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (at == std::string::npos) return true;
    }
}

// The description, with a comment on every kind of line a maker may change.
std::string description() {
    // Builds the text in memory from the starter tables and touches no file. The names under art/
    // are spelled out here and again in cmd_new, which makes the pictures, so a change to one
    // needs the same change in the other.
    std::string t;
    t += "# A disk of your own. Every path here is relative to this file (or absolute).\n"
         "# With the maker's kit, from the kit's folder:\n"
         "#     ./disktool play path/to/this/disk.txt             plays it\n"
         "#     ./disktool disk path/to/this/disk.txt --check     checks it\n"
         "#     ./disktool release path/to/this/disk.txt          its four downloads, in dist/\n"
         "# From the top of a korvath clone: bash scripts/disktool.sh play path/to/this/disk.txt\n"
         "# (and disk ... --check), and bash scripts/release.sh --disk path/to/this/disk.txt.\n"
         "# The grammar is in the kit's README.txt and korvath's docs/making-a-disk.md.\n\n"
         "# The window's title.\n"
         "title My Own Disk\n\n"
         "# The 13 songs, in programme order: row k is the dial's segment k + 1.\n"
         "#   song MODULE PICTURE SOURCE\n"
         "# MODULE: the 8.3 name the program plays beside itself; PICTURE: the name of its panel\n"
         "# picture (160 x 230, drawn from an art line below); SOURCE: the module file (MOD, XM,\n"
         "# S3M, IT...) copied as MODULE. These are Debian's game music in music/: put your\n"
         "# own here.\n";
    // The table's order is the programme order. The picture number is one more than the index, so
    // row 0 pairs heroes02.xm with song01.gif.
    for (int i = 0; i < 13; i++) {
        char row[256];
        std::snprintf(row, sizeof row, "song    %-12s song%02d.gif  %s\n", starter_songs[i].module,
                      i + 1, music_path(starter_songs[i]).c_str());
        t += row;
    }
    t += "\n# The 2 hidden tracks: the first plays from the frame's bottom-right corner, the\n"
         "# second on Shift with Control. SOURCE (a MOD or XM file) is converted to MO3 and\n"
         "# packed inside the program.\n";
    // The hidden pictures count from 1 without a leading zero, hidden1.gif and hidden2.gif, unlike
    // the songs' two digits.
    for (int i = 0; i < 2; i++) {
        char row[256];
        std::snprintf(row, sizeof row, "hidden  %-12s hidden%d.gif %s\n", starter_hidden[i].module,
                      i + 1, music_path(starter_hidden[i]).c_str());
        t += row;
    }
    t += "\n# What each song's and hidden track's picture says: TITLE | COMPOSER | FORMAT |\n"
         "# LICENCE | FROM. One line per picture, kept with the disk for its credits.\n";
    // The picture name ties a credit to its song or hidden line, so the loops below must form it
    // exactly as the loops above did.
    auto credit = [&t](const std::string &picture, const StarterTrack &s) {
        t += "credit " + picture + " | " + s.title + " | " + s.composer + " | " + s.format + " | " +
             s.licence + " | " + s.package + "\n";
    };
    for (int i = 0; i < 13; i++) {
        char pic[16];
        std::snprintf(pic, sizeof pic, "song%02d.gif", i + 1);
        credit(pic, starter_songs[i]);
    }
    for (int i = 0; i < 2; i++)
        credit("hidden" + std::to_string(i + 1) + ".gif", starter_hidden[i]);
    t += "\n# The licence of the modules each credit's FROM names, for the downloads' LICENSES/:\n"
         "# the licence's text (a file), what FROM is, and where the modules' source is.\n"
         "#   licence FROM | FILE | ORIGIN | SOURCE\n";
    // The FILE part is the path under which cmd_new stores the package's licence; the two must
    // stay equal.
    for (const StarterPackage &p : starter_packages)
        t += std::string("licence ") + p.name + " | licences/" + p.name + ".txt | Debian's " +
             p.name + " package | Debian's source package " + p.source + " (apt-get source " +
             p.name + ")\n";
    t += "\n# The greetings pages' text (0-4), for your own notes: the pages the disk shows are\n"
         "# the pictures greets0.gif .. greets4.gif below.\n"
         "greets 0 | = Greetings\n"
         "greets 0 | - Made with korvath\n\n"
         "# The art: each picture the disk shows, from a PNG (any PNG: converted when the disk is\n"
         "# assembled) or a GIF (checked and copied). Paint over the templates in art/; they show\n"
         "# where the program draws and where it takes clicks.\n"
         "#   art PICTURE SOURCE\n"
         "art tlorin.gif   art/background.png\n"
         "art clock.gif    art/dial.png\n"
         "art numbers.gif  art/digits.png\n";
    // These names count from 0, as do the greets lines above.
    for (int i = 0; i < 5; i++)
        t += "art greets" + std::to_string(i) + ".gif  art/greets" + std::to_string(i) + ".png\n";
    for (int i = 0; i < 13; i++) {
        char row[64];
        std::snprintf(row, sizeof row, "art song%02d.gif   art/song%02d.png\n", i + 1, i + 1);
        t += row;
    }
    for (int i = 0; i < 2; i++) {
        char row[64];
        std::snprintf(row, sizeof row, "art hidden%d.gif  art/hidden%d.png\n", i + 1, i + 1);
        t += row;
    }
    t += "\n# Dithering when a PNG is reduced to the disk's colours: on (the default) suits\n"
         "# paintings and photographs, off suits pixel art.\n"
         "dither on\n";
    return t;
}

// Where a starter file is: in starter/ beside disktool (KIT: "music/x.mod"), else at DEBIAN.
std::string starter_file(const std::string &kit, const std::string &debian) {
    // The copy beside disktool wins over an installed package. When the folder of disktool is not
    // known, only Debian's path is tried. An empty result means neither place has the file, and
    // the callers test for that.
    std::string home = tool_folder();
    if (!home.empty() && exists(home + "/starter/" + kit)) return home + "/starter/" + kit;
    return exists(debian) ? debian : "";
}

// Replaces whatever TO holds, so cmd_new makes sure beforehand that the target does not exist. A
// failure part of the way leaves a partial file behind.
bool copy_file(const std::string &from, const std::string &to) {
    std::FILE *in = std::fopen(from.c_str(), "rb");
    if (!in) return false;
    std::FILE *out = std::fopen(to.c_str(), "wb");
    bool ok = out != nullptr;
    char buffer[65536];
    // Testing ok before reading matters: when the output could not be opened, the loop body, which
    // would write to a null stream, is not entered.
    for (size_t n; ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        ok = std::fwrite(buffer, 1, n, out) == n;
    // The loop also ends when a read fails, and without this test a cut-off copy would pass as
    // complete.
    ok = ok && !std::ferror(in);
    std::fclose(in);
    // Closing writes out what is still buffered, so its failure is a failed copy too.
    if (out && std::fclose(out) != 0) ok = false;
    return ok;
}

} // namespace

// Works in three stages: it draws the pictures in memory and finds every module and licence, then
// checks that no target exists, and only then writes. Each refusal in the first two stages can
// therefore say that nothing was written. Keep anything that creates a file or folder below the
// checks.
int cmd_new(int argc, char **argv) {
    if (argc != 2) return tool_fail("usage: disktool new DIR");
    const std::string dir = argv[1], art = dir + "/art", disk = dir + "/disk.txt";
    struct Out {
        std::string name;
        Sheet sheet;
    };
    // The sheets are held until the checks are over; the same list then serves the existence
    // check, the writing and the count in the last message.
    std::vector<Out> pictures;
    pictures.push_back({"background.png", template_background()});
    pictures.push_back({"dial.png", template_dial()});
    pictures.push_back({"digits.png", template_digits()});
    // The second argument rises by 27 from 0 for SONG 1 to 324 for SONG 13; the hidden panels
    // below go on with 330 and 350.
    for (int i = 0; i < 13; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "song%02d.png", i + 1);
        pictures.push_back({name, template_panel("SONG " + std::to_string(i + 1), i * 27, false)});
    }
    for (int i = 0; i < 2; i++)
        pictures.push_back(
            {"hidden" + std::to_string(i + 1) + ".png",
             template_panel("HIDDEN " + std::to_string(i + 1), 330 + i * 20, false)});
    // The file counts from 0 but its label from 1, so greets0.png reads PAGE 1.
    for (int i = 0; i < 5; i++)
        pictures.push_back({"greets" + std::to_string(i) + ".png",
                            template_panel("PAGE " + std::to_string(i + 1), 180 + i * 12, true)});
    // The starter's modules and licences: (where it is, where DIR keeps it).
    std::vector<std::pair<std::string, std::string>> copies;
    // In this list the arrays become plain pointers and lose their lengths, so comparing the
    // pointer picks the row count. A change to either table's size must be made here and in the
    // description's loops too.
    for (const StarterTrack *rows : {starter_songs, starter_hidden})
        for (int i = 0; i < (rows == starter_songs ? 13 : 2); i++) {
            // The same relative path serves under starter/ and under DIR, so the kit's folder has
            // the layout of a new disk.
            std::string keep = music_path(rows[i]), from = starter_file(keep, rows[i].source);
            // The message leaves out the first 6 characters, "music/", and shows only the file's
            // name.
            if (from.empty())
                return tool_fail("new: the starter's " + keep.substr(6) +
                                 " is neither in starter/music/ beside disktool nor at " +
                                 rows[i].source + "; nothing was written");
            copies.push_back({from, keep});
        }
    for (const StarterPackage &p : starter_packages) {
        std::string keep = std::string("licences/") + p.name + ".txt";
        std::string from =
            starter_file(keep, std::string("/usr/share/doc/") + p.name + "/copyright");
        if (from.empty())
            return tool_fail("new: the licence of " + std::string(p.name) +
                             " is neither in starter/licences/ beside disktool nor in "
                             "/usr/share/doc; nothing was written");
        copies.push_back({from, keep});
    }
    // A maker's own work is never written over.
    if (exists(disk)) return tool_fail("new: " + disk + " exists; nothing was written");
    // Tests each file and not the folder, so a DIR that already exists with other things in it is
    // accepted.
    for (const Out &p : pictures)
        if (exists(art + "/" + p.name))
            return tool_fail("new: " + art + "/" + p.name + " exists; nothing was written");
    for (const auto &c : copies)
        if (exists(dir + "/" + c.second))
            return tool_fail("new: " + dir + "/" + c.second + " exists; nothing was written");
    // DIR itself lies above each of these, so make_folders creates it as well when it is missing.
    for (const char *folder : {"/art", "/music", "/licences"})
        if (!make_folders(dir + folder))
            return tool_fail("new: cannot make " + dir + folder + ": " + std::strerror(errno));
    for (const auto &c : copies)
        if (!copy_file(c.first, dir + "/" + c.second))
            return tool_fail("new: cannot copy " + c.first + " to " + dir + "/" + c.second);
    for (const Out &p : pictures)
        if (!sheet_write_png(p.sheet, art + "/" + p.name))
            return tool_fail("new: cannot write " + art + "/" + p.name);

    // The description goes last, so disk.txt appears only after everything it names is in place.
    const std::string text = description();
    std::FILE *f = std::fopen(disk.c_str(), "wb");
    // When the open fails, neither the write nor the close below is tried, and ok is false.
    bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) return tool_fail("new: cannot write " + disk);
    // The 15 modules are 13 songs and 2 hidden tracks; the pictures come to 23, from 3 + 13 + 2 +
    // 5.
    std::printf("new: %s, %zu pictures in %s/, 15 modules in %s/music/\n", disk.c_str(),
                pictures.size(), art.c_str(), dir.c_str());
    return 0;
}
