// Reads the disk's description line by line; every mistake names its line.
#include "tools/disktext/disk_text.h"

#include "player/table.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Turns the text of a disk description into a DiskText, then answers where the disk's pictures
// come from. disk_read loads a file and hands it to disk_parse, which takes one line at a time,
// dispatches on its first word and fills the lists. Checks that need the whole text, such as
// matching credits to rows, wait until the loop is over. A Reader carries the current line number
// and the caller's error string through the helpers, and the first mistake ends the parse.
// disk_pictures gives one fixed order of picture names, on which both the late checks and
// disk_picture_sources build.
const char blanks[] = " \t";

std::string trim(const std::string &s, const char *set = blanks) {
    // For "  a b " this finds b = 2 and e = 4, so substr(2, 3) gives "a b". When nothing but
    // blanks is there, both searches give npos, and the test on b alone is enough.
    size_t b = s.find_first_not_of(set), e = s.find_last_not_of(set);
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Splits "a | b | c" into at most `most` trimmed fields; the last keeps any further '|'.
std::vector<std::string> fields(const std::string &s, size_t most) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        // The last permitted field is not searched for a bar. With most = 2, "a|b|c" gives "a",
        // then out.size() + 1 is 2 and the rest, "b|c", is taken whole. An empty string still
        // gives one empty field, so callers may read f[0] without a check.
        size_t bar = out.size() + 1 < most ? s.find('|', start) : std::string::npos;
        out.push_back(trim(s.substr(start, bar == std::string::npos ? bar : bar - start)));
        if (bar == std::string::npos) return out;
        start = bar + 1;
    }
}

// Well-formed UTF-8 without control characters other than the tab: what the title, the song
// table and the web page may carry as they are (the song table's own rule).
const char *text_fault(const std::string &s) {
    // Null means the text is good; otherwise the result is a phrase that disk_parse puts after
    // "the line holds".
    return table_text_fault(s.data(), s.size());
}

// What a file name may hold besides ASCII letters and digits: the 8.3 set.
const char name_marks[] = ".!#$%&'()-@^_`{}~";

// A file name the program opens beside itself or finds in the archive: 1-12 characters of the
// 8.3 set (the program keeps 13 bytes with the terminator), never "." or ".." (the song
// table's own rule).
bool plain_name(const std::string &s) {
    return !table_name_fault(s.data(), s.size());
}

// The name as the archive compares it: A-Z folded to lower case.
std::string folded(const std::string &s) {
    std::string out = s;
    // Works on ASCII letters alone and ignores the locale, so the bytes of a UTF-8 character pass
    // through unchanged.
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Holds references, not copies: the name and the error string given to disk_parse must outlive it.
// The late checks set `line` back to the row they complain about before they call fail.
struct Reader {
    const std::string &name;
    std::string &error;
    int line = 0;

    // Returns false whatever it is given, so a caller can report and leave in one statement:
    // return r.fail(...).
    bool fail(const std::string &what) {
        error = name + ":" + std::to_string(line) + ": " + what;
        return false;
    }
};

// song|hidden MODULE PICTURE SOURCE: SOURCE is the rest of the line, so it may hold blanks.
bool read_track(Reader &r, const std::string &kind, const std::string &rest, DiskText &disk) {
    std::vector<DiskTrack> &rows = kind == "song" ? disk.songs : disk.hidden;
    size_t most = kind == "song" ? DISK_SONGS : DISK_HIDDEN;
    std::vector<std::string> w;
    size_t at = 0;
    // Takes the first two words and leaves `at` just behind the second. For "A.XM B.GIF my
    // song.xm" the words end at 4 and 10, and the text from 10 on, trimmed, is the SOURCE "my
    // song.xm". If a word ends the line, `at` becomes npos, the next search fails too, and the row
    // is reported with the fields found so far.
    while (w.size() < 2 && (at = rest.find_first_not_of(blanks, at)) != std::string::npos) {
        size_t end = rest.find_first_of(blanks, at);
        w.push_back(rest.substr(at, end == std::string::npos ? end : end - at));
        at = end;
    }
    if (w.size() == 2 && at != std::string::npos) w.push_back(trim(rest.substr(at)));
    if (w.size() != 3 || w[2].empty())
        return r.fail("a " + kind + " row is: " + kind + " MODULE PICTURE SOURCE (found " +
                      std::to_string(w.size()) + " fields)");
    for (int k = 0; k < 2; k++)
        if (!plain_name(w[size_t(k)]))
            return r.fail("'" + w[size_t(k)] + "' is not a file name: 1-12 letters, digits and " +
                          name_marks + " (8.3), not . or ..");
    // Tested before the push, so a list cannot grow past its limit here. Too few rows can be seen
    // only at the end of the text, where disk_parse compares the counts.
    if (rows.size() == most)
        return r.fail("one " + kind + " row too many: a disk has " + std::to_string(most));
    DiskTrack t;
    // The row's line number is kept because its credit may stand further down: a missing credit or
    // a name clash is reported against this line after the loop.
    t.module = w[0], t.picture = w[1], t.source = w[2], t.line = r.line;
    rows.push_back(t);
    return true;
}

// "x.PNG" ends in ".png": A-Z folded.
bool ends_with(const std::string &s, const char *lower) {
    size_t n = std::strlen(lower);
    // Without this, s.size() - n would wrap around for a string shorter than the suffix. The
    // suffix itself must be given in lower case, since only the characters of `s` are folded.
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower((unsigned char)s[s.size() - n + i]) != lower[i]) return false;
    return true;
}

