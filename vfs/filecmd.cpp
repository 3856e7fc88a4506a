/*
 * filecmd.cpp --
 *
 *	The vokil::file command: subcommand dispatch, and the path operations
 *	exists, makeDir, removeDir and remove. The other subcommands are
 *	served in fileinfo.cpp, listdir.cpp and handle.cpp.
 */

#include <cstdlib>

#include "vokilvfs.h"
#include "pathtext.h"

#include "vokilcommand.h"
#include "vokilinteger.h"

namespace {

/* Options of makeDir. */
const VokilOptionEntry makeDirOpts[] = {
    {"-permission", VOKIL_OBJECT, nullptr, nullptr, 0, {nullptr}},
    {nullptr, 0, nullptr, nullptr, 0, {nullptr}}
};
enum { MAKEDIR_PERMISSION };

/*
 *----------------------------------------------------------------------
 *
 * existsCmd --
 *
 *	vokil::file exists URI
 *	The text is parsed as written: no tilde or dot handling.
 *
 * Results:
 *	TCL_OK with a boolean result, or TCL_ERROR ("Invalid URI").
 *
 *----------------------------------------------------------------------
 */

int
existsCmd(
    ClientData,			/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int,			/* number of words: 3 */
    Tcl_Obj *const objv[])	/* the words of vokil::file */
{
    giolayer::Location where =
	    giolayer::Location::fromText(vokilvfs::textToName(objv[2]));
    if (!where.isLocation()) {
	return vokilvfs::fail(interp, giolayer::Result::InvalidURI);
    }
    /* A file: URI with a bad escape is invalid here as everywhere. */
    if (!where.backend()
	    && where.status().result() == giolayer::Result::InvalidURI) {
	return vokilvfs::fail(interp, where.status());
    }
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(where.exists() ? 1 : 0));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * removeCmd --
 *
 *	vokil::file removeDir directory-name
 *	vokil::file remove file-name
 *
 * Results:
 *	TCL_OK with an empty result, or TCL_ERROR with the file layer's
 *	description.
 *
 *----------------------------------------------------------------------
 */

int
removePath(
    Tcl_Interp *interp,		/* current interpreter */
    Tcl_Obj *const objv[],	/* the words of vokil::file */
    bool directory)		/* removeDir rather than remove */
{
    std::optional<giolayer::Location> where =
	    vokilvfs::scriptLocation(interp, objv[2]);
    if (!where) {
	return TCL_ERROR;
    }
    giolayer::Status status = directory ? where->removeDirectory()
	    : where->remove();
    return status ? TCL_OK : vokilvfs::fail(interp, status);
}

/* The rows of removeDir (directory true) and remove. */
template <bool directory>
int
removeCmd(
    ClientData,			/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int,			/* number of words: 3 */
    Tcl_Obj *const objv[])	/* the words of vokil::file */
{
    return removePath(interp, objv, directory);
}

/*
 *----------------------------------------------------------------------
 *
 * makeDir --
 *
 *	vokil::file makeDir directory-name ?-permission bits?
 *	The permission is checked before the path is looked at.
 *
 * Results:
 *	TCL_OK with an empty result, or TCL_ERROR.
 *
 *----------------------------------------------------------------------
 */

int
makeDir(
    ClientData,			/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words: 3 or more */
    Tcl_Obj *const objv[])	/* the words of vokil::file */
{
    vokil::OptionTable opts(makeDirOpts);
    int permission = vokilvfs::defaultPermission;

    if (opts.parse(interp, objc - 2, objv + 2) != TCL_OK) {
	return TCL_ERROR;
    }
    if (opts.given(MAKEDIR_PERMISSION) && vokilvfs::getPermission(interp,
	    opts[MAKEDIR_PERMISSION].val.objPtr, &permission) != TCL_OK) {
	return TCL_ERROR;
    }
    std::optional<giolayer::Location> where =
	    vokilvfs::scriptLocation(interp, objv[2]);
    if (!where) {
	return TCL_ERROR;
    }
    giolayer::Status status =
	    where->makeDirectory(static_cast<unsigned>(permission));
    return status ? TCL_OK : vokilvfs::fail(interp, status);
}

} // anonymous namespace

