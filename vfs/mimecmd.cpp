/*
 * mimecmd.cpp --
 *
 *	The vokil::mime command: applications for a MIME type, what the MIME
 *	database knows of a type and of an application, and launching an
 *	application on a list of files or URIs.
 */

#include "vokilvfs.h"

#include <cassert>

#include "gnomevfs-mime.h"
#include "vokilguards.h"

namespace {

using vokil::OptionTable;
using vokil::Owned;

using MimeApp = Owned<GnomeVFSMimeApplication, gnome_vfs_mime_application_free>;
using MimeAppList = Owned<GList, gnome_vfs_mime_application_list_free>;
using TextList = Owned<GList, gnome_vfs_list_deep_free>;

/*
 * Subcommands; a word's position is its code.
 */
const char *const cmd[] = {
    "getApplicationList", "getMimeInfo", "getApplicationInfo", "launch",
    nullptr
};
enum class MimeCmd { GetApplicationList, GetMimeInfo, GetApplicationInfo,
    Launch };
static_assert(sizeof(cmd) / sizeof(cmd[0])
	== static_cast<int>(MimeCmd::Launch) + 2,
	"cmd and MimeCmd must list the same subcommands");

/*
 * Option templates, copied at every call. In the two information tables
 * every value is the name of the variable that receives the item; the
 * rows are in the order the items are delivered.
 */
const VokilOptionEntry appListOpts[] = {
    {"-all", VOKIL_BOOLEAN, nullptr, nullptr, 0, {nullptr}},
    {nullptr, 0, nullptr, nullptr, 0, {nullptr}}
};
enum AppListOpt { AppListAll };

const VokilOptionEntry mimeInfoOpts[] = {
    {"-canBeExecutable", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {"-defaultAction", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {"-defaultApplication", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {"-description", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {"-icon", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {nullptr, 0, nullptr, nullptr, 0, {nullptr}}
};
enum MimeInfoOpt { InfoCanBeExecutable, InfoDefaultAction,
    InfoDefaultApplication, InfoDescription, InfoIcon, InfoOptCount };

const VokilOptionEntry appInfoOpts[] = {
    {"-canOpenMultipleFiles", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {"-command", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {"-expectURIs", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {"-name", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {"-requiresTerminal", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {"-URISchemes", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {nullptr, 0, nullptr, nullptr, 0, {nullptr}}
};
enum AppInfoOpt { AppCanOpenMultipleFiles, AppCommand, AppExpectURIs,
    AppName, AppRequiresTerminal, AppURISchemes, AppOptCount };

static_assert(sizeof(mimeInfoOpts) / sizeof(mimeInfoOpts[0])
	== InfoOptCount + 1, "mimeInfoOpts and MimeInfoOpt differ");
static_assert(sizeof(appInfoOpts) / sizeof(appInfoOpts[0])
	== AppOptCount + 1, "appInfoOpts and AppInfoOpt differ");

/* Words for GnomeVFSMimeActionType, by value. */
const char *const actionWords[] = {"None", "Application", "Component"};

/* Words for GnomeVFSMimeApplicationArgumentType, by value. */
const char *const argumentWords[] = {"URIs", "Paths", "URIsForNonFiles"};

/* A text that may be missing, as a new object. */
Tcl_Obj *
newTextObj(
    const char *text)		/* the text, or null for an empty one */
{
    return Tcl_NewStringObj(text != nullptr ? text : "", -1);
}

/*
 *----------------------------------------------------------------------
 *
 * getMimeApp --
 *
 *	Looks an application up by its desktop file id.
 *
 * Results:
 *	A new record that the caller frees with
 *	gnome_vfs_mime_application_free; or null, with the text
 *	Unknown application-id "<id>" appended to the interpreter result.
 *
 *----------------------------------------------------------------------
 */

GnomeVFSMimeApplication *
getMimeApp(
    Tcl_Interp *interp,		/* receives the message */
    Tcl_Obj *idObj)		/* the application id */
{
    const char *id = Tcl_GetString(idObj);
    GnomeVFSMimeApplication *app = gnome_vfs_mime_application_new_from_id(id);
    if (app == nullptr) {
	Tcl_AppendResult(interp, "Unknown application-id \"", id, "\"",
		static_cast<char *>(nullptr));
    }
    return app;
}

/*
 *----------------------------------------------------------------------
 *
 * getApplicationList --
 *
 *	vokil::mime getApplicationList mime-type ?-all boolean?
 *
 * Results:
 *	The list of the ids of the applications for the type: the short
 *	list, or with a true -all every application that can handle it.
 *
 *----------------------------------------------------------------------
 */

int
getApplicationList(
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[])	/* the whole command */
{
    if (objc < 3) {
	Tcl_WrongNumArgs(interp, 2, objv, "mime-type");
	return TCL_ERROR;
    }
    bool all = false;
    {
	OptionTable<sizeof(appListOpts) / sizeof(appListOpts[0])>
		opts(appListOpts);
	if (opts.parse(interp, objc - 2, objv + 2) != TCL_OK) {
	    return TCL_ERROR;
	}
	all = opts.given(AppListAll) && opts[AppListAll].val.intValue != 0;
    }

    const char *mimeType = Tcl_GetString(objv[2]);
    MimeAppList apps(all ? gnome_vfs_mime_get_all_applications(mimeType)
	    : gnome_vfs_mime_get_short_list_applications(mimeType));

    Tcl_Obj *listPtr = Tcl_NewListObj(0, nullptr);
    for (GList *l = apps.get(); l != nullptr; l = l->next) {
	const auto *app = static_cast<GnomeVFSMimeApplication *>(l->data);
	Tcl_ListObjAppendElement(nullptr, listPtr, newTextObj(app->id));
    }
    Tcl_SetObjResult(interp, listPtr);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * getMimeInfo --
 *
 *	vokil::mime getMimeInfo mime-type ?option? | ?option variable ...?
 *
 * Results:
 *	The item of the one option; otherwise empty, with the items in the
 *	variables. The type is not checked: a type the database does not
 *	know gets the answers for such a type.
 *
 *----------------------------------------------------------------------
 */

int
getMimeInfo(
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[])	/* the whole command */
{
    if (objc < 3) {
	Tcl_WrongNumArgs(interp, 2, objv, "mime-type");
	return TCL_ERROR;
    }
    const char *mimeType = Tcl_GetString(objv[2]);
    OptionTable<sizeof(mimeInfoOpts) / sizeof(mimeInfoOpts[0])>
	    opts(mimeInfoOpts);
    if (opts.parseInfoForm(interp, objc, objv) != TCL_OK) {
	return TCL_ERROR;
    }

    if (opts.given(InfoCanBeExecutable)) {
	opts.deliver(interp, InfoCanBeExecutable, Tcl_NewBooleanObj(
		gnome_vfs_mime_can_be_executable(mimeType)));
    }
    if (opts.given(InfoDefaultAction)) {
	GnomeVFSMimeActionType action =
		gnome_vfs_mime_get_default_action_type(mimeType);
	assert(action >= GNOME_VFS_MIME_ACTION_TYPE_NONE
		&& action <= GNOME_VFS_MIME_ACTION_TYPE_COMPONENT);
	opts.deliver(interp, InfoDefaultAction,
		Tcl_NewStringObj(actionWords[action], -1));
    }
    if (opts.given(InfoDefaultApplication)) {
	MimeApp app(gnome_vfs_mime_get_default_application(mimeType));
	opts.deliver(interp, InfoDefaultApplication,
		newTextObj(app ? app->id : nullptr));
    }
    if (opts.given(InfoDescription)) {
	opts.deliver(interp, InfoDescription,
		newTextObj(gnome_vfs_mime_get_description(mimeType)));
    }
    if (opts.given(InfoIcon)) {
	opts.deliver(interp, InfoIcon,
		newTextObj(gnome_vfs_mime_get_icon(mimeType)));
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * getApplicationInfo --
 *
 *	vokil::mime getApplicationInfo application-id ?option? |
 *		?option variable ...?
 *
 * Results:
 *	The item of the one option; otherwise empty, with the items in the
 *	variables. The id is looked up before any option is examined, so an
 *	unknown id is reported whatever the options.
 *
 *----------------------------------------------------------------------
 */

int
getApplicationInfo(
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[])	/* the whole command */
{
    if (objc < 3) {
	Tcl_WrongNumArgs(interp, 2, objv, "application-id");
	return TCL_ERROR;
    }
    MimeApp app(getMimeApp(interp, objv[2]));
    if (!app) {
	return TCL_ERROR;
    }
    OptionTable<sizeof(appInfoOpts) / sizeof(appInfoOpts[0])>
	    opts(appInfoOpts);
    if (opts.parseInfoForm(interp, objc, objv) != TCL_OK) {
	return TCL_ERROR;
    }

    if (opts.given(AppCanOpenMultipleFiles)) {
	opts.deliver(interp, AppCanOpenMultipleFiles,
		Tcl_NewBooleanObj(app->can_open_multiple_files));
    }
    if (opts.given(AppCommand)) {
	opts.deliver(interp, AppCommand, newTextObj(app->command));
    }
    if (opts.given(AppExpectURIs)) {
	/* The layer gives no other value; say so rather than guess. */
	const char *word = "unknown";
	if (app->expects_uris >= GNOME_VFS_MIME_APPLICATION_ARGUMENT_TYPE_URIS
		&& app->expects_uris
		<= GNOME_VFS_MIME_APPLICATION_ARGUMENT_TYPE_URIS_FOR_NON_FILES) {
	    word = argumentWords[app->expects_uris];
	}
	opts.deliver(interp, AppExpectURIs, Tcl_NewStringObj(word, -1));
    }
    if (opts.given(AppName)) {
	opts.deliver(interp, AppName, newTextObj(app->name));
    }
    if (opts.given(AppRequiresTerminal)) {
	opts.deliver(interp, AppRequiresTerminal,
		Tcl_NewBooleanObj(app->requires_terminal));
    }
    if (opts.given(AppURISchemes)) {
	Tcl_Obj *listPtr = Tcl_NewListObj(0, nullptr);
	for (GList *l = app->supported_uri_schemes; l != nullptr; l = l->next) {
	    Tcl_ListObjAppendElement(nullptr, listPtr,
		    newTextObj(static_cast<const char *>(l->data)));
	}
	opts.deliver(interp, AppURISchemes, listPtr);
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * launch --
 *
 *	vokil::mime launch application-id URI-list
 *
 * Results:
 *	Empty once the application was started; words after the list are
 *	ignored.
 *
 * Side effects:
 *	Starts the application. Each element is made path text as by every
 *	command of the package (a leading "~" or "." expanded); the id is
 *	looked up only after the whole list was converted, so a bad list is
 *	reported before an unknown id.
 *
 *----------------------------------------------------------------------
 */

int
launch(
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[])	/* the whole command */
{
    if (objc < 4) {
	Tcl_WrongNumArgs(interp, 2, objv, "application-id URI-list");
	return TCL_ERROR;
    }
    int count;
    if (Tcl_ListObjLength(interp, objv[3], &count) != TCL_OK) {
	return TCL_ERROR;
    }
    if (count == 0) {
	Tcl_SetResult(interp,
		const_cast<char *>("URI-list must contain at least one element"),
		TCL_STATIC);
	return TCL_ERROR;
    }

    TextList uris;
    for (int i = 0; i < count; i++) {
	Tcl_Obj *elemPtr;
	Tcl_ListObjIndex(nullptr, objv[3], i, &elemPtr);
	char *text = vokilMakeURI(interp, elemPtr);
	if (text == nullptr) {
	    return TCL_ERROR;
	}
	uris.reset(g_list_prepend(uris.release(), text));
    }
    uris.reset(g_list_reverse(uris.release()));

    MimeApp app(getMimeApp(interp, objv[2]));
    if (!app) {
	return TCL_ERROR;
    }
    GnomeVFSResult result = gnome_vfs_mime_application_launch(app.get(),
	    uris.get());
    app.reset();
    uris.reset();
    return vokilvfs::tstError(interp, result) ? TCL_ERROR : TCL_OK;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * vokilMimeCmd --
 *
 *	vokil::mime subCommand ?arg ...?
 *	Finds the subcommand word (written in full) and hands the whole
 *	command to its function.
 *
 * Results:
 *	What the subcommand gives; TCL_ERROR for a missing or unknown
 *	subcommand.
 *
 *----------------------------------------------------------------------
 */

extern "C" int
vokilMimeCmd(
    ClientData,			/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[]) noexcept	/* the whole command */
try {
    if (objc < 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "subCommand");
	return TCL_ERROR;
    }
    int index;
    if (Tcl_GetIndexFromObj(interp, objv[1], cmd, "subCommand", TCL_EXACT,
	    &index) != TCL_OK) {
	return TCL_ERROR;
    }
    switch (static_cast<MimeCmd>(index)) {
    case MimeCmd::GetApplicationList:
	return getApplicationList(interp, objc, objv);
    case MimeCmd::GetMimeInfo:
	return getMimeInfo(interp, objc, objv);
    case MimeCmd::GetApplicationInfo:
	return getApplicationInfo(interp, objc, objv);
    case MimeCmd::Launch:
	return launch(interp, objc, objv);
    }
    return TCL_ERROR;
} catch (...) {
    return vokil::commandFailed(interp);
}
