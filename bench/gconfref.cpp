/*
 * gconfref.cpp --
 *
 *	The reference of the GConf benchmarks: the same work as vokil::gconf
 *	does for bench/gconf.tcl, written straight on the GConf client API
 *	with GConf's default client, as a C++ program would.
 *
 *	    gconfref set dir n		sets dir/k0 .. dir/k<n-1> to 0 .. n-1
 *	    gconfref get dir n		reads them back
 *	    gconfref entries dir times	lists dir's entries, times over
 *	    gconfref fill dir n		sets n keys quickly (fixture only)
 *	    gconfref watch key count	watches key in a GLib main loop; each
 *					change carries the setter's clock
 *	    gconfref idle dir n		n watches below dir, GLib main loop
 *	    gconfref memory dir n	the resident memory n watches below dir
 *					take, in bytes per watch
 *	    gconfref stamp key count ms	sets key to the time, count times,
 *					ms apart (the setter of both sides)
 *
 *	The timed commands print their figure on standard output: the work's
 *	wall time in seconds (set, get, entries), or one latency in
 *	microseconds per change (watch). watch and idle print "ready" once
 *	their watches are in place.
 */

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gconf/gconf-client.h>
#include <glib.h>

namespace {

double
seconds()
{
    return g_get_monotonic_time() / 1e6;
}

void
check(GError *err, const char *what)
{
    if (err != nullptr) {
	std::fprintf(stderr, "gconfref: %s: %s\n", what, err->message);
	std::exit(1);
    }
}

std::string
keyName(const char *dir, int i)
{
    return std::string(dir) + "/k" + std::to_string(i);
}

/*
 * One call before the clock starts, so that the connection to the daemon
 * is up, as it is in the benchmark's tclsh by then.
 */
void
warmUp(GConfClient *client, const char *dir)
{
    GError *err = nullptr;
    GConfValue *value = gconf_client_get(client,
	    (std::string(dir) + "/warm").c_str(), &err);
    check(err, "get");
    if (value != nullptr) {
	gconf_value_free(value);
    }
}

int
doSet(GConfClient *client, const char *dir, int n)
{
    std::vector<std::string> keys;
    for (int i = 0; i < n; i++) {
	keys.push_back(keyName(dir, i));
    }
    warmUp(client, dir);
    double start = seconds();
    for (int i = 0; i < n; i++) {
	GError *err = nullptr;
	gconf_client_set_int(client, keys[i].c_str(), i, &err);
	check(err, "set");
    }
    std::printf("%.6f\n", seconds() - start);
    return 0;
}

int
doGet(GConfClient *client, const char *dir, int n)
{
    std::vector<std::string> keys;
    for (int i = 0; i < n; i++) {
	keys.push_back(keyName(dir, i));
    }
    warmUp(client, dir);
    double start = seconds();
    long sum = 0;
    for (int i = 0; i < n; i++) {
	GError *err = nullptr;
	GConfValue *value = gconf_client_get(client, keys[i].c_str(), &err);
	check(err, "get");
	if (value != nullptr) {
	    if (value->type == GCONF_VALUE_INT) {
		sum += gconf_value_get_int(value);
	    }
	    gconf_value_free(value);
	}
    }
    std::printf("%.6f\n", seconds() - start);
    return sum < 0;
}

int
doEntries(GConfClient *client, const char *dir, int times)
{
    warmUp(client, dir);
    double start = seconds();
    long count = 0;
    for (int t = 0; t < times; t++) {
	GError *err = nullptr;
	GSList *list = gconf_client_all_entries(client, dir, &err);
	check(err, "all_entries");
	for (GSList *l = list; l; l = l->next) {
	    count++;
	    gconf_entry_unref(static_cast<GConfEntry *>(l->data));
	}
	g_slist_free(list);
    }
    std::printf("%.6f\n", seconds() - start);
    return count < 0;
}

int
doFill(GConfClient *client, const char *dir, int n)
{
    GConfChangeSet *cs = gconf_change_set_new();
    for (int i = 0; i < n; i++) {
	gconf_change_set_set_int(cs, keyName(dir, i).c_str(), i);
    }
    GError *err = nullptr;
    gconf_client_commit_change_set(client, cs, FALSE, &err);
    check(err, "commit");
    gconf_change_set_unref(cs);
    gconf_client_suggest_sync(client, &err);
    check(err, "sync");
    return 0;
}

struct Watcher {
    int left;
    GMainLoop *loop;
};

void
latencyNotify(GConfClient *, guint, GConfEntry *entry, gpointer data)
{
    Watcher *w = static_cast<Watcher *>(data);
    const GConfValue *value = gconf_entry_get_value(entry);
    gint64 now = g_get_real_time();
    if (value == nullptr || value->type != GCONF_VALUE_STRING) {
	return;
    }
    gint64 sent = g_ascii_strtoll(gconf_value_get_string(value), nullptr, 10);
    std::printf("%" G_GINT64_FORMAT "\n", now - sent);
    std::fflush(stdout);
    if (--w->left <= 0) {
	g_main_loop_quit(w->loop);
    }
}

std::string
parentDir(const char *key)
{
    const char *slash = std::strrchr(key, '/');
    if (slash == nullptr || slash == key) {
	return "/";
    }
    return std::string(key, slash - key);
}

int
doWatch(GConfClient *client, const char *key, int count)
{
    GError *err = nullptr;
    gconf_client_add_dir(client, parentDir(key).c_str(),
	    GCONF_CLIENT_PRELOAD_NONE, &err);
    check(err, "add_dir");
    Watcher w = {count, g_main_loop_new(nullptr, FALSE)};
    gconf_client_notify_add(client, key, latencyNotify, &w, nullptr, &err);
    check(err, "notify_add");
    std::printf("ready\n");
    std::fflush(stdout);
    g_main_loop_run(w.loop);
    g_main_loop_unref(w.loop);
    return 0;
}

void
idleNotify(GConfClient *, guint, GConfEntry *, gpointer)
{
}

int
doIdle(GConfClient *client, const char *dir, int n)
{
    GError *err = nullptr;
    gconf_client_add_dir(client, dir, GCONF_CLIENT_PRELOAD_NONE, &err);
    check(err, "add_dir");
    for (int i = 0; i < n; i++) {
	gconf_client_notify_add(client, keyName(dir, i).c_str(), idleNotify,
		nullptr, nullptr, &err);
	check(err, "notify_add");
    }
    std::printf("ready\n");
    std::fflush(stdout);
    GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}

/* The resident set of this process in KiB (VmRSS), or -1. */
long
residentKib()
{
    std::FILE *f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) {
	return -1;
    }
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof(line), f) != nullptr) {
	if (std::sscanf(line, "VmRSS: %ld", &kib) == 1) {
	    break;
	}
    }
    std::fclose(f);
    return kib;
}

