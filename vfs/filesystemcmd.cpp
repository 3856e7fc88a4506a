/*
 * filesystemcmd.cpp --
 *
 *	vokil::filesystem: which URI schemes the Tcl filesystem "vokil"
 *	claims, so that Tcl's own commands reach their locations.
 *
 *	vokil::filesystem add ?scheme ...?	every scheme of GIO's VFS but
 *						file, without arguments
 *	vokil::filesystem remove ?scheme ...?	all of them, without arguments
 *	vokil::filesystem list
 *	Each answers the schemes served afterwards, sorted.
 */

#include <glib.h>

#include "tclfs.h"

#include "posixops.h"
#include "vokilcommand.h"

namespace {

Tcl_Obj *
schemeList(
    const std::vector<std::string> &schemes)
{
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (const std::string &scheme : schemes) {
	Tcl_ListObjAppendElement(nullptr, list,
		Tcl_NewStringObj(scheme.c_str(), -1));
    }
    return list;
}

/*
 * The schemes named by the words after the subcommand, checked: a
 * scheme is a letter, then letters, digits, "+", "-" or "."; "file" is
 * Tcl's native filesystem's. TCL_ERROR with the message otherwise.
 */
int
schemeWords(
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[],
    std::vector<std::string> *schemesPtr)
{
    for (int i = 2; i < objc; i++) {
	std::string word = Tcl_GetString(objv[i]);
	bool valid = !word.empty() && g_ascii_isalpha(word[0]);
	for (char ch : word) {
	    valid = valid && (g_ascii_isalnum(ch) || ch == '+' || ch == '-'
		    || ch == '.');
	}
	if (!valid || g_ascii_strcasecmp(word.c_str(), "file") == 0) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "bad scheme \"%s\": must be a URI scheme other than file",
		    word.c_str()));
	    Tcl_SetErrorCode(interp, "VOKIL", "VFS", "SCHEME", word.c_str(),
		    static_cast<char *>(nullptr));
	    return TCL_ERROR;
	}
	schemesPtr->push_back(word);
    }
    return TCL_OK;
}

/* add and remove: the schemes given, or without any all of them. */
int
changeSchemes(
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[],
    bool adding)
{
    std::vector<std::string> schemes;
    if (schemeWords(interp, objc, objv, &schemes) != TCL_OK) {
	return TCL_ERROR;
    }
    if (objc == 2) {
	schemes = adding ? giolayer::gioSchemes() : vokilvfs::claimedSchemes();
    }
    Tcl_SetObjResult(interp, schemeList(adding
	    ? vokilvfs::claimSchemes(schemes)
	    : vokilvfs::releaseSchemes(schemes)));
    return TCL_OK;
}

int
addCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return changeSchemes(interp, objc, objv, true);
}

int
removeCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return changeSchemes(interp, objc, objv, false);
}

int
listCmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[])
{
    Tcl_SetObjResult(interp, schemeList(vokilvfs::claimedSchemes()));
    return TCL_OK;
}

const vokil::Subcommand filesystemSubcommands[] = {
    {"add", addCmd, 0, -1, "?scheme ...?"},
    {"list", listCmd, 0, 0, nullptr},
    {"remove", removeCmd, 0, -1, "?scheme ...?"},
    {nullptr, nullptr, 0, 0, nullptr}
};

} // namespace

extern "C" int
vokilFilesystemCmd(
    ClientData clientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[]) noexcept
{
    return vokil::dispatch(clientData, interp, objc, objv,
	    filesystemSubcommands);
}
