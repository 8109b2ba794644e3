// libdbus-1, loaded at run time (dbus_sdl.cpp) as SDL loads it: the program starts on a system
// without it, and MPRIS is then simply absent. Our own declarations of the few calls and values
// mpris_sdl.cpp uses, written from libdbus's documented interface (its ABI since 1.0): opaque
// connections and messages, iterators and errors the caller allocates, the D-Bus type codes.
// The calls are pointers in namespace s_dbus, named as libdbus names them, so they never meet
// libdbus's own symbols (SDL may have loaded it too).
#pragma once

#include <cstdint>

namespace s_dbus {

struct DBusConnection; // opaque
struct DBusMessage;    // opaque

using dbus_bool_t = uint32_t;
using dbus_int32_t = int32_t;
using dbus_int64_t = int64_t;

// An iterator lives on the caller's stack; libdbus's own is 72 bytes on x86_64 (pointers and
// ints). The room here is generous and pointer-aligned; only libdbus reads it.
struct DBusMessageIter {
    alignas(void *) unsigned char opaque[128];
};

// An error: its name and message come first, as libdbus lays them out; dbus_error_init fills
// the rest (a word of flags and a pointer).
struct DBusError {
    const char *name;
    const char *message;
    unsigned int flags;
    void *padding;
};

enum DBusHandlerResult { DBUS_HANDLER_RESULT_HANDLED = 0, DBUS_HANDLER_RESULT_NOT_YET_HANDLED = 1 };
enum DBusDispatchStatus { DBUS_DISPATCH_DATA_REMAINS = 0 };

// An object's handlers: unregister, message, and four pointers libdbus keeps for itself.
struct DBusObjectPathVTable {
    void (*unregister)(DBusConnection *, void *);
    DBusHandlerResult (*message)(DBusConnection *, DBusMessage *, void *);
    void (*pad[4])(void *);
};

// The D-Bus type codes (the signature characters) and the values the code compares with.
constexpr int DBUS_TYPE_INVALID = 0;
constexpr int DBUS_TYPE_BOOLEAN = 'b';
constexpr int DBUS_TYPE_INT32 = 'i';
constexpr int DBUS_TYPE_UINT32 = 'u';
constexpr int DBUS_TYPE_INT64 = 'x';
constexpr int DBUS_TYPE_DOUBLE = 'd';
constexpr int DBUS_TYPE_STRING = 's';
constexpr int DBUS_TYPE_OBJECT_PATH = 'o';
constexpr int DBUS_TYPE_ARRAY = 'a';
constexpr int DBUS_TYPE_VARIANT = 'v';
constexpr int DBUS_TYPE_DICT_ENTRY = 'e';
constexpr int DBUS_MESSAGE_TYPE_METHOD_CALL = 1;
constexpr unsigned DBUS_NAME_FLAG_DO_NOT_QUEUE = 4;
constexpr int DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER = 1;
constexpr const char *DBUS_ERROR_INVALID_ARGS = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char *DBUS_ERROR_UNKNOWN_PROPERTY = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr const char *DBUS_ERROR_NOT_SUPPORTED = "org.freedesktop.DBus.Error.NotSupported";

// The calls, set by s_dbus_load.
extern void (*dbus_error_init)(DBusError *);
extern void (*dbus_error_free)(DBusError *);
extern DBusConnection *(*dbus_connection_open_private)(const char *, DBusError *);
extern char *(*dbus_address_escape_value)(const char *);
extern void (*dbus_free)(void *);
extern void (*dbus_connection_set_exit_on_disconnect)(DBusConnection *, dbus_bool_t);
extern dbus_bool_t (*dbus_connection_register_object_path)(DBusConnection *, const char *,
                                                           const DBusObjectPathVTable *, void *);
extern dbus_bool_t (*dbus_connection_get_unix_fd)(DBusConnection *, int *);
extern dbus_bool_t (*dbus_connection_read_write)(DBusConnection *, int);
extern DBusDispatchStatus (*dbus_connection_dispatch)(DBusConnection *);
extern DBusDispatchStatus (*dbus_connection_get_dispatch_status)(DBusConnection *);
extern void (*dbus_connection_flush)(DBusConnection *);
extern dbus_bool_t (*dbus_connection_send)(DBusConnection *, DBusMessage *, uint32_t *);
extern void (*dbus_connection_close)(DBusConnection *);
extern void (*dbus_connection_unref)(DBusConnection *);
extern DBusMessage *(*dbus_connection_send_with_reply_and_block)(DBusConnection *, DBusMessage *,
                                                                 int, DBusError *);
extern DBusMessage *(*dbus_message_new_method_call)(const char *, const char *, const char *,
                                                    const char *);
extern DBusMessage *(*dbus_message_new_method_return)(DBusMessage *);
extern DBusMessage *(*dbus_message_new_error)(DBusMessage *, const char *, const char *);
extern DBusMessage *(*dbus_message_new_signal)(const char *, const char *, const char *);
extern void (*dbus_message_unref)(DBusMessage *);
extern int (*dbus_message_get_type)(DBusMessage *);
extern const char *(*dbus_message_get_interface)(DBusMessage *);
extern const char *(*dbus_message_get_member)(DBusMessage *);
extern dbus_bool_t (*dbus_message_get_no_reply)(DBusMessage *);
extern dbus_bool_t (*dbus_message_get_args)(DBusMessage *, DBusError *, int, ...);
extern dbus_bool_t (*dbus_message_append_args)(DBusMessage *, int, ...);
extern void (*dbus_message_iter_init_append)(DBusMessage *, DBusMessageIter *);
extern dbus_bool_t (*dbus_message_iter_append_basic)(DBusMessageIter *, int, const void *);
extern dbus_bool_t (*dbus_message_iter_open_container)(DBusMessageIter *, int, const char *,
                                                       DBusMessageIter *);
extern dbus_bool_t (*dbus_message_iter_close_container)(DBusMessageIter *, DBusMessageIter *);
extern dbus_bool_t (*dbus_validate_utf8)(const char *, DBusError *);

} // namespace s_dbus

// Loads libdbus-1.so.3 and every call above, once; later calls give the first answer. False,
// with `why` set ("libdbus-1.so.3 cannot be loaded"), when the library or a call is missing.
bool s_dbus_load(const char *&why);
