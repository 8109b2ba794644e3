// The disk's description as its one reader takes it: the shipped disk in full, the forms a disk
// maker may write (comments, indentation, tabs, CRLF, '#' and quotes in the title, UTF-8), and a
// table of mistakes, each refused with a message naming its line.
#include "tools/disktext/disk_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A small valid disk, one statement per line: title (line 1), 13 songs (2-14), 2 hidden tracks
// (15-16), 15 credits (17-31), a greetings line (32).
std::string small_disk() {
    std::string t = "title   Test Disk\n";
    for (int k = 0; k < 13; k++)
        t += "song    m" + std::to_string(k) + ".mod  s" + std::to_string(k) + ".gif  /src/m" +
             std::to_string(k) + ".mod\n";
    t += "hidden  h1.mo3 p1.gif /src/h1.mod\nhidden  h2.mo3 p2.gif /src/h2.mod\n";
    // The last field of every credit is pkg, the one name that a licence line added to this disk
    // may refer to.
    for (int k = 0; k < 13; k++)
        t += "credit  s" + std::to_string(k) + ".gif | Song | Composer | MOD | GPL | pkg\n";
    t += "credit  p1.gif | H1 | C | MO3 | GPL | pkg\ncredit  p2.gif | H2 | C | MO3 | GPL | pkg\n";
    return t + "greets  0 | = Page\n";
}

