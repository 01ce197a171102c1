/* A notification server for the end-to-end tests: owns org.freedesktop.Notifications on the session bus it runs
 * in, answers as a desktop's notification daemon does, and appends each Notify it receives to a file as one line
 * of JSON: {"id", "app_name", "replaces_id", "app_icon", "summary", "body", "actions", "hints", "expire_timeout"}.
 * Hints keep their keys; a string hint keeps its text, another basic value its GVariant text, a container only
 * its type. It prints "owning org.freedesktop.Notifications" once the name is its own, and ends on SIGTERM or
 * when the bus goes away.
 *
 *   fake_notification_daemon RECORDS_FILE   exit 0: ended by SIGTERM, 1: name taken or bus lost, 2: usage
 */
#include <gio/gio.h>
#include <glib-unix.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#define BUS_NAME "org.freedesktop.Notifications"
#define OBJECT_PATH "/org/freedesktop/Notifications"

/* GDBus checks each incoming call against this description before on_method_call sees it, so the
   handler can unpack the parameters without testing their types. A changed signature here must be
   matched by the format strings in notify_record and on_method_call. */
static char const introspection_xml[] = "<node>"
                                        "  <interface name='org.freedesktop.Notifications'>"
                                        "    <method name='Notify'>"
                                        "      <arg type='s' name='app_name' direction='in'/>"
                                        "      <arg type='u' name='replaces_id' direction='in'/>"
                                        "      <arg type='s' name='app_icon' direction='in'/>"
                                        "      <arg type='s' name='summary' direction='in'/>"
                                        "      <arg type='s' name='body' direction='in'/>"
                                        "      <arg type='as' name='actions' direction='in'/>"
                                        "      <arg type='a{sv}' name='hints' direction='in'/>"
                                        "      <arg type='i' name='expire_timeout' direction='in'/>"
                                        "      <arg type='u' name='id' direction='out'/>"
                                        "    </method>"
                                        "    <method name='CloseNotification'>"
                                        "      <arg type='u' name='id' direction='in'/>"
                                        "    </method>"
                                        "    <method name='GetCapabilities'>"
                                        "      <arg type='as' name='capabilities' direction='out'/>"
                                        "    </method>"
                                        "    <method name='GetServerInformation'>"
                                        "      <arg type='s' name='name' direction='out'/>"
                                        "      <arg type='s' name='vendor' direction='out'/>"
                                        "      <arg type='s' name='version' direction='out'/>"
                                        "      <arg type='s' name='spec_version' direction='out'/>"
                                        "    </method>"
                                        "    <signal name='NotificationClosed'>"
                                        "      <arg type='u' name='id'/>"
                                        "      <arg type='u' name='reason'/>"
                                        "    </signal>"
                                        "    <signal name='ActionInvoked'>"
                                        "      <arg type='u' name='id'/>"
                                        "      <arg type='s' name='action_key'/>"
                                        "    </signal>"
                                        "  </interface>"
                                        "</node>";

/* The reason code NotificationClosed gives for a close asked by CloseNotification. */
enum
{
    ClosedByCall = 3
};

/* State shared by the callbacks through user_data. It lives in main's frame, and the callbacks run
   from main's loop on one thread, so it needs no lock. */
typedef struct
{
    char const* records_file;
    GMainLoop* loop;
    /* The highest id given out. It starts at 0 and is raised before use, so the first notification
       gets 1 and 0 stays free to mean no notification. */
    guint32 last_id;
    /* Becomes the exit code; a callback that ends the loop because of a failure sets it to 1
       first. */
    int status;
} Daemon;

static void append_json_string(GString* out, char const* text)
{
    g_string_append_c(out, '"');
    for (char const* c = text; *c != '\0'; ++c) {
        /* Where char is signed, the bytes of a UTF-8 sequence are negative and would pass the test
           for control bytes; the cast prevents that. */
        unsigned char const byte = (unsigned char)*c;
        if (byte == '"' || byte == '\\') {
            g_string_append_c(out, '\\');
            g_string_append_c(out, (char)byte);
        } else if (byte < 0x20) {
            g_string_append_printf(out, "\\u%04x", byte);
        } else {
            g_string_append_c(out, (char)byte);
        }
    }
    g_string_append_c(out, '"');
}

/* Writes the value of a hint as a JSON string whatever its type, so a reader gets "true" for a
   boolean and "0x01" for the byte 1. The string case comes first because g_variant_print would put
   its own quotes around the text. `value` stays the caller's. */
