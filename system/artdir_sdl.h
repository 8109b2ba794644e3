// The folder the MPRIS art goes into (nowplaying_sdl.cpp): one per running disk, unique even
// for two processes with the same number in one runtime folder (containers), and recognisable as
// left behind once its process has gone, however it ended.
#pragma once

#include <string>

// A folder of this process's own under BASE: BASE/korvath-XXXXXX, made for this user only,
// holding the file "lock" this process keeps locked (flock) until s_art_dir_remove. False when
// it cannot be made.
bool s_art_dir_make(const std::string &base, std::string &dir, int &lock_fd);
// Removes the files in DIR, the folder itself, and lets its lock go.
void s_art_dir_remove(const std::string &dir, int &lock_fd);
// Removes the art folders under BASE that no running process holds: a korvath-* folder of this
// user whose lock file can be locked, or one named korvath-PID (as earlier versions made them)
// whose process no longer runs. A folder without its lock file yet is being made: left.
void s_art_dir_clear_stale(const std::string &base);
