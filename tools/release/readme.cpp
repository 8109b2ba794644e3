// README.txt of each download: what the disk is, how to run it on its platform, how to use it,
// the options, the songs with their credits and where the licences are.
#include "tools/disktext/disk_text.h"
#include "tools/release/release.h"

#include <cstdio>

namespace {

// Assembles a download's README as one string, section by section, from fixed English texts, the
// platform's row in this table and the disk's own title and credits. release_readme picks one of
// three run-it texts, passes the two patterns that have a gap through format, and turns each track
// into a line with credit. Nothing is kept between calls, so the same arguments give the same
// text. The rows stand in the order of ReleasePlatform's values, because the enum value itself is
// the index: reorder one and the other must follow.
const ReleasePlatformInfo platforms[RELEASE_PLATFORMS] = {
    {"linux-x86_64", ".tar.gz", "Linux (x86_64)"},
    {"windows-x64", ".zip", "Windows (64-bit, x64)"},
    {"windows-x86", ".zip", "Windows (32-bit, x86)"},
    {"web", ".zip", "the web (any browser with WebAssembly)"},
};

// The three run-it texts are appended as they are, without going through format, so a percent sign
// in them would print as itself.
const char how_linux[] =
    "How to run it\n"
    "-------------\n"
    "Unpack it anywhere and run ./korvath in its folder (from any folder, or through a link to "
    "it).\n"
    "It needs SDL2, which most desktops have (Debian and Ubuntu: the package libsdl2-2.0-0); "
    "libopenmpt\n"
    "and the libraries it needs are in lib/, found from the program's own folder.\n"
    "\n"
    "  ./install.sh                  puts it in the desktop's menu, with `korvath` on the PATH\n"
    "                                (into ~/.local; --prefix DIR for another place), its icon\n"
    "                                drawn from the disk's own dial\n"
    "  ~/.local/share/korvath/uninstall.sh    removes exactly what install.sh put there\n";

const char how_windows[] =
    "How to run it\n"
    "-------------\n"
    "Unzip it anywhere and run korvath.exe. Nothing else needs to be installed; keep the song "
    "modules\n"
    "beside the program. Its icon in Explorer and the taskbar is the engine's (Windows' plain "
    "program\n"
    "icon), the same for every disk made with korvath; the window carries the disk's title.\n";

const char how_web[] =
    "How to play it\n"
    "--------------\n"
    "From your own disk: open index.html in Chromium, Chrome, Edge or Firefox (a double-click).\n"
    "Browsers do not let a page opened so read the files beside it: the page says so, and plays\n"
    "once you choose this folder with its button. Or serve the folder, e.g.\n"
    "  python3 -m http.server 8350 --bind 127.0.0.1 --directory FOLDER\n"
    "and open http://localhost:8350/ .\n"
    "On a phone or tablet, or for anyone: copy the folder as it is to any static web host (a web\n"
    "server's folder, GitHub Pages, an object store's website bucket) and open its address; the\n"
    "host should serve .wasm as application/wasm (most do). Taps work as clicks, the lock screen\n"
    "shows the song, and, served over https, the browser keeps the disk after the first visit:\n"
    "it plays without the network and installs as an app (the browser's Install, or Add to Home\n"
    "screen). Browsers let a page make sound only after a click: click to start.\n";

// A pattern for format, not plain text: its one %s takes the web page's remark on Escape, and a
// literal percent sign would have to be written %%.
const char using_text[] =
    "Using it\n"
    "--------\n"
    "- Click a number on the dial's ring to play that song; the song at the top, under the "
    "pointer, is\n"
    "  the one playing, and the dial turns on by one segment over each song.\n"
    "- The two buttons in the dial's hub step to the previous and the next order of the playing "
    "song.\n"
    "- The greetings button (top) shows and hides the pages of credits and greetings.\n"
    "- The Left and Right arrows and the media keys step to the previous and the next song; "
    "Space\n"
    "  (or the play/pause key) pauses and plays on.\n"
    "- Escape quits%s. Two hidden tracks are left for you to find.\n";

// Also a pattern with a single %s, filled with what does the scaling on the platform.
const char options_text[] =
    "Options\n"
    "-------\n"
    "Words on the command line after the program's name, each with - or / in front, any letter "
    "case:\n"
    "  -windowed      a 350 x 250 window (the default); drag its edges to make it larger\n"
    "  -fullscreen    the whole screen\n"
    "  -zoom N        the window opens at N times the frame, N from 1 to 8\n"
    "  -gdi           the plain presentation path (scaled by %s)\n"
    "  -nopace        frames as fast as presentation allows, for measurements\n"
    "  -v             says which presentation path was chosen, and the frame rate at the end\n"
    "  -help          what the program is and these options\n"
    "  -version       the version\n";

// PATTERN must hold exactly one conversion, a %s, since VALUE is the only argument passed.
std::string format(const char *pattern, const std::string &value) {
    // The first call writes nothing and only returns the length; the second needs one byte more
    // for its NUL, which pop_back then drops. "scaled by %s" with "SDL's renderer" gives n = 24, a
    // buffer of 25 and a string of 24.
    int n = std::snprintf(nullptr, 0, pattern, value.c_str());
    std::string out(size_t(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), pattern, value.c_str());
    out.pop_back();
    return out;
}

// "Title - Composer (module; format, licence; from FROM)"
std::string credit(const DiskTrack &t) {
    return t.title + " - " + t.composer + " (" + t.module + "; " + t.format + ", " + t.licence +
           "; from " + t.package + ")";
}

} // namespace

