/*
 * monitor.cpp --
 *
 *	Monitors on GFileMonitor, reporting moves within a directory as
 *	renames (G_FILE_MONITOR_WATCH_MOVES). GIO emits "changed" on the main
 *	context that was the thread's default when the monitor was made; the
 *	handler turns each event into a MonitorNote for the sink.
 *
 *	What GIO folds, before anything reaches us: a run of writes to one
 *	file gives one "changed" at once and at most one more per rate-limit
 *	period (800 ms), and "changesDone" once the writer closes it (or a
 *	while after the last change); moves in pairs become one "renamed",
 *	"movedIn" or "movedOut".
 *
 *	What we add: a file watched that another file is renamed or moved
 *	onto (how gedit and sed -i save) is given "changed" and
 *	"changesDone" after the rename, as a write in place would be; GIO
 *	reports only the rename.
 */

#include <cstring>

#include "monitor.h"

#include "backend.h"
#include "descriptors.h"
#include "paths.h"

namespace giolayer {

namespace {

/*
 * What the handler needs, fixed when the monitor is made, so that it may
 * be read from any thread. GLib frees it when the handler is gone and no
 * longer running.
 */
struct Watched {
    MonitorSink sink;
    bool directory = false;	/* whether the entries of a directory are
				 * watched, rather than one file */
    GObj<GFile> file;		/* the file or directory watched */
    std::string text;		/* its path text, as given (a URI without
				 * its password) */
    GObj<GFile> base;		/* the directory names are joined below:
				 * the watched directory, or the watched
				 * file's parent; may be null */
    std::string baseText;	/* its path text */

