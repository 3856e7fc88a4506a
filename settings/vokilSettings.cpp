/*
 * vokilSettings.cpp --
 *
 *	Entry point of the VokilSettings package: binds the stub table,
 *	requires the base package, registers vokil::settings, and makes sure
 *	that what the scripts set reaches the database before the process
 *	exits.
 */

#include "vokilsettings.h"

namespace vokilsettings {

namespace {

/*
 * GSettings hands a change to its backend and returns before it is
 * written; dconf's writes go out from a thread of their own. Waiting
 * for them at exit keeps a normal exit from losing the last changes.
 */
void
syncAtExit(
    ClientData) noexcept
{
    g_settings_sync();
}

} // namespace

} // namespace vokilsettings

/*
 *----------------------------------------------------------------------
 *
 * Vokilsettings_Init --
 *
 *	Loads the package into an interpreter. The base package drives
 *	GLib's default main context from Tcl's event loop, which is how
 *	GSettings' change signals reach the scripts of onChanged.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the message of the step that failed.
 *
 * Side effects:
 *	Provides VokilSettings 0.9.91, creates vokil::settings (and the
 *	namespace vokil when there is none yet), and once per process an
 *	exit handler that waits for pending writes.
 *
 *----------------------------------------------------------------------
 */

extern "C" __attribute__((visibility("default"))) int
Vokilsettings_Init(
    Tcl_Interp *interp)		/* the interpreter that loads the package */
{
    if (Tcl_InitStubs(interp, "8.6-", 0) == nullptr) {
	return TCL_ERROR;
    }
    if (Tcl_PkgRequire(interp, "Vokil", VOKIL_VERSION, 0) == nullptr) {
	return TCL_ERROR;
    }
    if (Tcl_PkgProvide(interp, "VokilSettings", VOKIL_VERSION) != TCL_OK) {
	return TCL_ERROR;
    }
    if (Tcl_FindNamespace(interp, "::vokil", nullptr, 0) == nullptr
	    && Tcl_CreateNamespace(interp, "::vokil", nullptr,
		    nullptr) == nullptr) {
	return TCL_ERROR;
    }
    if (Tcl_CreateObjCommand(interp, "::vokil::settings",
	    vokilsettings::settingsCmd, nullptr, nullptr) == nullptr) {
	return TCL_ERROR;
    }
    static gsize exitHandlerMade = 0;
    if (g_once_init_enter(&exitHandlerMade)) {
	Tcl_CreateExitHandler(vokilsettings::syncAtExit, nullptr);
	g_once_init_leave(&exitHandlerMade, 1);
    }
    return TCL_OK;
}
