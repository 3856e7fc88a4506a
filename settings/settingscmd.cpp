/*
 * settingscmd.cpp --
 *
 *	The command vokil::settings: its subcommand table, and the error
 *	report that every subcommand uses.
 */

#include "appearance.h"
#include "vokilcommand.h"
#include "vokilsettings.h"

namespace vokilsettings {

namespace {

static const vokil::Subcommand settingsSubcommands[] = {
    {"get", getCmd, 2, 6, "schema key ?-default bool? ?-text bool?"},
    {"set", setCmd, 3, 5, "schema key value ?-text bool?"},
    {"reset", resetCmd, 1, 2, "schema ?key?"},
    {"writable", writableCmd, 2, 2, "schema key"},
    {"describe", describeCmd, 2, 2, "schema key"},
    {"keys", keysCmd, 1, 1, "schema"},
    {"children", childrenCmd, 1, 1, "schema"},
    {"schemas", schemasCmd, 0, 2, "?-relocatable bool?"},
    {"schemaDir", schemaDirCmd, 1, 1, "dir"},
    {"sync", syncCmd, 0, 0, nullptr},
    {"batch", batchCmd, 2, 2, "schema script"},
    {"onChanged", onChangedCmd, 2, 3, "schema ?key? script"},
    {"cancel", cancelCmd, 1, 1, "id"},
    {"appearance", appearanceCmd, 0, 0, nullptr},
    {"onAppearance", onAppearanceCmd, 1, 1, "script"},
    {"portal", portalCmd, 3, 3, "read namespace key"},
    {nullptr, nullptr, 0, 0, nullptr}
};

} // namespace

int
fail(
    Tcl_Interp *interp,		/* receives the error */
    const char *kind,		/* NO_SCHEMA, BAD_VALUE, ... */
    const char *message)	/* the message, copied */
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(message, -1));
    Tcl_SetErrorCode(interp, "VOKIL", "SETTINGS", kind, message,
	    static_cast<char *>(nullptr));
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * settingsCmd --
 *
 *	Implements vokil::settings subCommand ?arg ...?: the command kit
 *	checks the word and the word count and calls the row's function.
 *
 *----------------------------------------------------------------------
 */

int
settingsCmd(
    ClientData clientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[]) noexcept
{
    return vokil::dispatch(clientData, interp, objc, objv,
	    settingsSubcommands);
}

} // namespace vokilsettings