    std::string textOf(GFile *other) const {
	if (g_file_equal(other, file.get())) {
	    return text;
	}
	if (base) {
	    GText below(g_file_get_relative_path(base.get(), other));
	    if (below) {
		return joinText(baseText, below.get());
	    }
	}
	GText path(g_file_get_path(other));
	if (path) {
	    return path.get();
	}
	GText uri(g_file_get_uri(other));
	return uri.get();
    }
};

void
freeWatched(
    gpointer data,
    GClosure *) noexcept
{
    delete static_cast<Watched *>(data);
}

/* The path text of the directory that holds what text names. */
std::string
parentText(
    const std::string &text)
{
    std::size_t slash = text.find_last_of('/');
    if (slash == std::string::npos) {
	return {};
    }
    return text.substr(0, slash == 0 ? 1 : slash);
}

/*
 * Whether an event of a file monitor says that another file now stands
 * under the watched name: renamed onto it within its directory, or
 * moved there from elsewhere.
 */
bool
replacedByMove(
    const Watched &watched,
    GFileMonitorEvent event,
    GFile *file,		/* the file concerned */
    GFile *other)		/* the other name of a move, or null */
{
    switch (event) {
    case G_FILE_MONITOR_EVENT_RENAMED:
	return other != nullptr && g_file_equal(other, watched.file.get());
    case G_FILE_MONITOR_EVENT_MOVED_IN:
	return g_file_equal(file, watched.file.get());
    default:
	return false;
    }
}

/* The handler of "changed". */
void
changedProc(
    GFileMonitor *,
    GFile *file,		/* the file concerned */
    GFile *other,		/* the other name of a move, or null */
    GFileMonitorEvent event,
    gpointer data) noexcept	/* the Watched */
try {
    const Watched *watched = static_cast<const Watched *>(data);
    MonitorEvent kind;
    switch (event) {
    case G_FILE_MONITOR_EVENT_CHANGED: kind = MonitorEvent::Changed; break;
    case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
	kind = MonitorEvent::ChangesDone;
	break;
    case G_FILE_MONITOR_EVENT_DELETED: kind = MonitorEvent::Deleted; break;
    case G_FILE_MONITOR_EVENT_CREATED: kind = MonitorEvent::Created; break;
    case G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED:
	kind = MonitorEvent::AttributeChanged;
	break;
    case G_FILE_MONITOR_EVENT_UNMOUNTED:
	kind = MonitorEvent::Unmounted;
	break;
    case G_FILE_MONITOR_EVENT_RENAMED: kind = MonitorEvent::Renamed; break;
    case G_FILE_MONITOR_EVENT_MOVED_IN: kind = MonitorEvent::MovedIn; break;
    case G_FILE_MONITOR_EVENT_MOVED_OUT:
	kind = MonitorEvent::MovedOut;
	break;
    default:
	/* PRE_UNMOUNT, and MOVED, which WATCH_MOVES replaces. */
	return;
    }
    MonitorNote note{kind, watched->textOf(file),
	    other != nullptr ? watched->textOf(other) : std::string()};
    watched->sink(note);
    if (!watched->directory && replacedByMove(*watched, event, file, other)) {
	watched->sink({MonitorEvent::Changed, watched->text, {}});
	watched->sink({MonitorEvent::ChangesDone, watched->text, {}});
    }
} catch (...) {
    /* A note that cannot be made is lost; nothing unwinds into GLib. */
}

} // namespace

struct Monitor::Impl {
    GObj<GFileMonitor> monitor;
    gulong handler = 0;
};

Monitor::Monitor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Monitor::~Monitor()
{
    g_signal_handler_disconnect(impl_->monitor.get(), impl_->handler);
    g_file_monitor_cancel(impl_->monitor.get());
}

Expected<std::unique_ptr<Monitor>>
watch(const char *text, bool directory, MonitorSink sink)
{
    /* GLib ends the process when its monitor helpers get no descriptor. */
    if (!vokil::descriptorsLeft()) {
	return Result::TooManyOpenFiles;
    }
    Expected<ServedLocation> where = serveScriptText(text);
    if (!where) {
	return where.status();
    }
    const Backend *backend = &where->backend();
    /* GIO watches a name the system refuses as if it were just missing. */
    if (const std::string *local = backend->localPath()) {
	Status fits = localNameFits(*local);
	if (!fits) {
	    return fits;
	}
    }
    GObj<GFile> file = std::move(where->file);
    GFileMonitorFlags flags = G_FILE_MONITOR_WATCH_MOVES;
    if (directory) {
	GObj<GFileInfo> info;
	Status status = backend->callOn(file.get(), [&](GError **error) {
	    info.reset(g_file_query_info(file.get(),
		    G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE,
		    nullptr, error));
	    return info != nullptr;
	}, false);
	if (!status) {
	    return status;
	}
	if (g_file_info_get_file_type(info.get()) != G_FILE_TYPE_DIRECTORY) {
	    return Result::NotADirectory;
	}
    }
    GObj<GFileMonitor> monitor;
    Status status = backend->callOn(file.get(), [&](GError **error) {
	monitor.reset(directory
		? g_file_monitor_directory(file.get(), flags, nullptr, error)
		: g_file_monitor_file(file.get(), flags, nullptr, error));
	return monitor != nullptr;
    }, false);
    if (!status) {
	return status;
    }
    /*
     * Where the backend has no monitors, GIO hands out one that polls
     * every few seconds instead: not a monitor in our sense.
     */
    if (std::strcmp(G_OBJECT_TYPE_NAME(monitor.get()), "GPollFileMonitor")
	    == 0) {
	g_file_monitor_cancel(monitor.get());
	return Result::NotSupported;
    }

    std::unique_ptr<Watched> watched(new Watched);
    watched->sink = std::move(sink);
    watched->text = shownText(text);
    watched->directory = directory;
    if (directory) {
	watched->base = backend->gfile();
	watched->baseText = watched->text;
    } else {
	watched->base.reset(g_file_get_parent(file.get()));
	watched->baseText = parentText(watched->text);
    }
    watched->file = std::move(file);

    std::unique_ptr<Monitor::Impl> impl(new Monitor::Impl);
    impl->handler = g_signal_connect_data(monitor.get(), "changed",
	    G_CALLBACK(changedProc), watched.release(), freeWatched,
	    static_cast<GConnectFlags>(0));
    impl->monitor = std::move(monitor);
    return std::unique_ptr<Monitor>(new Monitor(std::move(impl)));
}

} // namespace giolayer