// Changes the first match only, so from has to be long enough to hit the intended row: "s4.gif"
// alone would find the song row, not the credit. A from that is not in the text fails the test, as
// the case would otherwise run on an unchanged disk.
std::string replace(std::string text, const std::string &from, const std::string &to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The search goes on behind the inserted text. When "\n" becomes "\r\n" the new text holds a "\n"
// itself, and searching from the same place would find it again without end. In "a\nb\n" the first
// match is at 1, the search resumes at 3, and the next match is at 4. from must not be empty,
// since an empty string is found everywhere.
std::string every(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

TEST(DiskRead, TheShippedDiskHasEveryCredit) {
    DiskText disk;
    std::string error;
    ASSERT_TRUE(disk_read(KORVATH_DISK_TXT, disk, error)) << error;
    EXPECT_EQ(disk.title, "Tlorin Lights");
    // Both counts are asserted because the rows are indexed right below.
    ASSERT_EQ(disk.songs.size(), 13u);
    ASSERT_EQ(disk.hidden.size(), 2u);
    EXPECT_EQ(disk.songs[0].module, "heroes01.xm");
    EXPECT_EQ(disk.songs[1].package, "tecnoballz-data");
    // Pointers let one loop walk both lists without copying them.
    for (const auto *rows : {&disk.songs, &disk.hidden})
        for (const DiskTrack &t : *rows) {
            EXPECT_FALSE(t.title.empty()) << t.picture;
            EXPECT_FALSE(t.composer.empty()) << t.picture;
            EXPECT_FALSE(t.licence.empty()) << t.picture;
        }
    for (const auto &page : disk.greets) EXPECT_FALSE(page.empty());
    std::vector<std::string> pictures = disk_pictures(disk);
    // Eight pictures of the program's own come first, then the 13 songs' and the 2 hidden tracks'.
    // Index 8 is therefore the first song's picture and the last element the second hidden
    // track's.
    ASSERT_EQ(pictures.size(), 8u + 15u);
    EXPECT_EQ(pictures[8], "song00.gif");
    EXPECT_EQ(pictures.back(), "hidden2.gif");
}

TEST(DiskRead, WhatADiskMakerMayWrite) {
    const std::string base = small_disk();
    // Each case changes one thing in the valid disk and names the title and first module expected
    // from it. The titles show that blanks at the end are dropped while a tab, '#', quotes or a
    // backslash inside is kept. In the last case two songs name the same module in the same
    // spelling, which is allowed; only spellings that differ in letter case clash.
    const struct {
        const char *what;
        std::string text, title, first_module;
    } cases[] = {
        {"as written", base, "Test Disk", "m0.mod"},
        {"'#' and quotes in the title",
         replace(base, "title   Test Disk", "title Disk #2 \"Tlorin's\" \\ Lights  "),
         "Disk #2 \"Tlorin's\" \\ Lights", "m0.mod"},
        {"a UTF-8 title", replace(base, "Test Disk", "Tl\xC3\xB6rin \xE2\x99\xAA Lights"),
         "Tl\xC3\xB6rin \xE2\x99\xAA Lights", "m0.mod"},
        {"indented rows and tabs",
         replace(base, "song    m0.mod  s0.gif  /src/m0.mod",
                 "\t  song\tm0.mod \t s0.gif\t/src/m0.mod\t"),
         "Test Disk", "m0.mod"},
        {"a tab inside the title", replace(base, "Test Disk", "Test\tDisk"), "Test\tDisk",
         "m0.mod"},
        {"CRLF line ends", every(base, "\n", "\r\n"), "Test Disk", "m0.mod"},
        {"no newline at the end", base.substr(0, base.size() - 1), "Test Disk", "m0.mod"},
        {"a byte-order mark", "\xEF\xBB\xBF" + base, "Test Disk", "m0.mod"},
        {"comments, indented comments and blank lines",
         "# a disk\n\n   # indented\n\t\n" + base + "#\n", "Test Disk", "m0.mod"},
        {"'|' inside a greetings line", replace(base, "= Page", "a | b"), "Test Disk", "m0.mod"},
        {"marks in the names, and a module played twice",
         replace(replace(base, "m0.mod  s0.gif", "m#0%41&.mod  s0.gif"), "m1.mod  s1",
                 "m#0%41&.mod  s1"),
         "Test Disk", "m#0%41&.mod"},
    };
    for (const auto &c : cases) {
        DiskText disk;
        std::string error;
        // Stops the whole test at the first refused case, since the rows checked below may not be
        // there after a failed parse.
        ASSERT_TRUE(disk_parse(c.text, "disk.txt", disk, error)) << c.what << ": " << error;
        EXPECT_EQ(disk.title, c.title) << c.what;
        ASSERT_EQ(disk.songs.size(), 13u) << c.what;
        EXPECT_EQ(disk.songs[0].module, c.first_module) << c.what;
        // No case alters the first song's picture or source, so both are compared with fixed text.
        // For the tab case this shows that blanks of either kind separate fields and that the tab
        // at the end of the row is not part of the source.
        EXPECT_EQ(disk.songs[0].picture, "s0.gif") << c.what;
        EXPECT_EQ(disk.songs[0].source, "/src/m0.mod") << c.what;
        // From the last hidden track's credit, far down the text, so line ends and comments must
        // have been handled to the end. With CRLF input no carriage return may stay behind.
        EXPECT_EQ(disk.hidden[1].composer, "C") << c.what;
        // One greets statement gives one line on page 0, also where its text is "a | b": only the
        // first '|' separates.
        EXPECT_EQ(disk.greets[0].size(), 1u) << c.what;
    }
}

TEST(DiskRead, MistakesAreRefusedNamingTheLine) {
    const std::string base = small_disk();
    // One character more than the 255 a title may have.
    const std::string long_title(256, 'x');
    const struct {
        std::string text, message;
    } cases[] = {
        {replace(base, "title   Test Disk\n", ""), "disk.txt: no title line"},
        {replace(base, "title   Test Disk", "title"), "disk.txt:1: the title is empty"},
        {replace(base, "Test Disk", long_title), "disk.txt:1: the title is longer than 255"},
        {base + "title Again\n", "disk.txt:33: a second title (the first is on line 1)"},
        {replace(base, "song    m12.mod", "# song"),
         "disk.txt: a disk has 13 song rows and 2 hidden rows; this one has 12 and 2"},
        {replace(base, "hidden  h2.mo3", "#"),
         "disk.txt: a disk has 13 song rows and 2 hidden rows; this one has 13 and 1"},
        {replace(base, "greets", "song x.mod s0.gif /src/x.mod\ngreets"),
         "disk.txt:32: one song row too many: a disk has 13"},
        {replace(base, "greets", "hidden x.mo3 p1.gif /src/x.mod\ngreets"),
         "disk.txt:32: one hidden row too many: a disk has 2"},
        {replace(base, "s4.gif  /src/m4.mod", "s4.gif"), "disk.txt:6: a song row is: song MODULE "
                                                         "PICTURE SOURCE (found 2 fields)"},
        {replace(base, "m4.mod  s4.gif", "verylongname.mod  s4.gif"),
         "disk.txt:6: 'verylongname.mod' is not a file name"},
        {replace(base, "m4.mod  s4.gif", "../m4.mod  s4.gif"),
         "disk.txt:6: '../m4.mod' is not a file name: 1-12 letters, digits and "
         ".!#$%&'()-@^_`{}~ (8.3), not . or .."},
        {replace(base, "m4.mod  s4.gif", "m4.mod  \"s4\".gif"), "disk.txt:6: '\"s4\".gif' is not"},
        // Names the archive takes for one file: songs' modules, a song's and a hidden track's,
        // two pictures, a picture and one of the program's own.
        {replace(base, "m4.mod  s4.gif", "M0.mod  s4.gif"),
         "disk.txt:6: 'M0.mod' and 'm0.mod' (line 2) differ only in letter case"},
        {replace(base, "hidden  h2.mo3", "hidden  M5.MOD"),
         "disk.txt:16: 'M5.MOD' and 'm5.mod' (line 7) differ only in letter case"},
        {replace(replace(base, "m4.mod  s4.gif", "m4.mod  S0.GIF"), "credit  s4.gif",
                 "credit  S0.GIF"),
         "disk.txt:6: 'S0.GIF' and 's0.gif' (line 2) differ only in letter case"},
        {replace(replace(base, "h1.mo3 p1.gif", "h1.mo3 Clock.gif"), "credit  p1.gif",
                 "credit  Clock.gif"),
         "disk.txt:15: 'Clock.gif' and 'clock.gif' (the program's own) differ only in letter "
         "case"},
        {replace(base, "| Composer | MOD | GPL | pkg\ncredit  s5.gif",
                 "| Composer | MOD | GPL\n"
                 "credit  s5.gif"),
         "disk.txt:21: a credit is: credit PICTURE | TITLE"},
        {replace(base, "credit  s7.gif", "credit  other.gif"),
         "disk.txt:9: no credit line for s7.gif"},
        {base + "credit  other.gif | a | b | c | d | e\n",
         "disk.txt:33: a credit for other.gif, which no song or hidden row shows"},
        {base + "credit  s3.gif | a | b | c | d | e\n",
         "disk.txt:33: a second credit for s3.gif (the first is on line 20)"},
        {replace(base, "greets  0 |", "greets  5 |"), "disk.txt:32: a greetings line is"},
        {replace(base, "greets  0 |", "greets  0"), "disk.txt:32: a greetings line is"},
        {replace(base, "title   Test", "name    Test"),
         "disk.txt:1: 'name' is none of title, song, hidden, credit, greets, art, licence, "
         "dither"},
        {replace(base, "Test Disk", "Test \xC3 Disk"), "disk.txt:1: the line holds bytes that are "
                                                       "not UTF-8"},
        {replace(base, "Test Disk", "Test \xC0\xAF Disk"), "not UTF-8"},
        {replace(base, "Test Disk", "Test \xED\xA0\x80 Disk"), "not UTF-8"},
        {replace(base, "Composer | MOD", "Comp\x01oser | MOD"), "disk.txt:17: the line holds a "
                                                                "control character"},
        {replace(base, "Test Disk", "Test\rDisk"), "disk.txt:1: the line holds a control"},
        {base + "art s3.gif\n", "disk.txt:33: an art line is: art PICTURE SOURCE"},
        {base + "art s3.gif art/s3.jpg\n", "disk.txt:33: the art for s3.gif is 'art/s3.jpg': a "
                                           ".png file (converted) or a .gif file"},
        {base + "art other.gif a.png\n", "disk.txt:33: art for other.gif, which the disk does "
                                         "not have"},
        {base + "art s3.gif a.png\nart s3.gif b.gif\n",
         "disk.txt:34: a second art line for s3.gif (the first is on line 33)"},
        {base + "licence pkg | a.txt | origin\n", "disk.txt:33: a licence line is: licence FROM "
                                                  "| FILE | ORIGIN | SOURCE (found 3 fields)"},
        {base + "licence | a.txt | o | s\n", "disk.txt:33: a licence line is"},
        {base + "licence other | a.txt | o | s\n",
         "disk.txt:33: a licence for other, which no credit's FROM names"},
        {base + "licence pkg | a.txt | o | s\nlicence pkg | b.txt | o | s\n",
         "disk.txt:34: a second licence line for pkg (the first is on line 33)"},
        {base + "dither maybe\n", "disk.txt:33: a dither line is: dither off|on"},
        {base + "dither off\ndither on\n", "disk.txt:34: a second dither line (the first is "
                                           "on line 33)"},
    };
    // A fresh DiskText and error for each case, so nothing left by one can satisfy the next.
    for (const auto &c : cases) {
        DiskText disk;
        std::string error;
        // EXPECT and not ASSERT, so a case that is wrongly accepted does not hide the ones after
        // it.
        EXPECT_FALSE(disk_parse(c.text, "disk.txt", disk, error)) << c.message;
        // A search and not a comparison, because the message may continue or, as with the bare
        // "not UTF-8", begin with the line number.
        EXPECT_NE(error.find(c.message), std::string::npos)
            << "wanted: " << c.message << "\n   got: " << error;
    }
}

// A song's or hidden track's SOURCE is the rest of the line, as an art line's: it may hold
// blanks (and a '#', which is text there as anywhere after a keyword).
TEST(DiskRead, ASourceIsTheRestOfTheLine) {
    // Blanks before and after the source are dropped and those inside it are kept as written, two
    // in a row or a tab included.
    const struct {
        const char *written, *source;
    } cases[] = {
        {"My Music/m4.mod", "My Music/m4.mod"},
        {"My\tMusic/m4.mod", "My\tMusic/m4.mod"},
        {"  /abs/two  blanks.mod \t", "/abs/two  blanks.mod"},
        {"/src/m4.mod # the fourth", "/src/m4.mod # the fourth"},
    };
    for (const auto &c : cases) {
        for (const char *kind : {"song", "hidden"}) {
            std::string text = std::string(kind) == "song"
                                   ? replace(small_disk(), "s4.gif  /src/m4.mod",
                                             std::string("s4.gif ") + c.written)
                                   : replace(small_disk(), "p2.gif /src/h2.mod",
                                             std::string("p2.gif ") + c.written);
            DiskText disk;
            std::string error;
            ASSERT_TRUE(disk_parse(text, "disk.txt", disk, error)) << c.written << ": " << error;
            const DiskTrack &t = std::string(kind) == "song" ? disk.songs[4] : disk.hidden[1];
            EXPECT_EQ(t.source, c.source) << kind;
            // The picture must still be a field of its own, even when blanks in the source would
            // make more than three fields.
            EXPECT_EQ(t.picture, std::string(kind) == "song" ? "s4.gif" : "p2.gif") << kind;
        }
    }
}

TEST(DiskRead, ArtLinesNameEachPicturesSource) {
    std::string text = small_disk() + "art  tlorin.gif  art/back ground.PNG\n"
                                      "art  s12.gif      /abs/s12.gif\n"
                                      "dither off\n";
    DiskText disk;
    std::string error;
    // The first name is not only for messages here: the folder "my" in it is what the art path is
    // resolved against below.
    ASSERT_TRUE(disk_parse(text, "my/disk.txt", disk, error)) << error;
    EXPECT_FALSE(disk.dither);
    // A picture with an art line takes its path from there, and the others get the given folder
    // plus their own name.
    std::vector<DiskPictureSource> p = disk_picture_sources(disk, "my/disk.txt", "pics");
    ASSERT_EQ(p.size(), 8u + 15u);
    // numbers.gif has no art line, so it shows the default: the file in "pics", taken as it is.
    EXPECT_EQ(p[0].picture, "numbers.gif");
    EXPECT_EQ(p[0].path, "pics/numbers.gif");
    EXPECT_FALSE(p[0].convert);
    EXPECT_EQ(p[1].path, "my/art/back ground.PNG"); // relative to the description, blanks kept
    // The ending is compared without regard to case: ".PNG" is converted like ".png".
    EXPECT_TRUE(p[1].convert);
    // Song k stands at 8 + k behind the program's own pictures, so song 12 is at 20.
    EXPECT_EQ(p[20].picture, "s12.gif");
    // An absolute path is kept and gets no folder in front.
    EXPECT_EQ(p[20].path, "/abs/s12.gif");
    EXPECT_FALSE(p[20].convert);
    // The folder lies beside the description; a description without a folder in its name gives a
    // relative "pictures".
    EXPECT_EQ(disk_pictures_folder("my/disk.txt"), "my/pictures");
    EXPECT_EQ(disk_pictures_folder("disk.txt"), "pictures");
    // Parses into the same disk on purpose of the two checks below: dither was off and art had two
    // lines, so both must be reset by the second parse.
    ASSERT_TRUE(disk_parse(small_disk(), "disk.txt", disk, error)) << error;
    EXPECT_TRUE(disk.dither); // on unless said
    EXPECT_TRUE(disk.art.empty());
}

TEST(DiskRead, LicenceLinesNameEachFromsText) {
    // Three '|' separate the four fields, and the fourth '|' belongs to the last one. The first
    // field has to be pkg, because a licence for a name that no credit uses is refused.
    std::string text = small_disk() + "licence  pkg | licences/pkg copyright.txt | my own | the "
                                      "modules | themselves\n";
    DiskText disk;
    std::string error;
    ASSERT_TRUE(disk_parse(text, "disk.txt", disk, error)) << error;
    // Guards the indexing of licences[0] below.
    ASSERT_EQ(disk.licences.size(), 1u);
    EXPECT_EQ(disk.licences[0].from, "pkg");
    // Blanks around the separators are dropped, the one inside the file name stays.
    EXPECT_EQ(disk.licences[0].file, "licences/pkg copyright.txt");
    EXPECT_EQ(disk.licences[0].origin, "my own");
    EXPECT_EQ(disk.licences[0].source, "the modules | themselves"); // the last field keeps '|'
    // The row remembers its line, the first after the 32 of small_disk; the message about a second
    // licence line for the same name quotes such a number.
    EXPECT_EQ(disk.licences[0].line, 33);
}

TEST(DiskRead, AFileThatCannotBeReadIsAnError) {
    DiskText disk;
    std::string error;
    EXPECT_FALSE(disk_read("/nonexistent/disk.txt", disk, error));
    // The whole message is compared, and its last part is the system's own text for a missing
    // file. It names the path and no line, because nothing was parsed.
    EXPECT_EQ(error, "cannot read /nonexistent/disk.txt: No such file or directory");
}

} // namespace