// art PICTURE SOURCE: SOURCE is the rest of the line, so it may hold blanks.
bool read_art(Reader &r, const std::string &rest, DiskText &disk) {
    size_t gap = rest.find_first_of(blanks);
    std::string picture = rest.substr(0, gap);
    std::string source = gap == std::string::npos ? "" : trim(rest.substr(gap));
    // A line with one word has no gap, which leaves `source` empty; a bare "art" leaves `picture`
    // empty. Both end here.
    if (picture.empty() || source.empty()) return r.fail("an art line is: art PICTURE SOURCE");
    if (!ends_with(source, ".png") && !ends_with(source, ".gif"))
        return r.fail("the art for " + picture + " is '" + source +
                      "': a .png file (converted) or a .gif file (taken as it is)");
    // The picture's own name must end in .gif even if the source is a PNG, because the name is
    // what the archive holds after conversion.
    if (!ends_with(picture, ".gif"))
        return r.fail("'" + picture + "' is not a GIF picture: art makes .gif pictures");
    // Compares the exact spelling. Whether the disk has such a picture at all cannot be told yet,
    // as song rows may follow; disk_parse checks that after its loop.
    for (const DiskArt &a : disk.art)
        if (a.picture == picture)
            return r.fail("a second art line for " + picture + " (the first is on line " +
                          std::to_string(a.line) + ")");
    disk.art.push_back({picture, source, r.line});
    return true;
}

// Two names that differ only in letter case are one file to the archive (and to Windows'
// folders): one would hide the other. The program's own pictures count too; the same name
// written twice the same way is one file, as meant.
bool case_clash(Reader &r, const DiskText &disk) {
    struct Name {
        std::string name;
        int line; // 0: one of the program's own pictures
    };
    std::vector<Name> names;
    std::vector<std::string> pictures = disk_pictures(disk);
    // disk_pictures lists the program's own pictures first and the rows' last: 3 + 5 + 13 + 2 = 23
    // names, less 15, leaves the first 8. The unsigned subtraction needs both row lists to be
    // full, so disk_parse checks their counts before it calls this.
    for (size_t i = 0; i < pictures.size() - DISK_SONGS - DISK_HIDDEN; i++)
        names.push_back({pictures[i], 0});
    std::vector<const DiskTrack *> rows;
    for (const std::vector<DiskTrack> *kind : {&disk.songs, &disk.hidden})
        for (const DiskTrack &t : *kind) rows.push_back(&t);
    // Song and hidden rows may be mixed in the text, yet they sit in two lists. Sorting by line
    // restores the written order, so the later of two clashing names gets the blame and the
    // earlier one is cited.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const DiskTrack *a, const DiskTrack *b) { return a->line < b->line; });
    for (const DiskTrack *t : rows) {
        names.push_back({t->module, t->line});
        names.push_back({t->picture, t->line});
    }
    std::map<std::string, Name> seen; // by folded name: the first seen
    for (const Name &n : names) {
        auto [first, added] = seen.emplace(folded(n.name), n);
        if (added || first->second.name == n.name) continue;
        // The program's own names stand first and differ from one another even when folded, so a
        // clash is found at a row's name and this line number is not 0.
        r.line = n.line;
        const Name &f = first->second;
        return r.fail("'" + n.name + "' and '" + f.name + "' " +
                      (f.line ? "(line " + std::to_string(f.line) + ")" : "(the program's own)") +
                      " differ only in letter case: the archive takes them for one file");
    }
    return true;
}

} // namespace

