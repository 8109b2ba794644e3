// The disk's description (content/disk.txt): its one reader, used by disktool (the song table,
// the list of what the disk is made of) and by makepics (the pictures). The grammar is in the
// README ("The disk's description").
#pragma once

#include <string>
#include <vector>

constexpr int DISK_SONGS = 13;
constexpr int DISK_HIDDEN = 2;
constexpr int DISK_PAGES = 5; // greetings pages

// A song or hidden-track row, with the credit of its picture.
struct DiskTrack {
    std::string module;  // 8.3 name the program opens (songs) or finds in the archive (hidden)
    std::string picture; // its 160 x 230 picture
    std::string source;  // the file the build copies (songs) or converts to MO3 (hidden)
    std::string title, composer, format, licence, package; // what its picture says
    int line = 0;                                          // where the row is
};

struct DiskText {
    std::string title;
    std::vector<DiskTrack> songs;  // DISK_SONGS, in programme order
    std::vector<DiskTrack> hidden; // DISK_HIDDEN
    std::vector<std::string> greets[DISK_PAGES];
};

// Reads TEXT, the contents of the file NAME. On a mistake returns false and sets `error` to
// "NAME:LINE: what is wrong" (or "NAME: ..." for what no single line holds).
bool disk_parse(const std::string &text, const std::string &name, DiskText &disk,
                std::string &error);
// Reads the file PATH as disk_parse does; a file that cannot be read is an error too.
bool disk_read(const std::string &path, DiskText &disk, std::string &error);

// Every picture the disk's archive holds: the program's own (font, background, dial, the
// greetings pages) and then each song's and hidden track's.
std::vector<std::string> disk_pictures(const DiskText &disk);
