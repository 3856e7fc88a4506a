/*
 * mount.h --
 *
 *	Mounting on demand for the GIO backend of the file layer: a GVfs
 *	location (sftp, dav, ftp ...) is reachable only once its volume is
 *	mounted, and GIO answers G_IO_ERROR_NOT_MOUNTED until then. Also
 *	what a process must do when a location was unmounted, and perhaps
 *	mounted again, behind its back.
 *
 *	How a GIO call is made (call, then on failure):
 *	  - staleMount(error): refreshMounts() and call again; at most
 *	    staleMountRetries times in a row. GIO drops its cached mount
 *	    only once the old backend process has gone (GVfs 1.50's linger
 *	    some 1.5 s after an unmount) and one more call has failed stale;
 *	    then the call reaches the new mount or answers NOT_MOUNTED;
 *	  - G_IO_ERROR_NOT_MOUNTED: mountEnclosingVolume(file, password), then
 *	    call again; a failed mount is the call's failure, its Status
 *	    as returned (Result and GIO's message). NOT_MOUNTED again after
 *	    a mount that succeeded: GVfs is still unmounting the old backend
 *	    ("Backend currently unmounting") and calls it mounted meanwhile;
 *	    refreshMounts() and mount again, for 5 s at most.
 *	The password is the one of the URI text as the script gave it (GIO
 *	drops it when it parses a URI), empty when there was none.
 */

#ifndef VOKIL_GIOLAYER_MOUNT_H
#define VOKIL_GIOLAYER_MOUNT_H

#include <string>

#include <gio/gio.h>

#include "result.h"

#pragma GCC visibility push(hidden)

namespace giolayer {

/*
 * Mounts the volume that holds file and waits for it, 30 seconds at most,
 * in a loop of its own (nothing else of the process runs meanwhile: no
 * Tcl event, no GLib source of the default context). Nobody is asked:
 * the server's password request is answered with password, once (asked
 * again means it was wrong), or anonymously where the server offers that
 * and no password was given; every other question (an unknown host key,
 * a choice) is answered "abort". Where the backend will not mount from
 * file itself (GVfs's WebDAV backend mounts only from an existing
 * folder), the folders above it are tried, nearest first, within the
 * same 30 seconds. Ok when the volume is mounted, also when it was
 * already; otherwise the closest Result (LoginFailed,
 * AccessDenied, HostNotFound, ServiceNotAvailable, Timeout ...) with
 * GIO's message, never holding the password, as the detail.
 */
Status mountEnclosingVolume(GFile *file, const std::string &password);

/*
 * Whether error says that GIO's cached picture of the mounts went stale:
 * the GVfs backend process or the mount object that an earlier call
 * reached is gone (an unmount by another process, a new mount since), or
 * is going: a backend that lost its server's connection answers "closed"
 * to what reaches it until it has unmounted itself. GIO's caches learn of it only from signals dispatched on the default
 * main context, and from a failed call; see refreshMounts.
 */
bool staleMount(const GError *error);

/*
 * Lets GIO's mount caches catch up after staleMount: dispatches what is
 * pending on the default main context (GIO's own notices of a closed
 * backend connection among them; other sources that are due run too,
 * as they would in the script's next "update"), waiting up to 250 ms
 * for a notice still on its way.
 */
void refreshMounts();

/* How many stale-mount failures in a row a call retries (5 s in all). */
constexpr int staleMountRetries = 20;

} // namespace giolayer

#pragma GCC visibility pop

#endif /* VOKIL_GIOLAYER_MOUNT_H */
