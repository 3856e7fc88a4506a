/*
 * descriptors.h --
 *
 *	Whether the process can still open a few descriptors. GLib makes some
 *	descriptors on its own behalf in the middle of a call (the wakeup of
 *	a main context it makes for a D-Bus call waited on, for one) and ends
 *	the whole process when it cannot; the callers that reach such code
 *	ask here first and fail as "Too many open files" instead. Another
 *	thread may still take the last ones in between; this only keeps a
 *	process that has run out from being ended for it.
 *
 *	Header only, like vokilguards.h; no Tcl or GLib header needed.
 */

#ifndef VOKIL_DESCRIPTORS_H
#define VOKIL_DESCRIPTORS_H

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace vokil {

/* The descriptors a call through GLib may need on its own at most. */
constexpr int SPARE_DESCRIPTORS = 8;

/*
 * False when fewer than SPARE_DESCRIPTORS more descriptors can be opened
 * (the process's or the system's limit is reached); true otherwise, also
 * where /dev/null itself cannot be opened.
 */
inline bool
descriptorsLeft()
{
    int fds[SPARE_DESCRIPTORS];
    int made = 0;
    bool exhausted = false;
    while (made < SPARE_DESCRIPTORS) {
	fds[made] = open("/dev/null", O_RDONLY | O_CLOEXEC);
	if (fds[made] < 0) {
	    exhausted = errno == EMFILE || errno == ENFILE;
	    break;
	}
	made++;
    }
    for (int i = 0; i < made; i++) {
	close(fds[i]);
    }
    return !exhausted;
}

} // namespace vokil

#endif /* VOKIL_DESCRIPTORS_H */