// P indexes the table unchecked, so it must be one of the four enumerators. The reference stays
// valid for the whole run, as the table is static.
const ReleasePlatformInfo &release_platform(ReleasePlatform p) {
    return platforms[p];
}

std::string release_readme(const DiskText &disk, ReleasePlatform platform,
                           const std::string &korvath_version, const std::string &commit) {
    // Linux is what remains when neither flag is set: a platform added to the enum gets the Linux
    // texts until it has a case here.
    bool windows = platform == RELEASE_WIN64 || platform == RELEASE_WIN32;
    bool web = platform == RELEASE_WEB;
    std::string out = disk.title + "\n";
    // The rule counts code points, not bytes, so an accented title is not underlined too far:
    // "Café" is 5 bytes but gets 4 signs. Titles under three characters still get three.
    out += std::string(std::max<size_t>(release_length(disk.title), 3), '=') + "\n\n";
    // Thirteen and two are fixed words, not counts of disk.songs and disk.hidden, so they must be
    // kept in step with the lists printed below.
    out += "A music disk: thirteen tracker songs played around a turning dial, each with its\n";
    out += "picture, and two hidden ones. Built with korvath " + korvath_version + " (commit " +
           commit.substr(0, 12) + ") for " + platforms[platform].what + ".\n\n";
    // The parentheses keep the choice together, as + binds tighter than ?:, and the std::string
    // makes the sum a string where two char pointers could not be added.
    out += (web ? how_web : windows ? how_windows : how_linux) + std::string("\n");
    out +=
        format(using_text, web ? " (on the page: stops the music; a click starts it again)" : "") +
        "\n";
    // The web download leaves this section out, since the options are words on a command line.
    if (!web) out += format(options_text, windows ? "GDI's StretchBlt" : "SDL's renderer") + "\n";
    out += "Songs\n-----\n";
    for (size_t i = 0; i < disk.songs.size(); i++) {
        // Room for five digits, the dot, the space and the NUL. Numbers below 10 are padded, " 1.
        // " above "10. ", so titles line up through 99.
        char number[8];
        std::snprintf(number, sizeof number, "%2d. ", int(i + 1));
        out += number + credit(disk.songs[i]) + "\n";
    }
    out += "\nHidden tracks (inside the program)\n----------------------------------\n";
    // Four spaces, the width of a number such as " 1. ", put these titles in the same column as
    // the songs'.
    for (const DiskTrack &t : disk.hidden) out += "    " + credit(t) + "\n";
    out += "\nLicences\n--------\n"
           "korvath is free software under the GNU General Public License, version 3 or (at "
           "your\n"
           "option) any later version (GPL-3.0-or-later). LICENSES/ holds the licence of every\n"
           "piece this download carries, and LICENSES/README.txt says which is which and where\n"
           "each module's source is.\n";
    return out;
}
