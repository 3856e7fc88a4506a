/*
 * vokilvfs.h --
 *
 *	Declarations shared by the sources of the VFS extension: the command
 *	procedures, path-to-URI text, the error convention, and the helpers
 *	that more than one subcommand uses.
 */

#ifndef VOKIL_VFS_H
#define VOKIL_VFS_H

#include <optional>
#include <string>

#include <tcl.h>

#include "location.h"
#include "vokil.h"

extern "C" {

/* Package entry point, found by "load" from the file name. */
VOKIL_EXPORT int Vokilvfs_Init(Tcl_Interp *interp);

/* vokil::file, vokil::mime, vokil::transfer and vokil::monitor. */
VOKIL_EXPORT int vokilFileCmd(ClientData clientData, Tcl_Interp *interp,
	int objc, Tcl_Obj *const objv[]) noexcept;
VOKIL_EXPORT int vokilMimeCmd(ClientData clientData, Tcl_Interp *interp,
	int objc, Tcl_Obj *const objv[]) noexcept;
VOKIL_EXPORT int vokilTransferCmd(ClientData clientData,
	Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) noexcept;
VOKIL_EXPORT int vokilMonitorCmd(ClientData clientData,
	Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) noexcept;

} // extern "C"

namespace vokilvfs {

/*
 * The error convention of the package: message as the result, errorCode
 * {VOKIL VFS name message} with GIO's detail as a fifth word when there
 * is one; always TCL_ERROR.
 */
int fail(Tcl_Interp *interp, const char *name, const std::string &message,
	const std::string &detail = {});
/* A failure of the file layer: its result's name and text, its detail. */
int fail(Tcl_Interp *interp, const giolayer::Status &status);

/*
 * The location of a script's path text: a leading "~" expanded, a
 * leading "." joined to the current directory, anything else as it is.
 * None, with the failure in the interpreter, when no location can be
 * formed (a "." name without a current directory: "File not found").
 */
std::optional<giolayer::Location> scriptLocation(Tcl_Interp *interp,
	Tcl_Obj *objPtr);

/* Permission bits of a new directory or file when none are given. */
constexpr int defaultPermission = 0755;

/* A permission 0..511 into *permPtr: TCL_OK, or TCL_ERROR with the message. */
int getPermission(Tcl_Interp *interp, Tcl_Obj *objPtr, int *permPtr);

/* The type word of a record, or null when its type is not known. */
const char *getFileType(const giolayer::Info &info);

/* A new wide-integer object of the size, or null when it is not known. */
Tcl_Obj *getFileSize(const giolayer::Info &info);

/*
 * Subcommands of vokil::file served outside the dispatcher's own file,
 * as rows of its table: called with the word count already checked.
 */
int fileInfo(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int listDir(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int openCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int createCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);

} // namespace vokilvfs

#endif /* VOKIL_VFS_H */
