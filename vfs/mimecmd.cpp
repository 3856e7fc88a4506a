/*
 * mimecmd.cpp --
 *
 *	The vokil::mime command: applications for a MIME type, what the MIME
 *	database knows of a type and of an application, and launching.
 */

#include "vokilvfs.h"

#include "vokilguards.h"

extern "C" int
vokilMimeCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]) noexcept
try {
    if (objc < 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "subCommand");
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj("not yet available", -1));
    return TCL_ERROR;
} catch (...) {
    return vokil::commandFailed(interp);
}
