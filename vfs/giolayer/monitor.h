/*
 * monitor.h --
 *
 *	Change monitors of files and directories, on GIO's monitors: no
 *	polling of our own, and GIO's only where it cannot do without (a
 *	file whose directory is missing is looked for every 4 seconds).
 *	Includes neither tcl.h nor GIO's headers.
 */

#ifndef VOKIL_GIOLAYER_MONITOR_H
#define VOKIL_GIOLAYER_MONITOR_H

#include <functional>
#include <memory>
#include <string>

#include "result.h"

#pragma GCC visibility push(hidden)

namespace giolayer {

/* What happened; GIO's events, in its order. */
enum class MonitorEvent {
    Changed, ChangesDone, Deleted, Created, AttributeChanged, Unmounted,
    Renamed, MovedIn, MovedOut
};

/* One change. */
struct MonitorNote {
    MonitorEvent event;
    std::string file;		/* the file concerned: the path text given
				 * (a URI without its password), or that
				 * text joined with the name below
				 * it (for a file monitor, its directory's
				 * text joined); a file elsewhere as its
				 * path, or its URI when it has no path */
    std::string other;		/* the other name of a rename or move, made
				 * the same way; empty when there is none */
};

/*
 * Receives the changes. It is called in whichever thread runs GLib's
 * default main context (GIO delivers there), so it must be safe to call
 * from any thread; and it may still be called, once, after its Monitor
 * has gone, when that thread was already delivering.
 */
using MonitorSink = std::function<void(const MonitorNote &)>;

/* A running monitor; it stops when it goes. */
class Monitor {
public:
    struct Impl;
    explicit Monitor(std::unique_ptr<Impl> impl);
    Monitor(const Monitor &) = delete;
    Monitor &operator=(const Monitor &) = delete;
    ~Monitor();

private:
    std::unique_ptr<Impl> impl_;
};

/*
 * Watches the file that text names (which need not exist yet), or with
 * directory the entries of that directory, which must exist ("File not
 * found", "Not a directory"). "Unsupported operation" where the backend
 * cannot monitor (GIO would poll instead).
 */
Expected<std::unique_ptr<Monitor>> watch(const char *text, bool directory,
	MonitorSink sink);

} // namespace giolayer

#pragma GCC visibility pop

#endif /* VOKIL_GIOLAYER_MONITOR_H */