static void append_hint(GString* out, GVariant* value)
{
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        append_json_string(out, g_variant_get_string(value, NULL));
    } else if (g_variant_is_container(value)) {
        append_json_string(out, g_variant_get_type_string(value));
    } else {
        char* text = g_variant_print(value, FALSE);
        append_json_string(out, text);
        g_free(text);
    }
}

/* Builds the JSON line for one Notify, ending in a newline. The caller owns the returned GString
   and must free it. */
static GString* notify_record(guint32 id, GVariant* parameters)
{
    char const* app_name = NULL;
    guint32 replaces_id = 0;
    char const* app_icon = NULL;
    char const* summary = NULL;
    char const* body = NULL;
    GVariant* actions = NULL;
    GVariant* hints = NULL;
    gint32 expire_timeout = 0;
    /* "&s" lends pointers into `parameters`, so those strings are not freed and must not outlive
       it. "@as" and "@a{sv}" hand over new references, which are released at the end of the
       function. */
    g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app_name, &replaces_id, &app_icon, &summary, &body, &actions,
                  &hints, &expire_timeout);

    GString* line = g_string_new(NULL);
    g_string_append_printf(line, "{\"id\":%u,\"app_name\":", id);
    append_json_string(line, app_name);
    g_string_append_printf(line, ",\"replaces_id\":%u,\"app_icon\":", replaces_id);
    append_json_string(line, app_icon);
    g_string_append(line, ",\"summary\":");
    append_json_string(line, summary);
    g_string_append(line, ",\"body\":");
    append_json_string(line, body);

    g_string_append(line, ",\"actions\":[");
    GVariantIter iter;
    char const* action = NULL;
    gboolean first = TRUE;
    g_variant_iter_init(&iter, actions);
    /* An empty list skips the loop and leaves "[]". The comma goes before each entry but the
       first, so no trailing comma needs removing; the hints below use the same scheme after
       resetting `first`. */
    while (g_variant_iter_next(&iter, "&s", &action)) {
        if (!first) {
            g_string_append_c(line, ',');
        }
        first = FALSE;
        append_json_string(line, action);
    }

    g_string_append(line, "],\"hints\":{");
    char const* key = NULL;
    GVariant* value = NULL;
    first = TRUE;
    g_variant_iter_init(&iter, hints);
    /* "v" unwraps the variant, so append_hint sees the type of the content itself. Each round
       yields a new reference to the value, released below, while the key is only borrowed. */
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
        if (!first) {
            g_string_append_c(line, ',');
        }
        first = FALSE;
        append_json_string(line, key);
        g_string_append_c(line, ':');
        append_hint(line, value);
        g_variant_unref(value);
    }
    g_string_append_printf(line, "},\"expire_timeout\":%d}\n", expire_timeout);

    g_variant_unref(actions);
    g_variant_unref(hints);
    return line;
}

/* One write with O_APPEND, so a reader never sees half a record. */
static gboolean append_line(char const* file, GString const* line)
{
    /* The file is opened anew for each record, so a test may delete it between notifications and
       the next one creates it again. */
    int const fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return FALSE;
    }
    /* A short write counts as a failure, just as an error's -1 does. */
    gboolean const written = write(fd, line->str, line->len) == (ssize_t)line->len;
    /* close() stands first so that the descriptor is released after a failed write too. */
    return close(fd) == 0 && written;
}

/* Answers every method of the interface, ending the invocation once on each path, since the return
   functions take it over. Notify gives a fresh id each time; replaces_id is recorded but does not
   affect the answer. */
