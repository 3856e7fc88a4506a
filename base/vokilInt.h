/*
 * vokilInt.h --
 *
 *	Declarations shared by the sources of the base package only. Nothing
 *	here is exported from the library (symbols are hidden by default).
 */

#ifndef VOKIL_INT_H
#define VOKIL_INT_H

namespace vokil {
namespace detail {

/*
 * Makes Tcl's event loop of the calling thread drive GLib's default main
 * context. Safe to call more than once per thread; the first call does the
 * work and arranges its undoing when the thread's Tcl state is finalized.
 */
void installMainLoop();

} // namespace detail
} // namespace vokil

#endif /* VOKIL_INT_H */
