/*
 * init.cpp --
 *
 *	Entry point of the base package Vokil. The package has no Tcl
 *	commands: it offers the C interface of vokil.h to the extensions
 *	VokilVFS and VokilGconf, and makes Tcl's event loop drive GLib's
 *	default main context, which delivers GConf's change notifications.
 */

#include <tcl.h>

#include "vokil.h"
#include "vokilInt.h"

/*
 *----------------------------------------------------------------------
 *
 * Vokil_Init --
 *
 *	Loads the package into an interpreter: binds the Tcl stub table,
 *	installs the GLib main-loop event source of the calling thread (once
 *	per thread) and provides the package Vokil.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the message of the failing step.
 *
 *----------------------------------------------------------------------
 */

extern "C" VOKIL_EXTERN int
Vokil_Init(
    Tcl_Interp *interp)		/* interpreter to load into */
try {
    if (Tcl_InitStubs(interp, "8.6-", 0) == nullptr) {
	return TCL_ERROR;
    }
    vokil::detail::installMainLoop();
    return Tcl_PkgProvide(interp, "Vokil", VOKIL_VERSION);
} catch (...) {
    return TCL_ERROR;
}