static void on_method_call(GDBusConnection* connection,
                           char const* sender,
                           char const* object_path,
                           char const* interface_name,
                           char const* method_name,
                           GVariant* parameters,
                           GDBusMethodInvocation* invocation,
                           gpointer user_data)
{
    (void)sender;
    (void)interface_name;
    Daemon* daemon = user_data;
    if (g_strcmp0(method_name, "Notify") == 0) {
        /* The id is used up even when the record cannot be written, so ids may have gaps but never
           repeat a failed one. */
        guint32 const id = ++daemon->last_id;
        GString* line = notify_record(id, parameters);
        gboolean const written = append_line(daemon->records_file, line);
        g_string_free(line, TRUE);
        /* The record is in the file before the caller gets its answer, so a client that has
           received an id can already find its line. */
        if (!written) {
            g_dbus_method_invocation_return_error(invocation, G_IO_ERROR, G_IO_ERROR_FAILED, "cannot append to %s",
                                                  daemon->records_file);
            return;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (g_strcmp0(method_name, "CloseNotification") == 0) {
        guint32 id = 0;
        g_variant_get(parameters, "(u)", &id);
        /* Only ids given out so far, 1 to last_id, cause the signal; with last_id at 2, closing 3
           gets an empty reply and nothing more. Closed ids are not remembered, so closing one
           twice signals twice. */
        if (id != 0 && id <= daemon->last_id) {
            g_dbus_connection_emit_signal(connection, NULL, object_path, BUS_NAME, "NotificationClosed",
                                          g_variant_new("(uu)", id, (guint32)ClosedByCall), NULL);
        }
        g_dbus_method_invocation_return_value(invocation, NULL);
    } else if (g_strcmp0(method_name, "GetCapabilities") == 0) {
        /* "^as" reads the array up to its NULL, so the terminator must stay last. */
        char const* capabilities[] = {"actions", "body", NULL};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else if (g_strcmp0(method_name, "GetServerInformation") == 0) {
        /* The four strings follow the order of the XML: name, vendor, version and spec version. */
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "fake_notification_daemon", "Corvantile", "1.0", "1.2"));
    }
}

/* The interface declares no properties, so the getter and setter stay NULL. */
static GDBusInterfaceVTable const vtable = {on_method_call, NULL, NULL, {0}};

/* GDBus calls this before it asks for the name, so the object is registered by the time clients
   can find the service by name. */
static void on_bus_acquired(GDBusConnection* connection, char const* name, gpointer user_data)
{
    (void)name;
    Daemon* daemon = user_data;
    GError* error = NULL;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection_xml, &error);
    /* A parse error could only come from the constant XML above, so it aborts. Past this point
       `error` is still NULL and can serve the registration. */
    g_assert_no_error(error);
    g_dbus_connection_register_object(connection, OBJECT_PATH, node->interfaces[0], &vtable, daemon, NULL, &error);
    /* The registration holds its own reference to the interface description, so the node can go
       whether or not it succeeded. */
    g_dbus_node_info_unref(node);
    if (error != NULL) {
        fprintf(stderr, "fake_notification_daemon: %s\n", error->message);
        g_error_free(error);
        daemon->status = 1;
        g_main_loop_quit(daemon->loop);
    }
}

static void on_name_acquired(GDBusConnection* connection, char const* name, gpointer user_data)
{
    (void)connection;
    (void)user_data;
    printf("owning %s\n", name);
    /* Standard output is fully buffered when it is a pipe; without the flush, a test waiting for
       this line would not see it while the daemon runs. */
    fflush(stdout);
}

/* Also called when the name was never ours (another owner) or the bus is gone. */
static void on_name_lost(GDBusConnection* connection, char const* name, gpointer user_data)
{
    (void)connection;
    Daemon* daemon = user_data;
    fprintf(stderr, "fake_notification_daemon: %s is not ours (taken, or no bus)\n", name);
    daemon->status = 1;
    g_main_loop_quit(daemon->loop);
}

/* Runs from the main loop rather than inside the signal handler, so it may call GLib freely. The
   status is left alone, which makes a normal end exit with 0. */
static gboolean on_terminate(gpointer user_data)
{
    Daemon* daemon = user_data;
    g_main_loop_quit(daemon->loop);
    return G_SOURCE_REMOVE;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: fake_notification_daemon RECORDS_FILE\n");
        return 2;
    }
    Daemon daemon = {.records_file = argv[1], .loop = g_main_loop_new(NULL, FALSE), .last_id = 0, .status = 0};
    /* The signal sources are in place before the name is requested, so a test may send SIGTERM as
       soon as it reads the "owning" line. */
    g_unix_signal_add(SIGTERM, on_terminate, &daemon);
    g_unix_signal_add(SIGINT, on_terminate, &daemon);
    /* Without queueing, a name that is already taken leads straight to on_name_lost and exit code
       1 instead of a wait for the other owner to leave. The callbacks run once the loop below
       turns. */
    guint const owner = g_bus_own_name(G_BUS_TYPE_SESSION, BUS_NAME, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                       on_bus_acquired, on_name_acquired, on_name_lost, &daemon, NULL);
    g_main_loop_run(daemon.loop);
    g_bus_unown_name(owner);
    g_main_loop_unref(daemon.loop);
    return daemon.status;
}
