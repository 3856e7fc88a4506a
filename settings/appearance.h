/*
 * appearance.h --
 *
 *	The desktop's appearance in vokil::settings: the subcommands
 *	appearance, onAppearance and portal, and the hook through which
 *	"vokil::settings cancel" removes a watch of onAppearance. Their ids
 *	have the form appearanceN; those of onChanged, settingsN.
 */

#ifndef VOKIL_SETTINGS_APPEARANCE_H
#define VOKIL_SETTINGS_APPEARANCE_H

#include <tcl.h>

namespace vokilsettings {

/*
 * Subcommand functions of the command kit (base/vokilcommand.h): objv[1]
 * is the subcommand word, the word count is already checked.
 *	appearance
 *	onAppearance script
 *	portal read namespace key
 */
int appearanceCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int onAppearanceCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int portalCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);

/*
 * Removes the interpreter's appearance watch named id. Returns false when
 * the interpreter has no such watch (cancel then reports NO_SUCH_WATCH).
 */
bool cancelAppearance(Tcl_Interp *interp, const char *id);

} // namespace vokilsettings

#endif /* VOKIL_SETTINGS_APPEARANCE_H */
