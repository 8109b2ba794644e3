// libdbus-1 loaded with dlopen, so the program does not name it as a library it needs: a system
// without it starts the disk, without MPRIS. Called from the MPRIS thread only.
#include "system/dbus_sdl.h"

#include <dlfcn.h>

namespace s_dbus {

// Static storage makes each of these pointers null until s_dbus_load fills it, so nothing here may
// be called before that has returned true. dlsym checks no types: each signature has to match
// libdbus's own, or the call goes wrong at run time.
void (*dbus_error_init)(DBusError *);
void (*dbus_error_free)(DBusError *);
DBusConnection *(*dbus_connection_open_private)(const char *, DBusError *);
// The string returned is libdbus's allocation and goes back through dbus_free, not free.
char *(*dbus_address_escape_value)(const char *);
void (*dbus_free)(void *);
void (*dbus_connection_set_exit_on_disconnect)(DBusConnection *, dbus_bool_t);
dbus_bool_t (*dbus_connection_register_object_path)(DBusConnection *, const char *,
                                                    const DBusObjectPathVTable *, void *);
dbus_bool_t (*dbus_connection_get_unix_fd)(DBusConnection *, int *);
dbus_bool_t (*dbus_connection_read_write)(DBusConnection *, int);
DBusDispatchStatus (*dbus_connection_dispatch)(DBusConnection *);
DBusDispatchStatus (*dbus_connection_get_dispatch_status)(DBusConnection *);
void (*dbus_connection_flush)(DBusConnection *);
dbus_bool_t (*dbus_connection_send)(DBusConnection *, DBusMessage *, uint32_t *);
// A connection from dbus_connection_open_private has to be closed before its last reference is
// dropped with dbus_connection_unref.
void (*dbus_connection_close)(DBusConnection *);
void (*dbus_connection_unref)(DBusConnection *);
DBusMessage *(*dbus_connection_send_with_reply_and_block)(DBusConnection *, DBusMessage *, int,
                                                          DBusError *);
DBusMessage *(*dbus_message_new_method_call)(const char *, const char *, const char *,
                                             const char *);
DBusMessage *(*dbus_message_new_method_return)(DBusMessage *);
DBusMessage *(*dbus_message_new_error)(DBusMessage *, const char *, const char *);
DBusMessage *(*dbus_message_new_signal)(const char *, const char *, const char *);
void (*dbus_message_unref)(DBusMessage *);
int (*dbus_message_get_type)(DBusMessage *);
const char *(*dbus_message_get_interface)(DBusMessage *);
const char *(*dbus_message_get_member)(DBusMessage *);
dbus_bool_t (*dbus_message_get_no_reply)(DBusMessage *);
// The variable arguments of this call and of dbus_message_append_args end with DBUS_TYPE_INVALID;
// without it libdbus reads on past the last one.
dbus_bool_t (*dbus_message_get_args)(DBusMessage *, DBusError *, int, ...);
dbus_bool_t (*dbus_message_append_args)(DBusMessage *, int, ...);
void (*dbus_message_iter_init_append)(DBusMessage *, DBusMessageIter *);
dbus_bool_t (*dbus_message_iter_append_basic)(DBusMessageIter *, int, const void *);
dbus_bool_t (*dbus_message_iter_open_container)(DBusMessageIter *, int, const char *,
                                                DBusMessageIter *);
dbus_bool_t (*dbus_message_iter_close_container)(DBusMessageIter *, DBusMessageIter *);
dbus_bool_t (*dbus_validate_utf8)(const char *, DBusError *);

} // namespace s_dbus

namespace {

// `slot` is the address of the pointer itself, seen as void **, so one loop can fill pointers of
// different function types.
struct Call {
    const char *name;
    void **slot;
};

// Each pointer above with the name libdbus exports it under.
#define CALL(fn)                                                                                   \
    { #fn, reinterpret_cast < void **>(&s_dbus::fn) }
// One token gives both the exported name and the slot, so the two cannot differ. A pointer added
// above needs its line here too: left out, it stays null while s_dbus_load still returns true.
const Call calls[] = {
    CALL(dbus_error_init),
    CALL(dbus_error_free),
    CALL(dbus_connection_open_private),
    CALL(dbus_address_escape_value),
    CALL(dbus_free),
    CALL(dbus_connection_set_exit_on_disconnect),
    CALL(dbus_connection_register_object_path),
    CALL(dbus_connection_get_unix_fd),
    CALL(dbus_connection_read_write),
    CALL(dbus_connection_dispatch),
    CALL(dbus_connection_get_dispatch_status),
    CALL(dbus_connection_flush),
    CALL(dbus_connection_send),
    CALL(dbus_connection_close),
    CALL(dbus_connection_unref),
    CALL(dbus_connection_send_with_reply_and_block),
    CALL(dbus_message_new_method_call),
    CALL(dbus_message_new_method_return),
    CALL(dbus_message_new_error),
    CALL(dbus_message_new_signal),
    CALL(dbus_message_unref),
    CALL(dbus_message_get_type),
    CALL(dbus_message_get_interface),
    CALL(dbus_message_get_member),
    CALL(dbus_message_get_no_reply),
    CALL(dbus_message_get_args),
    CALL(dbus_message_append_args),
    CALL(dbus_message_iter_init_append),
    CALL(dbus_message_iter_append_basic),
    CALL(dbus_message_iter_open_container),
    CALL(dbus_message_iter_close_container),
    CALL(dbus_validate_utf8),
};
#undef CALL

const char *load_failure = nullptr; // after the first try: nullptr when loaded
// Kept apart from load_failure, whose nullptr would otherwise mean both "not tried yet" and
// "loaded".
bool tried = false;

const char *load() {
    // RTLD_NOW resolves the library's own symbols here, so an unmet one fails this call rather
    // than a later one; RTLD_LOCAL keeps its names out of other libraries' lookups.
    void *lib = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return "libdbus-1.so.3 cannot be loaded";
    for (const Call &c : calls) {
        *c.slot = dlsym(lib, c.name);
        // The first missing name ends the load, with the slots before it already filled: were
        // dbus_validate_utf8 missing, the 31 others would hold addresses. After a failure a
        // non-null pointer therefore does not mean a usable one.
        if (!*c.slot) {
            // Drops only this dlopen's reference; a copy loaded elsewhere in the process stays.
            dlclose(lib);
            return "libdbus-1.so.3 lacks a call MPRIS needs";
        }
    }
    return nullptr; // kept loaded until the process ends, as SDL keeps it
}

} // namespace

// `why` is written on success too, as nullptr. On failure it points to a string literal, so the
// caller may keep it and must not free it.
bool s_dbus_load(const char *&why) {
    // A failure is remembered like a success: a library installed later is not noticed until the
    // program restarts.
    if (!tried) {
        load_failure = load();
        tried = true;
    }
    why = load_failure;
    return !load_failure;
}
