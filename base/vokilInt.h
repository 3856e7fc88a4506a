/*
 * vokilInt.h --
 *
 *	Declarations shared by the sources of the base package only. Nothing
 *	here is exported from the library (symbols are hidden by default).
 */

#ifndef VOKIL_INT_H
#define VOKIL_INT_H

#include <mutex>

#include <tcl.h>

namespace vokil {
namespace detail {

/*
 * Tcl event flags under which GLib's sources, and the work handed over
 * from them to an interpreter's thread, are served.
 */
constexpr int GLIB_EVENTS = TCL_FILE_EVENTS | TCL_TIMER_EVENTS;

/*
 * Guards the base package's process-wide state: the threads waiting for
 * GLib's default context (mainloop.cpp) and the inboxes of the threads
 * that receive delivered work (deliver.cpp). Held only for short steps
 * that call out to nothing but GLib's context ownership and Tcl's
 * event queue; the dispatch lock may be held when it is taken, never
 * the other way round.
 */
extern std::mutex stateMutex;

/*
 * Makes Tcl's event loop of the calling thread drive GLib's default main
 * context. Safe to call more than once per thread; the first call does the
 * work and arranges its undoing when the thread's Tcl state is finalized.
 */
void installMainLoop();

/*
 * Runs the work delivered to the calling thread so far (deliver.cpp);
 * called by the main loop after each dispatch, outside the dispatch lock.
 */
void serveInbox();

} // namespace detail
} // namespace vokil

#endif /* VOKIL_INT_H */
