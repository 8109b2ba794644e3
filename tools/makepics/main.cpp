// makepics: draws every picture the disk names and writes them as GIF files.
//
//   makepics DISK.TXT FONT_DIR OUT_DIR [--preview FILE.ppm ROW ANGLE]
//
// The output depends only on the description, the fonts and this program: running it again gives
// the same bytes, which the tests check against the committed pictures.
#include "tools/makepics/makepics.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <cstring>

int main(int argc, char **argv) {
    if (argc != 4 && !(argc == 8 && !std::strcmp(argv[4], "--preview"))) {
        fail("usage: makepics DISK.TXT FONT_DIR OUT_DIR [--preview FILE.ppm ROW ANGLE]");
    }
    DiskText disk;
    std::string error;
    if (!disk_read(argv[1], disk, error)) fail(error);
    text_init(argv[2]);
    std::error_code ec;
    std::filesystem::create_directories(argv[3], ec);
    std::string out = std::string(argv[3]) + "/";

    Canvas bg = draw_background(disk);
    Palette bg_pal = palette_for({&bg}, false);
    Picture bg_pic = quantize("tlorin.gif", bg, bg_pal, false);

    Canvas dial = draw_dial();
    Palette dial_pal = palette_for({&dial}, true);
    Picture dial_pic = quantize("clock.gif", dial, dial_pal, true);

    // The panel pictures and the font go through one colour table, so they get one palette.
    std::vector<Canvas> panels;
    std::vector<std::string> names;
    for (int i = 0; i < 13; i++)
        panels.push_back(draw_song(disk, i)), names.push_back(disk.songs[size_t(i)].picture);
    for (int i = 0; i < 2; i++)
        panels.push_back(draw_hidden(disk, i)), names.push_back(disk.hidden[size_t(i)].picture);
    for (int i = 0; i < 5; i++)
        panels.push_back(draw_greets(disk, i)),
            names.push_back("greets" + std::to_string(i) + ".gif");
    panels.push_back(draw_numbers());
    names.push_back("numbers.gif");
    std::vector<const Canvas *> all;
    for (const Canvas &c : panels) all.push_back(&c);
    Palette panel_pal = palette_for(all, false);

    write_file(out + "tlorin.gif", gif_encode(bg_pic, bg_pal));
    write_file(out + "clock.gif", gif_encode(dial_pic, dial_pal));
    std::vector<Picture> panel_pics;
    for (size_t i = 0; i < panels.size(); i++) {
        panel_pics.push_back(quantize(names[i], panels[i], panel_pal, false));
        write_file(out + names[i], gif_encode(panel_pics.back(), panel_pal));
    }
    if (argc == 8) {
        int row = std::atoi(argv[6]);
        if (row < 0 || row >= int(panel_pics.size()) - 1) fail("--preview: no such panel picture");
        write_file(argv[5],
                   preview_frame(bg_pic, bg_pal, dial_pic, dial_pal, panel_pics[size_t(row)],
                                 panel_pics.back(), panel_pal, std::atof(argv[7])));
    }
    text_done();
    return 0;
}
