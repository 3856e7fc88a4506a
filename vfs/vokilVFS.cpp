/*
 * vokilVFS.cpp --
 *
 *	Entry point of the VokilVFS package, and the small functions that all
 *	of its commands share: turning a script's path text into a location
 *	of the file layer, and the error convention of the commands.
 */

#include "vokilvfs.h"
#include "pathtext.h"
#include "tclfs.h"

#include "vokilguards.h"

namespace vokilvfs {

/*
 *----------------------------------------------------------------------
 *
 * fail --
 *
 *	The error convention of the package: the message alone as the
 *	result and errorCode {VOKIL VFS name message}, with a fifth word,
 *	the underlying library's own message, when there is one; so scripts
 *	can trap a kind of failure without matching message texts. A failure
 *	of the file layer is named and described by its result: NAME is
 *	GnomeVFS's enum name without its GNOME_VFS_ERROR_ prefix (NOT_FOUND,
 *	FILE_EXISTS, ...), the message its description.
 *
 * Results:
 *	TCL_ERROR.
 *
 *----------------------------------------------------------------------
 */

int
fail(
    Tcl_Interp *interp,		/* receives message and errorCode */
    const char *name,		/* the kind of failure */
    const std::string &message,	/* the result */
    const std::string &detail)	/* more from the library, or empty */
{
    return vokil::reportError(interp, {"VOKIL", "VFS", name}, message.data(),
	    static_cast<Tcl_Size>(message.size()),
	    detail.empty() ? nullptr : detail.data(),
	    static_cast<Tcl_Size>(detail.size()));
}

int
fail(
    Tcl_Interp *interp,		/* receives message and errorCode */
    const giolayer::Status &status)	/* what the file layer answered */
{
    return fail(interp, giolayer::resultName(status.result()),
	    giolayer::resultText(status.result()), status.detail());
}

/*
 *----------------------------------------------------------------------
 *
 * scriptLocation --
 *
 *	The location of a script's path text (Location::fromScriptText):
 *	the one way the commands turn a script's path into a location. Only
 *	the first character decides: a leading "~" is expanded to the home
 *	directory (or a user's), a leading "." is joined to the current
 *	directory as written (no normalisation), and anything else
 *	(absolute paths, URIs, other relative names) is taken unchanged. A
 *	location the text does not name still comes back: its operations
 *	report why.
 *
 * Results:
 *	The location, or none with the failure in the interpreter ("File
 *	not found" for a "." name without a current directory).
 *
 *----------------------------------------------------------------------
 */

std::optional<giolayer::Location>
scriptLocation(
    Tcl_Interp *interp,		/* receives the failure */
    Tcl_Obj *objPtr)		/* the path text */
{
    giolayer::Expected<giolayer::Location> where =
	    giolayer::Location::fromScriptText(textToName(objPtr));
    if (!where) {
	fail(interp, where.status());
	return std::nullopt;
    }
    return std::move(where.value());
}

} // namespace vokilvfs

/*
 *----------------------------------------------------------------------
 *
 * Vokilvfs_Init --
 *
 *	Loads the package into an interpreter: binds the stub table,
 *	requires the base package, provides VokilVFS, initialises the file
 *	layer and creates vokil::file, vokil::mime, vokil::transfer,
 *	vokil::monitor and vokil::filesystem. The first failing step ends
 *	it with the message that step left.
 *
 * Results:
 *	TCL_OK or TCL_ERROR.
 *
 *----------------------------------------------------------------------
 */

extern "C" VOKIL_EXPORT int
Vokilvfs_Init(
    Tcl_Interp *interp)		/* the interpreter loading the package */
{
    /* Tcl 8.6 or any later, Tcl 9 included. */
    if (Tcl_InitStubs(interp, "8.6-", 0) == nullptr) {
	return TCL_ERROR;
    }
    if (Tcl_PkgRequire(interp, "Vokil", VOKIL_VERSION, 0) == nullptr) {
	return TCL_ERROR;
    }
    if (Tcl_PkgProvide(interp, "VokilVFS", VOKIL_VERSION) != TCL_OK) {
	return TCL_ERROR;
    }
    giolayer::initialize();
    /* GIO's notices of changed mounts are taken in under GLib's lock. */
    giolayer::setDispatchLock(vokilDispatchLock, vokilDispatchUnlock);

    /*
     * The commands live in the namespace vokil; make sure it is there
     * rather than rely on the base package having made it.
     */
    if (Tcl_FindNamespace(interp, "::vokil", nullptr, 0) == nullptr
	    && Tcl_CreateNamespace(interp, "::vokil", nullptr, nullptr)
		    == nullptr) {
	return TCL_ERROR;
    }
    static const struct {
	const char *name;
	Tcl_ObjCmdProc *proc;
    } commands[] = {
	{"vokil::file", vokilFileCmd},
	{"vokil::mime", vokilMimeCmd},
	{"vokil::transfer", vokilTransferCmd},
	{"vokil::monitor", vokilMonitorCmd},
	{"vokil::filesystem", vokilFilesystemCmd},
    };
    for (const auto &command : commands) {
	if (Tcl_CreateObjCommand(interp, command.name, command.proc, nullptr,
		nullptr) == nullptr) {
	    return TCL_ERROR;
	}
    }
    return TCL_OK;
}
