// disktool: the command-line tool for people who make disks.
#include "tools/disktool/disktool.h"

#include "system/panic.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

// One row of the command table. main compares `name` with the first argument and calls `run`,
// while usage prints the two texts, so a row is all that dispatch and the help listing need to
// know a command.
struct Command {
    const char *name;
    // The return value becomes the process's exit code. argc counts the name too: `disktool icons
    // HOST OUTDIR` reaches cmd_icons with argc 3.
    int (*run)(int argc, char **argv); // argv[0] is the subcommand's name
    const char *usage;
    // usage indents only the first line and adds the final newline, so a longer text carries its
    // own line breaks, each followed by six spaces.
    const char *help;
};

// Rows are listed in this order and searched from the top for an exact match, so names must
// differ. main takes "help", "--help" and "-h" before it looks here, so a row with such a name
// would not be reached.
const Command commands[] = {
    {"pack", cmd_pack, "pack HOST FILE...",
     "Append an archive holding FILEs to HOST (entry name: the base name, at most 12\n"
     "      characters; LZSS where that is smaller, stored otherwise). An archive HOST already\n"
     "      carries is replaced."},
    {"list", cmd_list, "list HOST",
     "List the archive in HOST: name, type, stored and unpacked size."},
    {"extract", cmd_extract, "extract HOST DIR [NAME...]",
     "Write the archive's entries (or only the NAMEs) into DIR."},
    {"decode", cmd_decode, "decode [--info] FILE [OUT.png]",
     "Decode a picture (GIF, RIX, JPG) with the disk's own decoders and write it as PNG;\n"
     "      --info prints width, height, palette size and the loader's result instead."},
    {"mo3", cmd_mo3, "mo3 IN OUT", "Convert a MOD (or XM) module to MO3."},
    {"disk", cmd_disk, "disk FILE [--title | --check] [--pictures DIR]",
     "Check a disk's description (content/disk.txt) and print it as JSON: the title, the\n"
     "      song and hidden rows (module, picture, source and the credit: title, composer,\n"
     "      format, licence, from) and every picture the archive holds,\n"
     "      with the file it is made from; --title prints the title alone, --check checks\n"
     "      every picture and module against what the program demands (one line per\n"
     "      mistake). Pictures without an art line come from DIR (default: the folder\n"
     "      'pictures' beside FILE)."},
    {"art", cmd_art, "art DISK OUTDIR [--pictures DIR]",
     "Check the disk as disk --check does, then write every picture it packs into OUTDIR as a\n"
     "      GIF the disk reads: PNG art converted (the panel pictures and digits to one palette),\n"
     "      GIFs copied as they are."},
    {"assemble", cmd_assemble,
     "assemble DISK --engine FILE_OR_FOLDER --out DIR [--platform linux|windows|web]\n"
     "           [--pictures DIR] [--depfile FILE]",
     "Check the disk as disk --check does and assemble its folder DIR for a platform: the\n"
     "      engine (korvath, korvath.exe; for the web the folder of index.html, korvath.js and\n"
     "      korvath.wasm) with the disk's archive appended (the web: korvath.dat beside the\n"
     "      page), and the 13 song modules beside it. The archive holds every picture (PNG art\n"
     "      converted), the hidden tracks as MO3 and the song table. DIR is made anew (it must\n"
     "      be new, empty or a disk folder). The platform is the engine's unless given;\n"
     "      --depfile writes what the folder was made from, for a build."},
    {"play", cmd_play, "play DISK [--engine FILE] [--pictures DIR] [--] [PROGRAM OPTION...]",
     "Assemble the disk with the Linux engine (beside disktool, in its build, or FILE) into\n"
     "      a folder under the temporary folder, play it from there with the options given\n"
     "      (-fullscreen, -zoom 2, ...), and remove the folder when it ends, also on Ctrl+C.\n"
     "      Exits with the program's code."},
    {"release", cmd_release,
     "release DISK [--out DIR] [--engines DIR] [--pictures DIR] [--version V] [--epoch SECONDS]",
     "Make the disk's downloads from the four prebuilt engines (engines/ beside disktool, or\n"
     "      DIR): NAME-VERSION-linux-x86_64.tar.gz, -windows-x64.zip, -windows-x86.zip and\n"
     "      -web.zip, each with README.txt and LICENSES/, the engine's source and SHA256SUMS,\n"
     "      into DIR (default: the folder 'dist' beside DISK). The same inputs give the same\n"
     "      bytes; VERSION and the archives' time are the engines' unless given."},
    {"table", cmd_table, "table DISK OUT",
     "Write the disk's song table, the archive entry disk.tbl, into the file OUT."},
    {"modinfo", cmd_modinfo, "modinfo FILE",
     "Print a module's format, title, orders and duration through the sound layer."},
    {"new", cmd_new, "new DIR",
     "Start a disk of your own in DIR: a commented description (disk.txt) and PNG templates\n"
     "      in DIR/art at the sizes the program demands, showing where it draws and takes\n"
     "      clicks, and fifteen placeholder songs in DIR/music with their licences; it plays\n"
     "      as it is (disktool play DIR/disk.txt)."},
    {"icons", cmd_icons, "icons HOST OUTDIR",
     "Draw the disk's desktop icons from the dial the archive in HOST carries (a disk's\n"
     "      program or a web page's archive file): OUTDIR/korvath-SIZE.png, SIZE 16, 24, 32,\n"
     "      48, 64, 128 and 256, transparent where the dial is."},
    {"layout", cmd_layout, "layout OUT.png",
     "Draw the screen layout (every box, button and the dial's ring) as a PNG."},
};

