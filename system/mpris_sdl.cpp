// MPRIS 2 over libdbus-1: /org/mpris/MediaPlayer2 with the root and Player interfaces, their
// properties (Get, GetAll, PropertiesChanged; Set is refused: nothing here is writable) and
// introspection. Commands go into the input state as the media keys' codes, so the frame loop
// acts on them as on a key press: Next, Previous, Pause, Play, PlayPause, Stop (a pause: the disk
// has no stopped state), Quit (Escape). One private connection, used by one thread only. libdbus
// is loaded at run time (dbus_sdl.cpp): without it there is no MPRIS, and the disk plays on.
#include "system/mpris_sdl.h"
#include "system/dbus_sdl.h"
#include "system/system.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace s_dbus;

namespace {

// Answers desktop media controls on the session bus and tells them what is playing. The calls
// build on each other: mpris_connect opens the socket, mpris_join says Hello and registers the
// object, mpris_take_name claims the name that clients look for. From then on mpris_serve reads
// waiting calls and libdbus passes them to handle, which answers from the property table or turns
// a command into a key code. mpris_update stores the new track and announces it. The functions
// share the connection and the current track without a lock.
constexpr const char *PATH = "/org/mpris/MediaPlayer2";
constexpr const char *ROOT = "org.mpris.MediaPlayer2";
constexpr const char *PLAYER = "org.mpris.MediaPlayer2.Player";
constexpr const char *PROPERTIES = "org.freedesktop.DBus.Properties";
constexpr const char *INTROSPECTABLE = "org.freedesktop.DBus.Introspectable";
// How long a call to the bus waits for its answer (libdbus's own default is 25 s).
constexpr int CALL_TIMEOUT_MS = 5000;

// Null while there is no connection; join, take_name, fd, serve, update and close test it first,
// so they do nothing harmful when connecting failed.
DBusConnection *bus = nullptr;
// Set by mpris_join before the object is registered, so the first query already sees it.
std::string identity;
bool desktop_entry = false; // korvath.desktop is installed
// The state the property functions read when a client asks. mpris_update replaces it whole, on the
// thread that also serves the calls.
MprisTrack now;

// Strings reach libdbus only as valid UTF-8: it ends the process on anything else.
const char *utf8(const std::string &s) {
    // Invalid text goes out as an empty string instead. The pointer belongs to s, so s has to
    // outlive the append that uses it.
    return dbus_validate_utf8(s.c_str(), nullptr) ? s.c_str() : "";
}

// The desktop entry the release installs, looked for where desktops look.
bool find_desktop_entry() {
    // A colon-separated search list, the user's folder first. With XDG_DATA_HOME unset,
    // HOME=/home/u and no XDG_DATA_DIRS it becomes
    // "/home/u/.local/share:/usr/local/share:/usr/share".
    std::string dirs;
    const char *home = std::getenv("XDG_DATA_HOME"), *user = std::getenv("HOME");
    if (home && *home)
        dirs = home;
    else if (user && *user)
        dirs = std::string(user) + "/.local/share";
    const char *system = std::getenv("XDG_DATA_DIRS");
    // With no user folder known the list starts with the colon; the empty first item is skipped
    // below.
    dirs += std::string(":") + (system && *system ? system : "/usr/local/share:/usr/share");
    // The bound is <= so that a last item, even an empty one, is handled like the others; after
    // it, at is size + 1 and the loop ends.
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string file = dirs.substr(at, end - at) + "/applications/korvath.desktop";
        struct stat st;
        // An empty item would turn into the absolute path /applications/korvath.desktop, hence the
        // end > at test.
        if (end > at && stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
        at = end + 1;
    }
    return false;
}

// Variants.
void basic(DBusMessageIter *to, const char *signature, int type, const void *value) {
    // The signature has to describe the same type as the type code. value is the address of the
    // value, so for a string it is the address of the char pointer. The variant must be closed
    // before anything more is appended to the outer iterator.
    DBusMessageIter v;
    dbus_message_iter_open_container(to, DBUS_TYPE_VARIANT, signature, &v);
    dbus_message_iter_append_basic(&v, type, value);
    dbus_message_iter_close_container(to, &v);
}
void v_string(DBusMessageIter *to, const char *s) {
    basic(to, "s", DBUS_TYPE_STRING, &s);
}
void v_bool(DBusMessageIter *to, bool b) {
    // dbus_bool_t is four bytes wide and libdbus reads that many, so the address of a C++ bool
    // would not do.
    dbus_bool_t value = b;
    basic(to, "b", DBUS_TYPE_BOOLEAN, &value);
}
void v_double(DBusMessageIter *to, double d) {
    basic(to, "d", DBUS_TYPE_DOUBLE, &d);
}
void v_int64(DBusMessageIter *to, int64_t n) {
    dbus_int64_t value = n;
    basic(to, "x", DBUS_TYPE_INT64, &value);
}
void v_strings(DBusMessageIter *to, const char *const *list, int count) {
    // Two nested containers, the array inside the variant, closed from the inside out. A count of
    // 0 gives an empty array and leaves list unread.
    DBusMessageIter v, a;
    dbus_message_iter_open_container(to, DBUS_TYPE_VARIANT, "as", &v);
    dbus_message_iter_open_container(&v, DBUS_TYPE_ARRAY, "s", &a);
    for (int i = 0; i < count; i++) dbus_message_iter_append_basic(&a, DBUS_TYPE_STRING, &list[i]);
    dbus_message_iter_close_container(&v, &a);
    dbus_message_iter_close_container(to, &v);
}

// One {sv} entry of a dictionary: the key, then `put` appends the variant.
template <typename Put> void entry(DBusMessageIter *dict, const char *key, Put put) {
    // A dictionary entry takes no signature of its own, hence the nullptr. put must append exactly
    // one variant, the second half of the {sv} pair.
    DBusMessageIter e;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
    dbus_message_iter_append_basic(&e, DBUS_TYPE_STRING, &key);
    put(&e);
    dbus_message_iter_close_container(dict, &e);
}

void v_metadata(DBusMessageIter *to) {
    // Three levels: the variant, the dictionary in it, and the entries. Both containers are closed
    // at the end whether or not a track is known.
    DBusMessageIter v, d;
    dbus_message_iter_open_container(to, DBUS_TYPE_VARIANT, "a{sv}", &v);
    dbus_message_iter_open_container(&v, DBUS_TYPE_ARRAY, "{sv}", &d);
    // Without a track the dictionary stays empty but is still sent, so the property keeps its
    // type.
    if (now.track > 0) {
        // The id is an object path and not a plain string: track 7 becomes /org/korvath/track/7.
        // id has to live until the entry is appended, since path points into it.
        std::string id = "/org/korvath/track/" + std::to_string(now.track);
        const char *path = id.c_str();
        entry(&d, "mpris:trackid",
              [&](DBusMessageIter *e) { basic(e, "o", DBUS_TYPE_OBJECT_PATH, &path); });
        entry(&d, "xesam:title", [](DBusMessageIter *e) { v_string(e, utf8(now.title)); });
        // xesam:artist is a list of strings, so the one name goes out as an array of length 1.
        const char *artist = utf8(now.composer);
        entry(&d, "xesam:artist", [&](DBusMessageIter *e) { v_strings(e, &artist, 1); });
        entry(&d, "xesam:album", [](DBusMessageIter *e) { v_string(e, utf8(now.album)); });
        entry(&d, "xesam:trackNumber", [](DBusMessageIter *e) {
            dbus_int32_t n = now.track;
            basic(e, "i", DBUS_TYPE_INT32, &n);
        });
        // MPRIS counts in microseconds; adding 0.5 rounds to the nearest one: 187.25 s becomes
        // 187250000. An unknown length is left out rather than sent as 0.
        if (now.seconds > 0)
            entry(&d, "mpris:length",
                  [](DBusMessageIter *e) { v_int64(e, int64_t(now.seconds * 1e6 + 0.5)); });
        if (!now.art_url.empty())
            entry(&d, "mpris:artUrl", [](DBusMessageIter *e) { v_string(e, utf8(now.art_url)); });
    }
    dbus_message_iter_close_container(&v, &d);
    dbus_message_iter_close_container(to, &v);
}

int64_t position_us() {
    // The position last told plus the time since then, so no update is needed as the song
    // advances. Told 12000 ms at tick 5000 and asked at tick 5750, it gives 12750 ms, or 12750000
    // µs. The unsigned subtraction stays right when the tick counter wraps. Paused or without a
    // track, the told value stands.
    uint32_t played = now.played_ms;
    if (!now.paused && now.track > 0) played += SDL_GetTicks() - now.told_at;
    return int64_t(played) * 1000;
}

// The properties, by interface: each appends its value as a variant.
struct Property {
    // Compared by content with strcmp, together with the name.
    const char *iface;
    const char *name;
    // A plain function pointer, so the lambdas in the table capture nothing and take their values
    // from the shared state above.
    void (*put)(DBusMessageIter *to);
};

// C++ has no arrays of length zero, so this holds one null that is not read: it is passed with a
// count of 0.
const char *const no_strings[1] = {nullptr};

// The one source for Get, GetAll and PropertiesChanged, so the three cannot disagree on a value. A
// new property needs a line here and one in the introspection text.
const Property properties[] = {
    {ROOT, "CanQuit", [](DBusMessageIter *to) { v_bool(to, true); }},
    {ROOT, "CanRaise", [](DBusMessageIter *to) { v_bool(to, false); }},
    {ROOT, "HasTrackList", [](DBusMessageIter *to) { v_bool(to, false); }},
    {ROOT, "Identity", [](DBusMessageIter *to) { v_string(to, utf8(identity)); }},
    {ROOT, "DesktopEntry", [](DBusMessageIter *to) { v_string(to, "korvath"); }},
    {ROOT, "SupportedUriSchemes", [](DBusMessageIter *to) { v_strings(to, no_strings, 0); }},
    {ROOT, "SupportedMimeTypes", [](DBusMessageIter *to) { v_strings(to, no_strings, 0); }},
    {PLAYER, "PlaybackStatus",
     [](DBusMessageIter *to) { v_string(to, now.paused ? "Paused" : "Playing"); }},
    {PLAYER, "Rate", [](DBusMessageIter *to) { v_double(to, 1.0); }},
    {PLAYER, "MinimumRate", [](DBusMessageIter *to) { v_double(to, 1.0); }},
    {PLAYER, "MaximumRate", [](DBusMessageIter *to) { v_double(to, 1.0); }},
    {PLAYER, "Volume", [](DBusMessageIter *to) { v_double(to, 1.0); }},
    {PLAYER, "Metadata", v_metadata},
    {PLAYER, "Position", [](DBusMessageIter *to) { v_int64(to, position_us()); }},
    {PLAYER, "CanGoNext", [](DBusMessageIter *to) { v_bool(to, true); }},
    {PLAYER, "CanGoPrevious", [](DBusMessageIter *to) { v_bool(to, true); }},
    {PLAYER, "CanPlay", [](DBusMessageIter *to) { v_bool(to, true); }},
    {PLAYER, "CanPause", [](DBusMessageIter *to) { v_bool(to, true); }},
    {PLAYER, "CanSeek", [](DBusMessageIter *to) { v_bool(to, false); }},
    {PLAYER, "CanControl", [](DBusMessageIter *to) { v_bool(to, true); }},
};

// DesktopEntry only while the entry is installed.
bool shown(const Property &p) {
    // Both lookups, find_property and put_all, go through this test, so a hidden entry is missing
    // from GetAll and unknown to Get alike.
    return desktop_entry || std::string(p.name) != "DesktopEntry";
}

// Gives nullptr for an unknown pair and also for a hidden property; the callers turn that into an
// error reply.
const Property *find_property(const char *iface, const char *name) {
    for (const Property &p : properties)
        if (!std::strcmp(p.iface, iface) && !std::strcmp(p.name, name) && shown(p)) return &p;
    return nullptr;
}

// An a{sv} of every property of IFACE, or of the names listed.
void put_all(DBusMessageIter *to, const char *iface, const char *const *names = nullptr,
             int count = 0) {
    // The entries come in the table's order, not in the order of names. An interface the table
    // does not have gives an empty dictionary, not an error.
    DBusMessageIter d;
    dbus_message_iter_open_container(to, DBUS_TYPE_ARRAY, "{sv}", &d);
    for (const Property &p : properties) {
        if (std::strcmp(p.iface, iface) || !shown(p)) continue;
        // Without a list of names this starts true and everything on the interface goes in. With
        // "PlaybackStatus" and "Metadata" listed, only those two of the player's 13 properties do.
        bool listed = !names;
        for (int i = 0; i < count; i++) listed = listed || !std::strcmp(names[i], p.name);
        if (listed) entry(&d, p.name, p.put);
    }
    dbus_message_iter_close_container(to, &d);
}

// The media keys' codes the commands stand for.
struct Command {
    // The interface the command belongs to; handle skips this comparison when the caller named
    // none.
    const char *iface;
    const char *name;
    uint8_t code; // 0: nothing to do
};

// The member names differ across both interfaces, so a call that names no interface still finds a
// single entry. Keep it so when adding one. Pause and Stop share a code.
const Command commands[] = {
    {ROOT, "Raise", 0},
    {ROOT, "Quit", S_VK_ESCAPE},
    {PLAYER, "Next", S_VK_MEDIA_NEXT},
    {PLAYER, "Previous", S_VK_MEDIA_PREV},
    {PLAYER, "Pause", S_VK_HOLD},
    {PLAYER, "Play", S_VK_PLAY},
    {PLAYER, "PlayPause", S_VK_MEDIA_PLAY_PAUSE},
    {PLAYER, "Stop", S_VK_HOLD},
    {PLAYER, "Seek", 0},        // CanSeek is false: ignored, as MPRIS asks
    {PLAYER, "SetPosition", 0}, // likewise
};

// A fixed text, not built from the tables above: a property or command added, renamed or retyped
// there has to be changed here as well, since clients may build their calls from it.
constexpr const char *INTROSPECTION =
    "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
    "<node>\n"
    " <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
    "  <method name=\"Introspect\"><arg name=\"xml\" type=\"s\" direction=\"out\"/></method>\n"
    " </interface>\n"
    " <interface name=\"org.freedesktop.DBus.Properties\">\n"
    "  <method name=\"Get\"><arg name=\"interface\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"property\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"value\" type=\"v\" direction=\"out\"/></method>\n"
    "  <method name=\"GetAll\"><arg name=\"interface\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"properties\" type=\"a{sv}\" direction=\"out\"/></method>\n"
    "  <method name=\"Set\"><arg name=\"interface\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"property\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"value\" type=\"v\" direction=\"in\"/></method>\n"
    "  <signal name=\"PropertiesChanged\"><arg name=\"interface\" type=\"s\"/>"
    "<arg name=\"changed\" type=\"a{sv}\"/><arg name=\"invalidated\" type=\"as\"/></signal>\n"
    " </interface>\n"
    " <interface name=\"org.mpris.MediaPlayer2\">\n"
    "  <method name=\"Raise\"/><method name=\"Quit\"/>\n"
    "  <property name=\"CanQuit\" type=\"b\" access=\"read\"/>\n"
    "  <property name=\"CanRaise\" type=\"b\" access=\"read\"/>\n"
    "  <property name=\"HasTrackList\" type=\"b\" access=\"read\"/>\n"
    "  <property name=\"Identity\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"DesktopEntry\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"SupportedUriSchemes\" type=\"as\" access=\"read\"/>\n"
    "  <property name=\"SupportedMimeTypes\" type=\"as\" access=\"read\"/>\n"
    " </interface>\n"
    " <interface name=\"org.mpris.MediaPlayer2.Player\">\n"
    "  <method name=\"Next\"/><method name=\"Previous\"/><method name=\"Pause\"/>\n"
    "  <method name=\"PlayPause\"/><method name=\"Stop\"/><method name=\"Play\"/>\n"
    "  <method name=\"Seek\"><arg name=\"Offset\" type=\"x\" direction=\"in\"/></method>\n"
    "  <method name=\"SetPosition\"><arg name=\"TrackId\" type=\"o\" direction=\"in\"/>"
    "<arg name=\"Position\" type=\"x\" direction=\"in\"/></method>\n"
    "  <method name=\"OpenUri\"><arg name=\"Uri\" type=\"s\" direction=\"in\"/></method>\n"
    "  <signal name=\"Seeked\"><arg name=\"Position\" type=\"x\"/></signal>\n"
    "  <property name=\"PlaybackStatus\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"Rate\" type=\"d\" access=\"read\"/>\n"
    "  <property name=\"MinimumRate\" type=\"d\" access=\"read\"/>\n"
    "  <property name=\"MaximumRate\" type=\"d\" access=\"read\"/>\n"
    "  <property name=\"Volume\" type=\"d\" access=\"read\"/>\n"
    "  <property name=\"Metadata\" type=\"a{sv}\" access=\"read\"/>\n"
    "  <property name=\"Position\" type=\"x\" access=\"read\"/>\n"
    "  <property name=\"CanGoNext\" type=\"b\" access=\"read\"/>\n"
    "  <property name=\"CanGoPrevious\" type=\"b\" access=\"read\"/>\n"
    "  <property name=\"CanPlay\" type=\"b\" access=\"read\"/>\n"
    "  <property name=\"CanPause\" type=\"b\" access=\"read\"/>\n"
    "  <property name=\"CanSeek\" type=\"b\" access=\"read\"/>\n"
    "  <property name=\"CanControl\" type=\"b\" access=\"read\"/>\n"
    " </interface>\n"
    "</node>\n";

void reply(DBusMessage *message, DBusMessage *answer) {
    // Takes over the answer and drops its reference on both paths, so callers must not use it
    // afterwards. A null answer, which libdbus gives when memory runs out, sends nothing.
    if (!answer) return;
    // A caller can mark its call as wanting no reply. Sending only queues the answer; mpris_serve
    // flushes it.
    if (!dbus_message_get_no_reply(message)) dbus_connection_send(bus, answer, nullptr);
    dbus_message_unref(answer);
}

DBusMessage *error(DBusMessage *message, const char *name, const std::string &text) {
    // The caller owns the new message and hands it on, in the end to reply.
    return dbus_message_new_error(message, name, text.c_str());
}

DBusMessage *properties_call(DBusMessage *message, const char *member) {
    // Both point into the message once read, so they are not freed and are valid only as long as
    // it is.
    const char *iface = nullptr, *name = nullptr;
    // GetAll comes first because it takes one string, while the read further down asks for two.
    if (!std::strcmp(member, "GetAll")) {
        if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_INVALID))
            return error(message, DBUS_ERROR_INVALID_ARGS, "GetAll takes an interface name");
        DBusMessage *answer = dbus_message_new_method_return(message);
        DBusMessageIter it;
        dbus_message_iter_init_append(answer, &it);
        put_all(&it, iface);
        return answer;
    }
    // Reads the two strings that Get and Set have in common. The value that Set brings is not
    // looked at, since no property accepts one.
    if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name,
                               DBUS_TYPE_INVALID))
        return error(message, DBUS_ERROR_INVALID_ARGS, "an interface and a property name");
    const Property *p = find_property(iface, name);
    // Tells a property that exists but is read-only from one that does not exist, so the client
    // learns which it was.
    if (!std::strcmp(member, "Set"))
        return error(message,
                     p ? "org.freedesktop.DBus.Error.PropertyReadOnly"
                       : DBUS_ERROR_UNKNOWN_PROPERTY,
                     std::string(name) + (p ? " cannot be set" : " is not a property here"));
    if (!std::strcmp(member, "Get")) {
        if (!p)
            return error(message, DBUS_ERROR_UNKNOWN_PROPERTY,
                         std::string(iface) + "." + name + " is not a property here");
        DBusMessage *answer = dbus_message_new_method_return(message);
        DBusMessageIter it;
        dbus_message_iter_init_append(answer, &it);
        p->put(&it);
        return answer;
    }
    // Some other member: handle passes this on as not handled.
    return nullptr;
}

