// The program's entry on the web, run by the page after its click to start; s_pump runs the
// frame loop on the page's thread.
#include "player/player.h"

int main(int argc, char **argv) {
    return player_main(argc, argv);
}
