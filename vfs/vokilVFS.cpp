/*
 * vokilVFS.cpp --
 *
 *	Entry point of the VokilVFS package, and the small functions that all
 *	of its commands share: turning a script's path text into the text
 *	handed to the file layer, parsing a value as a URI, and turning a
 *	GnomeVFSResult into the command's error message and errorCode.
 */

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "vokilvfs.h"

#include "vokilguards.h"

namespace vokilvfs {

namespace {

/*
 * The message and errorCode of a failure of kind result: the description
 * alone as the result, {VOKIL VFS name description} as errorCode, so that
 * scripts can trap a kind of failure without matching message texts.
 */
void
setResultError(
    Tcl_Interp *interp,		/* receives message and errorCode */
    GnomeVFSResult result)	/* the kind of failure */
{
    const char *text = gnome_vfs_result_to_string(result);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
    Tcl_SetErrorCode(interp, "VOKIL", "VFS", gnome_vfs_result_name(result),
	    text, static_cast<char *>(nullptr));
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * getURI --
 *
 *	Parses the string form of a value as a GnomeVFS URI.
 *
 * Results:
 *	The URI, which the caller drops with gnome_vfs_uri_unref, or null
 *	with "Invalid URI" in the interpreter result and errorCode
 *	{VOKIL VFS INVALID_URI {Invalid URI}}, as for that result.
 *
 *----------------------------------------------------------------------
 */

GnomeVFSURI *
getURI(
    Tcl_Interp *interp,		/* receives the message on failure */
    Tcl_Obj *objPtr)		/* the URI or path text */
{
    GnomeVFSURI *uri = gnome_vfs_uri_new(Tcl_GetString(objPtr));
    if (uri == nullptr) {
	setResultError(interp, GNOME_VFS_ERROR_INVALID_URI);
    }
    return uri;
}

/*
 *----------------------------------------------------------------------
 *
 * tstError --
 *
 *	The error convention of the package: a failed GnomeVFS call is
 *	reported with the GnomeVFS description of its result alone.
 *
 * Results:
 *	0 for GNOME_VFS_OK, leaving the interpreter result alone; otherwise
 *	1, with the description as the interpreter result and errorCode
 *	{VOKIL VFS NAME description}, NAME the result's enum name without
 *	its GNOME_VFS_ERROR_ prefix (NOT_FOUND, FILE_EXISTS, ...).
 *
 *----------------------------------------------------------------------
 */

int
tstError(
    Tcl_Interp *interp,		/* receives the description */
    GnomeVFSResult result)	/* what the file layer answered */
{
    if (result == GNOME_VFS_OK) {
	return 0;
    }
    setResultError(interp, result);
    return 1;
}

} // namespace vokilvfs

/*
 *----------------------------------------------------------------------
 *
 * vokilMakeURI --
 *
 *	Turns the path text of a script into the text handed to the file
 *	layer. Only the first character decides: a leading "~" is expanded
 *	to the home directory (or a user's), a leading "." is joined to the
 *	current directory as written (no normalisation), and anything else
 *	(absolute paths, URIs, other relative names) is copied unchanged.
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
    const char *text = Tcl_GetString(objPtr);

    switch (text[0]) {
    case '~':
	return gnome_vfs_expand_initial_tilde(text);
    case '.': {
	/*
	 * getcwd, not g_get_current_dir: that one answers "/" when the
	 * current directory has been removed, and "./x" would then name
	 * "/x". Without a current directory no text can be formed.
	 */
	std::unique_ptr<char, void (*)(void *)> cwd(getcwd(nullptr, 0),
		std::free);
	if (!cwd) {
	    if (interp != nullptr) {
		vokilvfs::tstError(interp, GNOME_VFS_ERROR_NOT_FOUND);
	    }
	    return nullptr;
	}
	return g_strconcat(cwd.get(), "/", text, nullptr);
    }
    default:
	return g_strdup(text);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Vokilvfs_Init --
 *
 *	Loads the package into an interpreter: binds the stub table,
 *	requires the base package, provides VokilVFS, initialises the file
 *	layer and creates vokil::file, vokil::mime, vokil::transfer and
 *	vokil::monitor. The first failing step ends it with the message
 *	that step left.
 *
 * Results:
 *	TCL_OK or TCL_ERROR.
 *
 * Side effects:
 *	When the file layer cannot be initialised the package stays
 *	provided but no command is created.
 *
 *----------------------------------------------------------------------
 */

extern "C" int
Vokilvfs_Init(
    Tcl_Interp *interp)		/* the interpreter loading the package */
{
    /* 8.4 is the first Tcl with the wide-integer calls the commands use. */
    if (Tcl_InitStubs(interp, "8.4", 0) == nullptr) {
	return TCL_ERROR;
    }
    if (Tcl_PkgRequire(interp, "Vokil", VOKIL_VERSION, 0) == nullptr) {
	return TCL_ERROR;
    }
    if (Tcl_PkgProvide(interp, "VokilVFS", VOKIL_VERSION) != TCL_OK) {
	return TCL_ERROR;
    }
    if (!gnome_vfs_init()) {
	Tcl_SetResult(interp,
		const_cast<char *>("Could not initialize gnome vfs"),
		TCL_STATIC);
	return TCL_ERROR;
    }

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
    return TCL_OK;
}
