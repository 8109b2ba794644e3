// disktool's subcommands. Each returns the process's exit code; errors are one line on
// standard error (see tool_fail) and a non-zero code.
#pragma once

#include <string>

int cmd_pack(int argc, char **argv);
int cmd_list(int argc, char **argv);
int cmd_extract(int argc, char **argv);
int cmd_decode(int argc, char **argv);
int cmd_mo3(int argc, char **argv);
int cmd_modinfo(int argc, char **argv);
int cmd_disk(int argc, char **argv);
int cmd_new(int argc, char **argv);
int cmd_layout(int argc, char **argv);
int cmd_art(int argc, char **argv);
int cmd_table(int argc, char **argv);
int cmd_assemble(int argc, char **argv);
int cmd_play(int argc, char **argv);
int cmd_icons(int argc, char **argv);
int cmd_release(int argc, char **argv);

#include <cstdint>
#include <span>
#include <vector>

// The sizes of the disk's icons (the hicolor theme's, 16 to 256).
constexpr int DISK_ICON_SIZES[] = {16, 24, 32, 48, 64, 128, 256};
// The dial (clock.gif) of the archive HOST carries: a disk's program or a web page's archive
// file. Fatal (s_panic) when HOST cannot be read or its archive has no dial.
std::vector<uint8_t> disk_dial_gif(const char *host);
// The disk's icons, one RGBA PNG per size (DISK_ICON_SIZES unless SIZES says), drawn from its
// dial DIAL_GIF (colour 0 clear, the rest opaque: what the program shows of it). Fatal when it
// does not decode.
std::vector<std::vector<uint8_t>> disk_icons(const std::vector<uint8_t> &dial_gif,
                                             std::span<const int> sizes = DISK_ICON_SIZES);

struct DiskText;
// Checks every picture and module of DISK (read from the file DESCRIPTION; pictures without an
// art line come from PICTURES) against what the program demands, each failure one line on
// standard error; with OUT, writes every picture as a GIF into that folder once all passed.
// Returns the exit code.
int disk_check(const DiskText &disk, const std::string &description, const std::string &pictures,
               const char *out);

// The folder the running disktool is in ("" when the system does not say): the maker's kit
// keeps engines/ and starter/ beside it.
std::string tool_folder();

// With KORVATH_TIMES set, prints "disktool: time: STEP N ms" on standard error: the time since
// the last mark (a null STEP only marks: the command's start), for measuring a command's steps.
void tool_mark(const char *step);

// Prints "disktool: <text>" on standard error and returns exit code 1.
int tool_fail(const std::string &text);

// Runs `fn` with s_panic turned into an error line and exit code 1 (the engine's loaders report
// failures through s_panic).
int tool_guard(int (*fn)(int, char **), int argc, char **argv);
