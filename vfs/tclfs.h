/*
 * tclfs.h --
 *
 *	The Tcl filesystem "vokil", which makes the URIs of claimed schemes
 *	paths of Tcl's own commands (open, file, glob, source, load ...):
 *	what its command, its procedures and its channel driver share.
 */

#ifndef VOKIL_TCLFS_H
#define VOKIL_TCLFS_H

#include <string>
#include <vector>

#include <tcl.h>

#include "vokilvfs.h"

extern "C" {

/* vokil::filesystem add|remove|list. */
VOKIL_EXPORT int vokilFilesystemCmd(ClientData clientData,
	Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) noexcept;

} // extern "C"

namespace vokilvfs {

/*
 * The claimed schemes, process-wide: adding the first registers the
 * filesystem with Tcl, removing the last unregisters it. Schemes are
 * compared in lower case. Each call answers the schemes served
 * afterwards, sorted.
 */
std::vector<std::string> claimSchemes(const std::vector<std::string> &schemes);
std::vector<std::string> releaseSchemes(
	const std::vector<std::string> &schemes);
std::vector<std::string> claimedSchemes();

/*
 * A channel on the file at the path text, opened with open(2)'s mode
 * flags and, for a new file, permissions. Null on failure, with errno
 * set and, given an interpreter, Tcl's message ("couldn't open "URI":
 * no such file or directory", the URI without its password) and POSIX
 * errorCode.
 */
Tcl_Channel openChannel(Tcl_Interp *interp, const std::string &text,
	int mode, int permissions);

} // namespace vokilvfs

#endif /* VOKIL_TCLFS_H */
