/*
 * appearance.cpp --
 *
 *	Placeholders for the appearance subcommands until they are written:
 *	each refuses with an error.
 */

#include "appearance.h"
#include "vokilsettings.h"

namespace vokilsettings {

namespace {

int
notYet(
    Tcl_Interp *interp)
{
    return fail(interp, "NO_PORTAL", "the desktop's appearance is not available yet");
}

} // namespace

int
appearanceCmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const [])
{
    return notYet(interp);
}

int
onAppearanceCmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const [])
{
    return notYet(interp);
}

int
portalCmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const [])
{
    return notYet(interp);
}

bool
cancelAppearance(Tcl_Interp *, const char *)
{
    return false;
}

} // namespace vokilsettings