bool disk_parse(const std::string &text, const std::string &name, DiskText &disk,
                std::string &error) {
    // Starts from an empty disk, so nothing of an earlier parse remains. After a failure `disk`
    // holds whatever was read before the mistake and should not be used.
    disk = DiskText();
    Reader r{name, error};
    std::map<std::string, std::pair<int, std::vector<std::string>>> credits; // by picture
    int title_line = 0, dither_line = 0;
    // compare gives 0 on a match, so the branches read backwards: a difference starts at 0, a
    // match at 3.
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") ? 0 : 3; // a byte-order mark is skipped
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string raw = text.substr(at, end == std::string::npos ? end : end - at);
        // A newline at the very end of the text puts `at` at text.size(), so no extra empty line
        // is counted.
        at = end == std::string::npos ? text.size() : end + 1;
        r.line++;
        // Must come before text_fault, which would refuse the carriage return as a control
        // character.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back(); // CRLF
        // Runs before comments are skipped, so a bad byte in a # line is an error as well.
        if (const char *fault = text_fault(raw))
            return r.fail("the line holds " + std::string(fault));
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        size_t gap = line.find_first_of(blanks);
        std::string kind = line.substr(0, gap);
        std::string rest = gap == std::string::npos ? "" : trim(line.substr(gap));
        if (kind == "title") {
            // Lines count from 1, so 0 can stand for "not seen yet"; dither_line works the same
            // way.
            if (title_line)
                return r.fail("a second title (the first is on line " + std::to_string(title_line) +
                              ")");
            if (rest.empty()) return r.fail("the title is empty");
            if (rest.size() > 255) return r.fail("the title is longer than 255 bytes");
            disk.title = rest, title_line = r.line;
        } else if (kind == "song" || kind == "hidden") {
            if (!read_track(r, kind, rest, disk)) return false;
        } else if (kind == "credit") {
            // Asks for up to seven fields where six are right. A surplus bar then shows up as a
            // seventh field and is refused, instead of being swallowed by FROM.
            std::vector<std::string> f = fields(rest, 7);
            if (f.size() != 6)
                return r.fail("a credit is: credit PICTURE | TITLE | COMPOSER | FORMAT | "
                              "LICENCE | FROM (found " +
                              std::to_string(f.size()) + " fields)");
            for (size_t i : {1, 2})
                if (f[i].size() > TABLE_TEXT_MAX)
                    return r.fail(std::string("a credit's ") + (i == 1 ? "TITLE" : "COMPOSER") +
                                  " is longer than 255 bytes (the song table keeps at most 255)");
            if (credits.count(f[0]))
                return r.fail("a second credit for " + f[0] + " (the first is on line " +
                              std::to_string(credits[f[0]].first) + ")");
            // Set aside under the picture's name, because a credit may come before or after its
            // row. The whole field list is kept and is spread over the row once the text is read.
            credits[f[0]] = {r.line, f};
        } else if (kind == "greets") {
            std::vector<std::string> f = fields(rest, 2);
            // The page is one digit, from '0' up to but not including '0' + 5, so the index below
            // stays within 0-4. TEXT may be empty: "greets 0 |" adds an empty string to page 0.
            if (f.size() != 2 || f[0].size() != 1 || f[0][0] < '0' || f[0][0] >= '0' + DISK_PAGES)
                return r.fail("a greetings line is: greets PAGE | TEXT, PAGE 0-4");
            disk.greets[f[0][0] - '0'].push_back(f[1]);
        } else if (kind == "art") {
            if (!read_art(r, rest, disk)) return false;
        } else if (kind == "licence") {
            std::vector<std::string> f = fields(rest, 4); // SOURCE keeps any further '|'
            // Only FROM and FILE must hold something; ORIGIN and SOURCE may be empty, but their
            // bars must be there.
            if (f.size() != 4 || f[0].empty() || f[1].empty())
                return r.fail("a licence line is: licence FROM | FILE | ORIGIN | SOURCE (found " +
                              std::to_string(f.size()) + " fields)");
            for (const DiskLicence &l : disk.licences)
                if (l.from == f[0])
                    return r.fail("a second licence line for " + f[0] + " (the first is on line " +
                                  std::to_string(l.line) + ")");
            disk.licences.push_back({f[0], f[1], f[2], f[3], r.line});
        } else if (kind == "dither") {
            if (dither_line)
                return r.fail("a second dither line (the first is on line " +
                              std::to_string(dither_line) + ")");
            if (rest != "on" && rest != "off") return r.fail("a dither line is: dither off|on");
            disk.dither = rest == "on", dither_line = r.line;
        } else {
            return r.fail("'" + kind +
                          "' is none of title, song, hidden, credit, greets, art, licence, dither");
        }
    }

    // The comma operator sets the error and then yields false. This mistake belongs to no line, so
    // the message goes around Reader::fail and carries the name alone.
    if (!title_line) return error = name + ": no title line", false;
    if (disk.songs.size() != DISK_SONGS || disk.hidden.size() != DISK_HIDDEN)
        return error = name + ": a disk has " + std::to_string(DISK_SONGS) + " song rows and " +
                       std::to_string(DISK_HIDDEN) + " hidden rows; this one has " +
                       std::to_string(disk.songs.size()) + " and " +
                       std::to_string(disk.hidden.size()),
               false;
    std::map<std::string, bool> named;
    for (std::vector<DiskTrack> *rows : {&disk.songs, &disk.hidden})
        for (DiskTrack &t : *rows) {
            auto c = credits.find(t.picture);
            // Notes which pictures the rows show, for the search for unused credits below. Two
            // rows may share a picture, and both then get the same credit.
            named[t.picture] = true;
            r.line = t.line;
            if (c == credits.end()) return r.fail("no credit line for " + t.picture);
            const std::vector<std::string> &f = c->second.second;
            t.title = f[1], t.composer = f[2], t.format = f[3], t.licence = f[4];
            t.package = f[5];
        }
    // The reverse check: a credit left over usually means a misspelt picture name, which would
    // otherwise go unnoticed.
    for (const auto &[picture, c] : credits)
        if (!named.count(picture)) {
            r.line = c.first;
            return r.fail("a credit for " + picture + ", which no song or hidden row shows");
        }
    for (const DiskLicence &l : disk.licences) {
        // Compares with `package`, which the loop over the rows filled from the credits, so this
        // check has to follow it.
        bool credited = false;
        for (const std::vector<DiskTrack> *rows : {&disk.songs, &disk.hidden})
            for (const DiskTrack &t : *rows) credited |= t.package == l.from;
        r.line = l.line;
        if (!credited) return r.fail("a licence for " + l.from + ", which no credit's FROM names");
    }
    std::vector<std::string> pictures = disk_pictures(disk);
    for (const DiskArt &a : disk.art)
        if (std::find(pictures.begin(), pictures.end(), a.picture) == pictures.end()) {
            r.line = a.line;
            return r.fail("art for " + a.picture +
                          ", which the disk does not have (its pictures: numbers.gif, "
                          "tlorin.gif, clock.gif, greets0.gif-greets4.gif and the song and "
                          "hidden rows' pictures)");
        }
    // The song table travels in the archive under its own name; no file of the disk may take it.
    for (const std::vector<DiskTrack> *rows : {&disk.songs, &disk.hidden})
        for (const DiskTrack &t : *rows)
            for (const std::string *n : {&t.module, &t.picture})
                if (folded(*n) == TABLE_ENTRY) {
                    r.line = t.line;
                    return r.fail("'" + *n + "' is the name of the disk's song table in the " +
                                  "archive; name the file otherwise");
                }
    return case_clash(r, disk);
}

