/*
 * settingsref.cpp --
 *
 *	The reference of the settings benchmarks: the same work as
 *	vokil::settings does for bench/settings.tcl, written straight on
 *	GSettings and GDBus with GLib's main loop, as a C++ program would.
 *
 *	    settingsref set schema key n	sets the integer key n times,
 *						then waits for the writes
 *	    settingsref get schema key n	reads the key n times
 *	    settingsref watch schema key count	watches the string key in a
 *						GLib main loop; each change
 *						carries the setter's clock
 *	    settingsref stamp schema key count ms
 *						sets the key to the clock,
 *						count times, ms apart (the
 *						setter of both sides)
 *	    settingsref portal count		watches the portal's
 *						appearance in a GLib loop
 *	    settingsref toggle count ms		switches the colour scheme
 *						between dark and light
 *	    settingsref idle schema n		n change handlers on the
 *						schema's keys, GLib loop
 *
 *	set and get print the work's wall time in seconds; watch prints one
 *	latency in microseconds per change; portal prints the clock (real
 *	time, microseconds) at each change of the colour scheme, toggle the
 *	clock just before each switch. watch, portal and idle print "ready"
 *	once their handlers are in place.
 */

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gio/gio.h>

namespace {

double
seconds()
{
    return g_get_monotonic_time() / 1e6;
}

void
ready()
{
    std::printf("ready\n");
    std::fflush(stdout);
}

int
doSet(GSettings *settings, const char *key, int n)
{
    double start = seconds();
    for (int i = 0; i < n; i++) {
	g_settings_set_int(settings, key, 16 + i % 64);
    }
    g_settings_sync();
    std::printf("%.6f\n", seconds() - start);
    return 0;
}

int
doGet(GSettings *settings, const char *key, int n)
{
    double start = seconds();
    long sum = 0;
    for (int i = 0; i < n; i++) {
	GVariant *value = g_settings_get_value(settings, key);
	sum += g_variant_get_int32(value);
	g_variant_unref(value);
    }
    std::printf("%.6f\n", seconds() - start);
    return sum < 0;
}

struct Watcher {
    int left;
    GMainLoop *loop;
};

void
stampChanged(GSettings *settings, const char *key, gpointer data)
{
    Watcher *w = static_cast<Watcher *>(data);
    /* The clock after the value, as a script sees it in %v. */
    char *text = g_settings_get_string(settings, key);
    gint64 now = g_get_real_time();
    gint64 sent = g_ascii_strtoll(text, nullptr, 10);
    g_free(text);
    if (sent == 0) {
	return;
    }
    std::printf("%" G_GINT64_FORMAT "\n", now - sent);
    std::fflush(stdout);
    if (--w->left <= 0) {
	g_main_loop_quit(w->loop);
    }
}

int
doWatch(GSettings *settings, const char *key, int count)
{
    Watcher w = {count, g_main_loop_new(nullptr, FALSE)};
    std::string signal = std::string("changed::") + key;
    g_signal_connect(settings, signal.c_str(), G_CALLBACK(stampChanged), &w);
    /* GSettings reports changes of keys that have been read. */
    g_free(g_settings_get_string(settings, key));
    ready();
    g_main_loop_run(w.loop);
    g_main_loop_unref(w.loop);
    return 0;
}

int
doStamp(GSettings *settings, const char *key, int count, int ms)
{
    for (int i = 0; i < count; i++) {
	if (i > 0) {
	    g_usleep(ms * 1000);
	}
	std::string now = std::to_string(g_get_real_time());
	g_settings_set_string(settings, key, now.c_str());
	g_settings_sync();
    }
    return 0;
}

void
portalChanged(GDBusConnection *, const char *, const char *, const char *,
	const char *, GVariant *parameters, gpointer data)
{
    const char *key;
    GVariant *value;
    g_variant_get(parameters, "(&s&sv)", nullptr, &key, &value);
    g_variant_unref(value);
    if (std::strcmp(key, "color-scheme") != 0) {
	return;
    }
    std::printf("%" G_GINT64_FORMAT "\n", g_get_real_time());
    std::fflush(stdout);
    Watcher *w = static_cast<Watcher *>(data);
    if (--w->left <= 0) {
	g_main_loop_quit(w->loop);
    }
}

int
doPortal(int count)
{
    GError *err = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (bus == nullptr) {
	std::fprintf(stderr, "settingsref: %s\n", err->message);
	return 1;
    }
    Watcher w = {count, g_main_loop_new(nullptr, FALSE)};
    g_dbus_connection_signal_subscribe(bus, "org.freedesktop.portal.Desktop",
	    "org.freedesktop.portal.Settings", "SettingChanged",
	    "/org/freedesktop/portal/desktop", "org.freedesktop.appearance",
	    G_DBUS_SIGNAL_FLAGS_NONE, portalChanged, &w, nullptr);
    /* The portal is started now, not at the first change. */
    const char *spaces[] = {"org.freedesktop.appearance", nullptr};
    GVariant *reply = g_dbus_connection_call_sync(bus,
	    "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
	    "org.freedesktop.portal.Settings", "ReadAll",
	    g_variant_new("(^as)", spaces), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
	    &err);
    if (reply == nullptr) {
	std::fprintf(stderr, "settingsref: %s\n", err->message);
	return 1;
    }
    g_variant_unref(reply);
    ready();
    g_main_loop_run(w.loop);
    g_main_loop_unref(w.loop);
    g_object_unref(bus);
    return 0;
}

int
doToggle(int count, int ms)
{
    GSettings *settings = g_settings_new("org.gnome.desktop.interface");
    for (int i = 0; i < count; i++) {
	if (i > 0) {
	    g_usleep(ms * 1000);
	}
	std::printf("%" G_GINT64_FORMAT "\n", g_get_real_time());
	std::fflush(stdout);
	g_settings_set_string(settings, "color-scheme",
		i % 2 ? "prefer-light" : "prefer-dark");
	g_settings_sync();
    }
    g_object_unref(settings);
    return 0;
}

void
idleChanged(GSettings *, const char *, gpointer)
{
}

int
doIdle(GSettings *settings, int n)
{
    GSettingsSchema *schema = nullptr;
    g_object_get(settings, "settings-schema", &schema, nullptr);
    char **keys = g_settings_schema_list_keys(schema);
    int count = g_strv_length(keys);
    for (int i = 0; i < n && count > 0; i++) {
	const char *key = keys[i % count];
	std::string signal = std::string("changed::") + key;
	g_signal_connect(settings, signal.c_str(), G_CALLBACK(idleChanged),
		nullptr);
	g_variant_unref(g_settings_get_value(settings, key));
    }
    g_strfreev(keys);
    g_settings_schema_unref(schema);
    ready();
    GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}

} // namespace