void usage(std::FILE *out) {
    std::fprintf(out, "usage: disktool COMMAND ARGS...\n\ncommands:\n");
    for (const Command &c : commands) std::fprintf(out, "  %s\n      %s\n", c.usage, c.help);
}

// A type of its own lets tool_guard catch panics and nothing else. The base class keeps a copy of
// the text, so the message outlives the buffer the handler was given.
struct ToolPanic : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The handler must not come back: code after an s_panic call relies on the failed condition being
// ruled out. Throwing also unwinds the command's locals on the way to tool_guard.
[[noreturn]] void throw_panic(const char *text) {
    throw ToolPanic(text);
}

} // namespace

// Prints the time since the previous call, whatever that call was for, and starts the next
// interval. Calls at 0 ms (null), 40 ms and 100 ms report 40 and 60.
void tool_mark(const char *step) {
    using Clock = std::chrono::steady_clock;
    // Set on the first call only, and before `now` is read, so the first interval cannot be
    // negative.
    static Clock::time_point last = Clock::now();
    Clock::time_point now = Clock::now();
    // Only the variable's presence counts: an empty value or "0" turns the times on too. They go
    // to stderr to stay out of output such as the JSON of `disk`.
    if (step && std::getenv("KORVATH_TIMES"))
        std::fprintf(
            stderr, "disktool: time: %s %lld ms\n", step,
            (long long)std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
    // Moved on even when nothing was printed, so a null step restarts the clock silently.
    last = now;
}

// Returns the failure code so that a command can report and leave in one statement, `return
// tool_fail(...)`.
int tool_fail(const std::string &text) {
    std::fprintf(stderr, "disktool: %s\n", text.c_str());
    return 1;
}

// Runs `fn` with panics turned into an ordinary failure: the message on stderr and code 1. The
// handler found on entry is put back afterwards, so guarded calls can nest.
int tool_guard(int (*fn)(int, char **), int argc, char **argv) {
    s_panic_handler_fn previous = s_set_panic_handler(throw_panic);
    int code;
    try {
        code = fn(argc, argv);
    } catch (const ToolPanic &p) {
        code = tool_fail(p.what());
    }
    // Reached both after a normal return and after a caught panic.
    s_set_panic_handler(previous);
    return code;
}

// Exit codes: 2 when no command is given, 0 for requested help, 1 for an unknown command or a
// panic, otherwise what the command returned.
int main(int argc, char **argv) {
    tool_mark(nullptr); // the steps' times count from the command's start
    // The count is tested first because argv[1] is null when there are no arguments.
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
        !std::strcmp(argv[1], "help")) {
        // Requested help is the output proper and goes to stdout; a missing command is an error
        // and goes to stderr.
        usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    // Dropping the program's own name makes the subcommand argv[0].
    for (const Command &c : commands)
        if (!std::strcmp(argv[1], c.name)) return tool_guard(c.run, argc - 1, argv + 1);
    // The long listing comes first so that the error is the last line on the terminal.
    usage(stderr);
    return tool_fail(std::string("unknown command '") + argv[1] + "'");
}