DBusHandlerResult handle(DBusConnection *, DBusMessage *message, void *) {
    // Signals and other messages are left alone. A method call left unhandled here is answered by
    // libdbus with an unknown-method error, so the caller does not wait for a timeout.
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    const char *iface = dbus_message_get_interface(message);
    const char *member = dbus_message_get_member(message);
    if (!member) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    // The interface field is optional in a D-Bus method call. An empty one matches none of the
    // three checks below, so such a call can reach only the command table.
    if (!iface) iface = "";
    if (!std::strcmp(iface, PROPERTIES)) {
        DBusMessage *answer = properties_call(message, member);
        if (!answer) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        reply(message, answer);
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (!std::strcmp(iface, INTROSPECTABLE) && !std::strcmp(member, "Introspect")) {
        DBusMessage *answer = dbus_message_new_method_return(message);
        const char *xml = INTROSPECTION;
        dbus_message_append_args(answer, DBUS_TYPE_STRING, &xml, DBUS_TYPE_INVALID);
        reply(message, answer);
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    // Kept out of the command table because it is answered with an error, where the commands there
    // get an empty success.
    if (!std::strcmp(iface, PLAYER) && !std::strcmp(member, "OpenUri")) {
        reply(message, error(message, DBUS_ERROR_NOT_SUPPORTED, "the disk plays its own songs"));
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    for (const Command &c : commands) {
        // A call without an interface names the member alone.
        if ((*iface && std::strcmp(iface, c.iface)) || std::strcmp(member, c.name)) continue;
        // A command with code 0 changes nothing but still gets its empty reply below.
        if (c.code) {
            // Set before the wake, so the frame loop finds it when it runs. KeyState is left
            // alone, unlike in s_key_down: no key release follows a bus command, and the key would
            // look held down.
            KeyPressed[c.code] = 1;
            s_frame_wake();
        }
        reply(message, dbus_message_new_method_return(message));
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

} // namespace

bool mpris_connect(std::string &why) {
    // Only a bus the session names: libdbus would otherwise try to start one for the display.
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // The fallback when no address is given: the socket named bus in the user's runtime folder,
    // accepted only if it exists and is a socket.
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    std::string user_bus = runtime && *runtime ? std::string(runtime) + "/bus" : "";
    bool have_user_bus =
        !user_bus.empty() && stat(user_bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    // Settled before libdbus is loaded, so a system without a session bus does not load it at all.
    if (!(address && *address) && !have_user_bus) {
        why = "no session bus";
        return false;
    }
    // From here on libdbus functions may be called; the escaping below already needs one.
    const char *missing = nullptr;
    if (!s_dbus_load(missing)) {
        why = missing;
        return false;
    }
    std::string where;
    if (address && *address) {
        where = address;
    } else {
        // Some characters have a meaning in a bus address, such as the comma and the semicolon, so
        // they are percent-escaped in the path; a space becomes %20. The result is libdbus's
        // memory, copied into where and then released with dbus_free.
        char *escaped = dbus_address_escape_value(user_bus.c_str());
        if (!escaped) {
            why = "out of memory";
            return false;
        }
        where = std::string("unix:path=") + escaped;
        dbus_free(escaped);
    }
    // Opened without a word exchanged yet: the socket is there to be cut before the first wait.
    DBusError err;
    dbus_error_init(&err);
    // Private means not shared with other users of libdbus in the process, such as SDL, so
    // mpris_close may close it.
    bus = dbus_connection_open_private(where.c_str(), &err);
    if (!bus) {
        // The message is copied before dbus_error_free releases it.
        why = err.message ? err.message : "no session bus";
        dbus_error_free(&err);
        return false;
    }
    // libdbus can end the process when a connection drops; losing the bus must not stop the
    // player.
    dbus_connection_set_exit_on_disconnect(bus, false);
    return true;
}

// A call to the bus itself (Hello, RequestName) with the arguments `add` appends, waiting
// CALL_TIMEOUT_MS at most for the answer; the answer, or nullptr with `why` set. Made here rather
// than with dbus_bus_register and dbus_bus_request_name: those wait 25 s, and the first holds one
// of libdbus's process-wide locks while it waits, which SDL's own connection needs too.
template <typename Add> DBusMessage *call_bus(const char *member, Add add, std::string &why) {
    // add returns false when its arguments could not be appended, which is treated as memory
    // running out. The caller owns the returned answer and has to unref it.
    DBusMessage *call = dbus_message_new_method_call(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", member);
    if (!call || !add(call)) {
        if (call) dbus_message_unref(call);
        why = "out of memory";
        return nullptr;
    }
    DBusError err;
    dbus_error_init(&err);
    // An error reply from the bus also comes back as nullptr with err filled in, so a returned
    // answer is a successful one.
    DBusMessage *answer =
        dbus_connection_send_with_reply_and_block(bus, call, CALL_TIMEOUT_MS, &err);
    // Our own reference to the call is no longer needed, answered or not.
    dbus_message_unref(call);
    if (!answer) {
        why = err.message ? err.message : "the bus does not answer";
        dbus_error_free(&err);
    }
    return answer;
}

bool mpris_join(const std::string &name_of_disk, std::string &why) {
    if (!bus) return false;
    // The bus accepts no other message before Hello, so this has to precede the name request. It
    // takes no arguments; the reply's content is not used.
    DBusMessage *hello = call_bus(
        "Hello", [](DBusMessage *) { return true; }, why);
    if (!hello) return false;
    dbus_message_unref(hello);
    identity = name_of_disk;
    desktop_entry = find_desktop_entry();
    static const DBusObjectPathVTable table = {
        nullptr, handle, {nullptr, nullptr, nullptr, nullptr}};
    // From here on libdbus hands calls on this path to handle, which happens inside mpris_serve.
    if (!dbus_connection_register_object_path(bus, PATH, &table, nullptr)) {
        why = "cannot register the player's object";
        return false;
    }
    return true;
}

bool mpris_take_name(std::string &name, std::string &why) {
    if (!bus) return false;
    // The plain name first, then one made unique by the process id for a second running copy:
    // process 4321 asks for org.mpris.MediaPlayer2.korvath.instance4321.
    for (std::string want :
         {std::string("org.mpris.MediaPlayer2.korvath"),
          "org.mpris.MediaPlayer2.korvath.instance" + std::to_string(getpid())}) {
        const char *wanted = want.c_str();
        // The bus then refuses a taken name at once; otherwise it would queue us behind the owner
        // and the second name would not be the one to use.
        uint32_t flags = DBUS_NAME_FLAG_DO_NOT_QUEUE;
        DBusMessage *answer = call_bus(
            "RequestName",
            [&](DBusMessage *call) {
                return dbus_message_append_args(call, DBUS_TYPE_STRING, &wanted, DBUS_TYPE_UINT32,
                                                &flags, DBUS_TYPE_INVALID) != 0;
            },
            why);
        uint32_t got = 0;
        // got is copied out of the answer, so the answer can be released before the result is
        // judged; after that its pointer is only compared with null.
        bool read = answer && dbus_message_get_args(answer, nullptr, DBUS_TYPE_UINT32, &got,
                                                    DBUS_TYPE_INVALID);
        if (answer) dbus_message_unref(answer);
        if (!answer) {
            break; // why says it; the next name would only wait as long
        } else if (!read) {
            why = "the bus's answer to RequestName is not a number";
        } else if (got == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            name = want;
            break;
        } else {
            // This stays in why even when the second name succeeds, so why counts only when the
            // function returns false.
            why = want + " is taken";
        }
    }
    // Success is read from name itself, so the caller has to pass it in empty.
    return !name.empty();
}

int mpris_fd() {
    // Stays -1 without a connection, or when libdbus has no descriptor to give.
    int fd = -1;
    if (bus) dbus_connection_get_unix_fd(bus, &fd);
    return fd;
}

// Flushing the answers may read further calls into libdbus's queue, where the socket no longer
// shows them: dispatch until the queue is empty.
void mpris_serve() {
    if (!bus) return;
    do {
        // A timeout of 0: moves what is ready on the socket and does not wait.
        dbus_connection_read_write(bus, 0);
        // Each dispatch handles one message, calling handle where it is meant for our path, until
        // the queue reports nothing left.
        while (dbus_connection_dispatch(bus) == DBUS_DISPATCH_DATA_REMAINS) {
        }
        dbus_connection_flush(bus);
    } while (dbus_connection_get_dispatch_status(bus) == DBUS_DISPATCH_DATA_REMAINS);
}

void mpris_update(const MprisTrack &track) {
    // Stored before the connection test and before the signal is built, since put_all reads the
    // new values from here.
    now = track;
    if (!bus) return;
    DBusMessage *signal = dbus_message_new_signal(PATH, PROPERTIES, "PropertiesChanged");
    if (!signal) return;
    DBusMessageIter it, none;
    dbus_message_iter_init_append(signal, &it);
    // libdbus wants the address of the char pointer, so the constant's own address is passed.
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &PLAYER);
    // Position is not announced: clients count it on from the rate and ask when they need it.
    static const char *const changed[] = {"PlaybackStatus", "Metadata"};
    put_all(&it, PLAYER, changed, 2);
    // The signal's third argument, the names of properties changed without a value. None are, but
    // the empty array must be there for the signature sa{sv}as.
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &none);
    dbus_message_iter_close_container(&it, &none);
    dbus_connection_send(bus, signal, nullptr);
    dbus_message_unref(signal);
    // Written out now, so the news does not wait for the next mpris_serve.
    dbus_connection_flush(bus);
}

void mpris_close() {
    if (!bus) return;
    // A private connection has to be closed before its last reference is dropped. The null
    // afterwards makes a second close, or a late update, do nothing on the bus.
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    bus = nullptr;
}