namespace vokilvfs {

/*
 *----------------------------------------------------------------------
 *
 * getPermission --
 *
 *	Reads permission bits: an integer from 0 to 511 (octal 0777), both
 *	ends included. A number written with a leading zero (0755) is octal
 *	under every Tcl, as in C and in Tcl 8.6 (Tcl 9 itself reads it as
 *	decimal); 0o755, 0x1ed and 493 are read as Tcl reads them.
 *
 * Results:
 *	TCL_OK with *permPtr set, or TCL_ERROR with the message in the
 *	interpreter result (errorCode {VOKIL VFS PERMISSION message} for a
 *	number out of range or a leading zero before no octal number, Tcl's
 *	own otherwise) and *permPtr untouched.
 *
 *----------------------------------------------------------------------
 */

int
getPermission(
    Tcl_Interp *interp,		/* receives the message on failure */
    Tcl_Obj *objPtr,		/* the value given */
    int *permPtr)		/* receives the bits */
{
    int value;
    const char *text = Tcl_GetString(objPtr);
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
	p++;
    }
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
	p++;
    }
    if (p[0] == '0' && p[1] >= '0' && p[1] <= '9') {
	char *end;
	long octal = std::strtol(p, &end, 8);
	while (*end == ' ' || (*end >= '\t' && *end <= '\r')) {
	    end++;
	}
	if (*end != '\0') {
	    return vokilvfs::fail(interp, "PERMISSION",
		    std::string("expected integer but got \"") + text + "\"");
	}
	value = octal > 0777 ? 01000 : static_cast<int>(octal);
	value = negative ? -value : value;
    } else {
	Tcl_WideInt wide = -1;
	if (vokil::readInteger(interp, objPtr, 0, 0777, &wide)
		== vokil::IntegerFit::NotInteger) {
	    return TCL_ERROR;
	}
	value = static_cast<int>(wide);
    }
    if (value < 0 || value > 0777) {
	return vokilvfs::fail(interp, "PERMISSION",
		"Permissions must be greater 0 and lower octal 777");
    }
    *permPtr = value;
    return TCL_OK;
}

} // namespace vokilvfs

namespace {

/* The subcommands of vokil::file and the words that may follow them. */
const vokil::Subcommand fileSubcommands[] = {
    {"info", vokilvfs::fileInfo, 1, -1, "file-name"},
    {"exists", existsCmd, 1, 1, "URI"},
    {"makeDir", makeDir, 1, -1, "directory-name"},
    {"removeDir", removeCmd<true>, 1, 1, "directory-name"},
    {"listDir", vokilvfs::listDir, 1, -1, "directory-name"},
    {"remove", removeCmd<false>, 1, 1, "file-name"},
    {"create", vokilvfs::createCmd, 1, -1, "URI"},
    {"open", vokilvfs::openCmd, 1, -1, "URI"},
    {nullptr, nullptr, 0, 0, nullptr}
};

} // anonymous namespace

/*
 *----------------------------------------------------------------------
 *
 * vokilFileCmd --
 *
 *	vokil::file subCommand ?arg ...?
 *	Looks the subcommand up (whole words only) and serves it:
 *
 *	info file-name ?option? | ?option varName ...?
 *	exists URI
 *	makeDir directory-name ?-permission bits?
 *	removeDir directory-name
 *	listDir directory-name ?-matchName re? ?-onMatch script?
 *	remove file-name
 *	create URI ?-random b? ?-permission bits? ?-force b?
 *	open URI ?-random b? ?-mode mode?
 *
 * Results:
 *	A standard Tcl result.
 *
 * Side effects:
 *	Whatever the subcommand does to the file system.
 *
 *----------------------------------------------------------------------
 */

extern "C" int
vokilFileCmd(
    ClientData clientData,	/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[]) noexcept	/* the words */
{
    return vokil::dispatch(clientData, interp, objc, objv, fileSubcommands);
}
