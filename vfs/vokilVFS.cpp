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
    Tcl_Obj *code = Tcl_NewListObj(0, nullptr);
    for (const char *word : {"VOKIL", "VFS", name}) {
	Tcl_ListObjAppendElement(nullptr, code, Tcl_NewStringObj(word, -1));
    }
    Tcl_ListObjAppendElement(nullptr, code, Tcl_NewStringObj(message.data(),
	    static_cast<int>(message.size())));
    if (!detail.empty()) {
	Tcl_ListObjAppendElement(nullptr, code, Tcl_NewStringObj(
		detail.data(), static_cast<int>(detail.size())));
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(message.data(),
	    static_cast<int>(message.size())));
    Tcl_SetObjErrorCode(interp, code);
    return TCL_ERROR;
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
 *	The location of a script's path text, formed as vokilMakeURI forms
 *	its text. A location the text does not name still comes back: its
 *	operations report why.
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
 * vokilMakeURI --
 *
 *	Turns the path text of a script into the text handed to the file
 *	layer, as the bytes its characters stand for (pathtext.h). Only the
 *	first character decides: a leading "~" is expanded to the home
 *	directory (or a user's), a leading "." is joined to the current
 *	directory as written (no normalisation), and anything else (absolute
 *	paths, URIs, other relative names) is copied unchanged.
 *
 * Results:
 *	A new g_malloc'd text that the caller frees with g_free, or null
 *	when no text can be formed: a "." name while the current directory
 *	has been removed. Then, given an interpreter, its result says "File
 *	not found" (errorCode {VOKIL VFS NOT_FOUND {File not found}}), which
 *	the callers, adding no message of their own, pass on.
 *
 *----------------------------------------------------------------------
 */

extern "C" char *
vokilMakeURI(
    Tcl_Interp *interp,		/* receives the failure, or null */
    Tcl_Obj *objPtr)		/* the path text */
{
    giolayer::Expected<std::string> made =
	    giolayer::scriptPathText(vokilvfs::textToName(objPtr));
    if (!made) {
	if (interp != nullptr) {
	    vokilvfs::fail(interp, made.status());
	}
	return nullptr;
    }
    return g_strndup(made.value().data(), made.value().size());
}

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

extern "C" int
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
    Tcl_CreateObjCommand(interp, "vokil::file", vokilFileCmd, nullptr,
	    nullptr);
    Tcl_CreateObjCommand(interp, "vokil::mime", vokilMimeCmd, nullptr,
	    nullptr);
    Tcl_CreateObjCommand(interp, "vokil::transfer", vokilTransferCmd,
	    nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "vokil::monitor", vokilMonitorCmd, nullptr,
	    nullptr);
    Tcl_CreateObjCommand(interp, "vokil::filesystem", vokilFilesystemCmd,
	    nullptr, nullptr);
    return TCL_OK;
}