int
main(int argc, char **argv)
{
    if (argc < 3) {
	std::fprintf(stderr, "usage: settingsref"
		" set|get|watch|stamp|portal|toggle|idle ?schema? ?key? n ?ms?\n");
	return 2;
    }
    const char *what = argv[1];
    if (std::strcmp(what, "portal") == 0) {
	return doPortal(std::atoi(argv[2]));
    }
    if (std::strcmp(what, "toggle") == 0 && argc > 3) {
	return doToggle(std::atoi(argv[2]), std::atoi(argv[3]));
    }
    GSettings *settings = g_settings_new(argv[2]);
    int rc = 2;
    if (std::strcmp(what, "idle") == 0 && argc > 3) {
	rc = doIdle(settings, std::atoi(argv[3]));
    } else if (argc > 4) {
	const char *key = argv[3];
	int n = std::atoi(argv[4]);
	if (std::strcmp(what, "set") == 0) {
	    rc = doSet(settings, key, n);
	} else if (std::strcmp(what, "get") == 0) {
	    rc = doGet(settings, key, n);
	} else if (std::strcmp(what, "watch") == 0) {
	    rc = doWatch(settings, key, n);
	} else if (std::strcmp(what, "stamp") == 0 && argc > 5) {
	    rc = doStamp(settings, key, n, std::atoi(argv[5]));
	}
    }
    if (rc == 2) {
	std::fprintf(stderr, "settingsref: unknown work %s\n", what);
    }
    g_object_unref(settings);
    return rc;
}
