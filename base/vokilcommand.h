/*
 * vokilcommand.h --
 *
 *	The command kit: one table-driven dispatcher for the packages'
 *	ensemble commands. A command's subcommands are rows of a static
 *	table (the word, its function, how many words may follow it and
 *	the usage text); vokil::dispatch looks the word up, checks the word
 *	count and calls the function inside the exception firewall.
 *
 *	Header only, like vokilguards.h: each package compiles it against
 *	its own stub table.
 *
 *	static const vokil::Subcommand mimeSubcommands[] = {
 *	    {"getMimeInfo", getMimeInfo, 1, -1, "mime-type ?option ...?"},
 *	    ...
 *	    {nullptr, nullptr, 0, 0, nullptr}
 *	};
 *	extern "C" int vokilMimeCmd(ClientData cd, Tcl_Interp *interp,
 *		int objc, Tcl_Obj *const objv[]) noexcept {
 *	    return vokil::dispatch(cd, interp, objc, objv, mimeSubcommands);
 *	}
 */

#ifndef VOKIL_COMMAND_H
#define VOKIL_COMMAND_H

#include <tcl.h>

#include "vokilguards.h"

namespace vokil {

/*
 * A subcommand's function: called with the whole command (objv[0] the
 * command, objv[1] the subcommand word) once the word count is within
 * the row's bounds. It may throw: dispatch turns that into an error.
 */
using SubcommandProc = int (*)(ClientData clientData, Tcl_Interp *interp,
	int objc, Tcl_Obj *const objv[]);

/*
 * One row of a subcommand table; the table ends with a row whose word is
 * null. The word comes first, as Tcl_GetIndexFromObjStruct wants it.
 */
struct Subcommand {
    const char *word;		/* the subcommand, matched exactly */
    SubcommandProc proc;	/* serves it */
    int minArgs;		/* words after the subcommand: at least */
    int maxArgs;		/* and at most; -1 for no limit */
    const char *usage;		/* what follows the subcommand in the
				 * wrong-arguments message (may be null) */
};

/*
 * The command procedure's body: "wrong # args" with missingUsage when no
 * subcommand is given, Tcl's own refusal for an unknown word (naming it
 * a kind, "subCommand" unless said otherwise), "wrong # args" with the
 * row's usage when the count is off; otherwise the row's function, with
 * no C++ exception passing out.
 */
inline int
dispatch(
    ClientData clientData,	/* handed to the row's function */
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[],
    const Subcommand *table,	/* static storage: Tcl caches its address */
    const char *missingUsage = "subCommand",
    const char *kind = "subCommand") noexcept
try {
    if (objc < 2) {
	Tcl_WrongNumArgs(interp, 1, objv, missingUsage);
	return TCL_ERROR;
    }
    int index;
    if (Tcl_GetIndexFromObjStruct(interp, objv[1], table, sizeof(Subcommand),
	    kind, TCL_EXACT, &index) != TCL_OK) {
	return TCL_ERROR;
    }
    const Subcommand &row = table[index];
    int args = objc - 2;
    if (args < row.minArgs || (row.maxArgs >= 0 && args > row.maxArgs)) {
	Tcl_WrongNumArgs(interp, 2, objv, row.usage);
	return TCL_ERROR;
    }
    return row.proc(clientData, interp, objc, objv);
} catch (...) {
    return commandFailed(interp);
}

} // namespace vokil

#endif /* VOKIL_COMMAND_H */
