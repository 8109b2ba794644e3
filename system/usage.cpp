// s_usage: -help and -version, answered on standard output before anything else starts.
#include "system/system.h"

#include <cstdio>

#ifndef KORVATH_VERSION
// Used when the build defines no version. A build's own value has to be a quoted string literal
// too, since it initialises the char array below.
#define KORVATH_VERSION "unknown"
#endif

const char s_version[] = KORVATH_VERSION;

namespace {

// Does `word` equal `name` (lower case) when A-Z are lowered?
bool same_word(const char *word, const char *name) {
    for (; *word && *name; word++, name++) {
        char c = *word;
        // Lowered by arithmetic, not by the C library, so the locale has no say and bytes above
        // 127 stay as they are.
        if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
        if (c != *name) return false;
    }
    // Both words must have ended here: "-hel" runs out before "-help" does and is no match.
    return *word == 0 && *name == 0;
}

bool any_word(const char *word, const char *const *names) {
    // The lists carry no length; the closing nullptr ends the walk and has to stay last.
    for (; *names; names++)
        if (same_word(word, *names)) return true;
    return false;
}

const char *const help_words[] = {"-help", "--help", "/help", "-h", "/h", "-?", "/?", nullptr};
const char *const version_words[] = {"-version", "--version", "/version", nullptr};

const char help_text[] =
    "Plays a programme of tracker modules and shows a picture per song, composed in software\n"
    "into a 350 x 250 window. The song modules are read from the program's own folder.\n"
    "Click a number on the dial to play that song; the Left and Right arrows (and the media\n"
    "keys) step to the previous and next song, Space pauses and plays on; Escape quits.\n"
    "\n"
    "Usage: korvath [OPTION...]   (each option written with - or / in front, in any letter case)\n"
    "  -windowed    a 350 x 250 window (the default; wins over -fullscreen)\n"
    "  -fullscreen  the whole screen: a 350 x 250 display mode when the system grants one,\n"
    "               else the frame at the largest scale that fits, keeping its shape\n"
    "  -zoom N      the window opens at N times the frame (N from 1 to 8); it can be resized\n"
    "  -gdi         the plain presentation path: the frame scaled to the window by the renderer\n"
    "               (alone it also means windowed)\n"
    "  -nopace      frames as fast as presentation allows, not one per display refresh\n"
    "  -v           one line on standard error naming the presentation path chosen and the\n"
    "               scale; at the end, the frames shown per second\n"
    "  -help        this text, then exit (also --help, -h, /?)\n"
    "  -version     the version, then exit\n"
    "Other words are ignored.\n";

} // namespace

// 0 for no request, 1 for help, 2 for version. The first matching word decides: "-version -help"
// gives 2, while "-v -help" gives 1 because -v is in neither list.
int32_t s_usage_request(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        if (any_word(argv[i], help_words)) return 1;
        if (any_word(argv[i], version_words)) return 2;
    }
    return 0;
}

// True means the answer has been printed; false means neither was asked for and nothing was
// written.
bool s_usage(int argc, char **argv) {
    int32_t request = s_usage_request(argc, argv);
    if (request == 1)
        std::printf("%s (korvath %s): a music disk.\n%s", s_title, s_version, help_text);
    else if (request == 2)
        std::printf("korvath %s\n", s_version);
    else
        return false;
    // Empties stdio's buffer now, so the text does not depend on how the process ends afterwards.
    std::fflush(stdout);
    return true;
}