bool disk_read(const std::string &path, DiskText &disk, std::string &error) {
    // Binary mode passes the bytes on unchanged; disk_parse deals with CRLF and the byte-order
    // mark itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = "cannot read " + path + ": " + std::strerror(errno), false;
    std::stringstream text;
    text << in.rdbuf();
    // An empty file is not a read error: it passes here, and disk_parse then reports that there is
    // no title line.
    if (in.bad()) return error = "cannot read " + path + ": " + std::strerror(errno), false;
    return disk_parse(text.str(), path, disk, error);
}

std::vector<std::string> disk_pictures(const DiskText &disk) {
    // These names must stay in front of the rows' pictures, as case_clash counts them off from the
    // start. A picture that several rows show appears here several times.
    std::vector<std::string> out = {"numbers.gif", "tlorin.gif", "clock.gif"};
    for (int i = 0; i < DISK_PAGES; i++) out.push_back("greets" + std::to_string(i) + ".gif");
    for (const std::vector<DiskTrack> *rows : {&disk.songs, &disk.hidden})
        for (const DiskTrack &t : *rows) out.push_back(t.picture);
    return out;
}

std::string disk_path(const std::string &description, const std::string &path) {
    // With the description "content/disk.txt", "art/x.png" becomes "content/art/x.png" and
    // "/tmp/x.png" stays as it is. A description without a slash lies in the current folder, so
    // the path needs no prefix.
    if (path.empty() || path[0] == '/') return path;
    size_t slash = description.find_last_of('/');
    return slash == std::string::npos ? path : description.substr(0, slash + 1) + path;
}

std::string disk_pictures_folder(const std::string &description) {
    return disk_path(description, "pictures");
}

std::vector<DiskPictureSource> disk_picture_sources(const DiskText &disk,
                                                    const std::string &description,
                                                    const std::string &pictures) {
    std::vector<DiskPictureSource> out;
    for (const std::string &name : disk_pictures(disk)) {
        // Starts as a GIF from the pictures folder; a matching art line then replaces both the
        // path and the convert flag. disk_parse allows one art line per picture, so the order of
        // the art lines does not matter.
        DiskPictureSource p{name, pictures + "/" + name, false};
        for (const DiskArt &a : disk.art)
            if (a.picture == name)
                p.path = disk_path(description, a.source), p.convert = ends_with(a.source, ".png");
        out.push_back(p);
    }
    return out;
}
