// Reads the disk's description: title, song and hidden rows, their credits, the greetings pages.
#include "tools/makepics/makepics.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Callers rely on this not returning: disk_read carries on after each check as if it had passed.
[[noreturn]] void fail(const std::string &text) {
    std::fprintf(stderr, "makepics: %s\n", text.c_str());
    std::exit(1);
}

namespace {

// Stripping \r as well lets files with CRLF line ends read the same. A string of blanks only gives
// "".
std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Splits "a | b | c" into its trimmed fields.
std::vector<std::string> fields(const std::string &s) {
    // There is one more field than there are bars, and empty ones are kept: "a||c" gives "a", ""
    // and "c", and an empty string gives one empty field. The field counts checked in disk_read
    // depend on this.
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t bar = s.find('|', start);
        out.push_back(trim(s.substr(start, bar == std::string::npos ? bar : bar - start)));
        if (bar == std::string::npos) return out;
        start = bar + 1;
    }
}

} // namespace

// Works in two passes: the lines are sorted into rows, credits and greetings, then each row is
// matched to its credit. Credit lines may therefore stand before or after the rows they describe.
// A DiskText is returned only when every check has passed.
DiskText disk_read(const std::string &path) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    DiskText disk;
    std::vector<std::vector<std::string>> credits;
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
        std::string where = path + ":" + std::to_string(number) + ": ";
        std::string text = trim(line);
        if (text.empty() || text[0] == '#') continue;
        std::istringstream words(text);
        std::string kind;
        words >> kind;
        // TEXT is already trimmed, so the keyword starts at 0 and its length is where the rest
        // begins.
        std::string rest = trim(text.substr(kind.size()));
        if (kind == "title") {
            disk.title = rest;
        } else if (kind == "song" || kind == "hidden") {
            Credit c;
            std::string source;
            words >> c.module >> c.picture >> source;
            // SOURCE is read last, so if it is empty at least one of the three words is missing.
            // Its value is not kept; the row's source comes from the credit line.
            if (source.empty()) fail(where + "a " + kind + " row needs MODULE PICTURE SOURCE");
            (kind == "song" ? disk.songs : disk.hidden).push_back(c);
        } else if (kind == "credit") {
            std::vector<std::string> f = fields(rest);
            if (f.size() != 6) fail(where + "a credit has 6 fields separated by '|'");
            credits.push_back(f);
        } else if (kind == "greets") {
            std::vector<std::string> f = fields(rest);
            // The length is tested before f[0][0] is read, and the range check keeps the index
            // into disk.greets within 0 to 4.
            if (f.size() != 2 || f[0].size() != 1 || f[0][0] < '0' || f[0][0] > '4')
                fail(where + "a greetings line is: greets PAGE(0-4) | TEXT");
            disk.greets[f[0][0] - '0'].push_back(f[1]);
        } else {
            fail(where + "cannot read the line");
        }
    }
    if (disk.title.empty() || disk.songs.size() != 13 || disk.hidden.size() != 2)
        fail(path + ": a disk has a title, 13 songs and 2 hidden tracks");
    for (std::vector<Credit> *rows : {&disk.songs, &disk.hidden})
        for (Credit &c : *rows) {
            bool found = false;
            // The loop doesn't stop at a match, so with two credit lines for one picture the later
            // one wins.
            for (const auto &f : credits)
                if (f[0] == c.picture) {
                    c.title = f[1], c.composer = f[2], c.format = f[3], c.licence = f[4];
                    c.source = f[5];
                    found = true;
                }
            if (!found) fail(path + ": no credit line for " + c.picture);
        }
    return disk;
}
