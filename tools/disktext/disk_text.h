// The disk's description (content/disk.txt): its one reader, used by disktool (the song table,
// the list of what the disk is made of) and by makepics (the pictures). The grammar is in
// docs/making-a-disk.md ("The description's grammar").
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

// An art line: the file a picture is made from instead of the pictures folder's.
struct DiskArt {
    std::string picture; // one of disk_pictures
    std::string source;  // as written: relative to the description's folder, or absolute
    int line = 0;
};

// A licence line: the licence text of the modules whose credit names FROM, for the downloads'
// LICENSES/, and where they and their source come from.
struct DiskLicence {
    std::string from;   // a credit's FROM
    std::string file;   // the licence text: relative to the description's folder, or absolute
    std::string origin; // what FROM is ("Debian's heroes-sound-tracks package")
    std::string source; // where the modules' source is
    int line = 0;
};

struct DiskText {
    std::string title;
    std::vector<DiskTrack> songs;  // DISK_SONGS, in programme order
    std::vector<DiskTrack> hidden; // DISK_HIDDEN
    std::vector<std::string> greets[DISK_PAGES];
    std::vector<DiskArt> art;          // at most one per picture
    std::vector<DiskLicence> licences; // at most one per FROM
    bool dither = true;                // PNGs quantized with dithering ("dither off" for pixel art)
};

// Where one picture of the disk comes from.
struct DiskPictureSource {
    std::string picture; // the name in the archive
    std::string path;    // the file: an art line's source, or the picture in the pictures folder
    bool convert;        // a PNG to convert (else a GIF taken as it is)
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

// PATH as seen from the description DESCRIPTION: relative paths are taken from its folder.
std::string disk_path(const std::string &description, const std::string &path);
// The folder a description's pictures come from when no art line names them and no other
// folder is given: "pictures" beside the description.
std::string disk_pictures_folder(const std::string &description);
// Every picture of disk_pictures, in that order, with the file it is made from: the art line's
// source (relative to the description) or PICTURES/name.
std::vector<DiskPictureSource> disk_picture_sources(const DiskText &disk,
                                                    const std::string &description,
                                                    const std::string &pictures);
