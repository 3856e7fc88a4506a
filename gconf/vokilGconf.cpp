/*
 * vokilGconf.cpp --
 *
 *	Entry point of the VokilGconf package: binds the stub table, requires
 *	the base package and registers vokil::gconf.
 */

#include "vokilgconf.h"

/*
 *----------------------------------------------------------------------
 *
 * Vokilgconf_Init --
 *
 *	Loads the package into an interpreter. The base package Vokil also
 *	drives GLib's default main context from Tcl's event loop, which is
 *	how GConf's change notifications reach the scripts of onChanged.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the message of the step that failed.
 *
 * Side effects:
 *	Provides VokilGconf 0.9.91 and creates the command vokil::gconf
 *	(and the namespace vokil when there is none yet).
 *
 *----------------------------------------------------------------------
 */

extern "C" VOKIL_EXPORT int
Vokilgconf_Init(
    Tcl_Interp *interp)		/* the interpreter that loads the package */
{
    if (Tcl_InitStubs(interp, "8.6-", 0) == nullptr) {
	return TCL_ERROR;
    }
    if (Tcl_PkgRequire(interp, "Vokil", VOKIL_VERSION, 0) == nullptr) {
	return TCL_ERROR;
    }
    if (Tcl_PkgProvide(interp, "VokilGconf", VOKIL_VERSION) != TCL_OK) {
	return TCL_ERROR;
    }
    if (Tcl_FindNamespace(interp, "::vokil", nullptr, 0) == nullptr
	    && Tcl_CreateNamespace(interp, "::vokil", nullptr,
		    nullptr) == nullptr) {
	return TCL_ERROR;
    }
    if (Tcl_CreateObjCommand(interp, "::vokil::gconf", vokilgconf::gconfCmd,
	    nullptr, nullptr) == nullptr) {
	return TCL_ERROR;
    }
    return TCL_OK;
}
