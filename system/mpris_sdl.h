// MPRIS on the session bus (libdbus-1): the disk as a media player the desktop's controls show
// and drive. Used by nowplaying_sdl.cpp only, all on its one thread.
#pragma once

#include <cstdint>
#include <string>

// What the bus shows of the song now playing.
struct MprisTrack {
    int32_t track = 0; // 1-15, 0 before the first song
    std::string title, composer, album;
    double seconds = 0;  // 0: no length given
    std::string art_url; // file://..., "" when no picture was written
    bool paused = false;
    uint32_t played_ms = 0; // played when told, and the clock then (SDL ticks)
    uint32_t told_at = 0;
};

// Opens a connection to the session bus without waiting for it: its socket (mpris_fd) can then be
// shut down by another thread to end a wait on a bus that does not answer. False, with `why` set,
// without a bus.
bool mpris_connect(std::string &why);
// On the connection: joins the bus and serves the player, IDENTITY its name, at its object path.
// Waits for the bus's answer. False, with `why` set, without one; mpris_close then closes the
// connection.
bool mpris_join(const std::string &identity, std::string &why);
// Then, once the player shows what plays (mpris_update), takes the name the desktop looks for:
// org.mpris.MediaPlayer2.korvath, or .instance<pid> when that is taken. False, with `why` set,
// without a name.
bool mpris_take_name(std::string &name, std::string &why);
// The connection's socket, to wait on; -1 without one.
int mpris_fd();
// Reads and answers what came in, without waiting.
void mpris_serve();
// The song or the pause changed: the properties and their PropertiesChanged signal.
void mpris_update(const MprisTrack &track);
void mpris_close();
