// The player's state record and its start, the frame-loop angles and the loaded assets.
#include "player/player.h"

PlayerState player;
float base_angle;
float dial_angle;

void player_start_state() {
    player.current = 0;
    player.hidden = 0;
    player.greets_on = 0;
    player.greets_page = 0;
    player.paused = 0;
    base_angle = 0;
    dial_angle = 0;
}

uint8_t *hidden_data[2];
const char *hidden_name[2];
int32_t hidden_size[2];
uint8_t *hidden_pic[2];
uint8_t *font_pic;
uint8_t *bg_pic;
uint8_t *dial_pic;
uint8_t *greets_pic[5];
uint16_t *bg_colors;
uint16_t *dial_colors;
uint16_t *song_colors;