/*
 * The growth of the resident set with n watches on keys of one directory,
 * as doIdle sets them up, after one watch that brings everything a first
 * watch needs in.
 */
int
doMemory(GConfClient *client, const char *dir, int n)
{
    GError *err = nullptr;
    gconf_client_add_dir(client, dir, GCONF_CLIENT_PRELOAD_NONE, &err);
    check(err, "add_dir");
    gconf_client_notify_add(client, (std::string(dir) + "/warm").c_str(),
	    idleNotify, nullptr, nullptr, &err);
    check(err, "notify_add");
    std::vector<std::string> keys;
    for (int i = 0; i < n; i++) {
	keys.push_back(keyName(dir, i));
    }
    long before = residentKib();
    for (int i = 0; i < n; i++) {
	gconf_client_notify_add(client, keys[i].c_str(), idleNotify,
		nullptr, nullptr, &err);
	check(err, "notify_add");
    }
    std::printf("%.1f\n", (residentKib() - before) * 1024.0 / n);
    return 0;
}

int
doStamp(GConfClient *client, const char *key, int count, int ms)
{
    for (int i = 0; i < count; i++) {
	if (i > 0) {
	    g_usleep(ms * 1000);
	}
	std::string now = std::to_string(g_get_real_time());
	GError *err = nullptr;
	gconf_client_set_string(client, key, now.c_str(), &err);
	check(err, "set");
    }
    return 0;
}

} // namespace

int
main(int argc, char **argv)
{
    if (argc < 4) {
	std::fprintf(stderr, "usage: gconfref"
		" set|get|entries|fill|watch|idle|memory|stamp key-or-dir n ?ms?\n");
	return 2;
    }
    const char *what = argv[1];
    const char *name = argv[2];
    int n = std::atoi(argv[3]);
    GConfClient *client = gconf_client_get_default();
    if (client == nullptr) {
	std::fprintf(stderr, "gconfref: no GConf client\n");
	return 1;
    }
    int rc;
    if (std::strcmp(what, "set") == 0) {
	rc = doSet(client, name, n);
    } else if (std::strcmp(what, "get") == 0) {
	rc = doGet(client, name, n);
    } else if (std::strcmp(what, "entries") == 0) {
	rc = doEntries(client, name, n);
    } else if (std::strcmp(what, "fill") == 0) {
	rc = doFill(client, name, n);
    } else if (std::strcmp(what, "watch") == 0) {
	rc = doWatch(client, name, n);
    } else if (std::strcmp(what, "idle") == 0) {
	rc = doIdle(client, name, n);
    } else if (std::strcmp(what, "memory") == 0) {
	rc = doMemory(client, name, n);
    } else if (std::strcmp(what, "stamp") == 0 && argc > 4) {
	rc = doStamp(client, name, n, std::atoi(argv[4]));
    } else {
	std::fprintf(stderr, "gconfref: unknown work %s\n", what);
	rc = 2;
    }
    g_object_unref(client);
    return rc;
}
