// The player's state record, the frame-loop angles and the loaded assets.
#include "player/player.h"

PlayerState player;
float base_angle;
float dial_angle;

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
