/*
 * mimecmd.cpp --
 *
 *	The vokil::mime command: applications for a MIME type, what the MIME
 *	database knows of a type and of an application, and launching an
 *	application on a list of files or URIs.
 */

#include "vokilvfs.h"
#include "pathtext.h"

#include <optional>
#include <string>
#include <vector>

#include "descriptors.h"
#include "mime.h"
#include "vokilcommand.h"

namespace {

using vokil::OptionTable;
using vokil::newTextObj;
using giolayer::Application;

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

/* Words for giolayer::DefaultAction, by value. */
const char *const actionWords[] = {"None", "Application", "Component"};

/* Words for giolayer::ArgumentKind, by value. */
const char *const argumentWords[] = {"URIs", "Paths", "URIsForNonFiles"};

/*
 * GIO reads the MIME database and the desktop files once and keeps what
 * it read: a first read without descriptors would keep nothing for the
 * rest of the process, and its helpers end the process when they cannot
 * get one. So every subcommand first makes sure there are some.
 */
int
checkDescriptors(
    Tcl_Interp *interp)		/* receives the failure */
{
    if (vokil::descriptorsLeft()) {
	return TCL_OK;
    }
    return vokilvfs::fail(interp, giolayer::Result::TooManyOpenFiles);
}

/*
 *----------------------------------------------------------------------
 *
 * getMimeApp --
 *
 *	Looks an application up by its desktop file id.
 *
 * Results:
 *	The application; or none, with the message Unknown application-id
 *	"<id>" and errorCode {VOKIL VFS UNKNOWN_APPLICATION message}.
 *
 *----------------------------------------------------------------------
 */

std::optional<Application>
getMimeApp(
    Tcl_Interp *interp,		/* receives the message */
    Tcl_Obj *idObj)		/* the application id */
{
    if (checkDescriptors(interp) != TCL_OK) {
	return std::nullopt;
    }
    const char *id = Tcl_GetString(idObj);
    std::optional<Application> app = giolayer::applicationById(id);
    if (!app) {
	vokilvfs::fail(interp, "UNKNOWN_APPLICATION",
		std::string("Unknown application-id \"") + id + "\"");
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
    ClientData,			/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[])	/* the whole command */
{
    bool all = false;
    {
	OptionTable<sizeof(appListOpts) / sizeof(appListOpts[0])>
		opts(appListOpts);
	if (opts.parse(interp, objc - 2, objv + 2) != TCL_OK) {
	    return TCL_ERROR;
	}
	all = opts.given(AppListAll) && opts[AppListAll].val.intValue != 0;
    }
    if (checkDescriptors(interp) != TCL_OK) {
	return TCL_ERROR;
    }

    std::vector<Application> apps =
	    giolayer::applicationsFor(Tcl_GetString(objv[2]), all);

    Tcl_Obj *listPtr = Tcl_NewListObj(0, nullptr);
    for (const Application &app : apps) {
	Tcl_ListObjAppendElement(nullptr, listPtr, newTextObj(app.id));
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
    ClientData,			/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[])	/* the whole command */
{
    const std::string mimeType = Tcl_GetString(objv[2]);
    OptionTable<sizeof(mimeInfoOpts) / sizeof(mimeInfoOpts[0])>
	    opts(mimeInfoOpts);
    if (opts.parseInfoForm(interp, objc, objv) != TCL_OK
	    || checkDescriptors(interp) != TCL_OK) {
	return TCL_ERROR;
    }

    if (opts.given(InfoCanBeExecutable)) {
	opts.deliver(interp, InfoCanBeExecutable, Tcl_NewBooleanObj(
		giolayer::canBeExecutable(mimeType)));
    }
    if (opts.given(InfoDefaultAction)) {
	giolayer::DefaultAction action = giolayer::defaultAction(mimeType);
	opts.deliver(interp, InfoDefaultAction, Tcl_NewStringObj(
		actionWords[static_cast<int>(action)], -1));
    }
    if (opts.given(InfoDefaultApplication)) {
	std::optional<Application> app =
		giolayer::defaultApplication(mimeType);
	opts.deliver(interp, InfoDefaultApplication,
		app ? newTextObj(app->id) : Tcl_NewObj());
    }
    if (opts.given(InfoDescription)) {
	std::optional<std::string> text = giolayer::description(mimeType);
	opts.deliver(interp, InfoDescription,
		text ? newTextObj(*text) : Tcl_NewObj());
    }
    if (opts.given(InfoIcon)) {
	std::optional<std::string> text = giolayer::icon(mimeType);
	opts.deliver(interp, InfoIcon, text ? newTextObj(*text) : Tcl_NewObj());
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
    ClientData,			/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[])	/* the whole command */
{
    std::optional<Application> app = getMimeApp(interp, objv[2]);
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
		Tcl_NewBooleanObj(app->canOpenMultipleFiles));
    }
    if (opts.given(AppCommand)) {
	opts.deliver(interp, AppCommand, newTextObj(app->command));
    }
    if (opts.given(AppExpectURIs)) {
	opts.deliver(interp, AppExpectURIs, Tcl_NewStringObj(
		argumentWords[static_cast<int>(app->arguments)], -1));
    }
    if (opts.given(AppName)) {
	opts.deliver(interp, AppName, newTextObj(app->name));
    }
    if (opts.given(AppRequiresTerminal)) {
	opts.deliver(interp, AppRequiresTerminal,
		Tcl_NewBooleanObj(app->requiresTerminal));
    }
    if (opts.given(AppURISchemes)) {
	Tcl_Obj *listPtr = Tcl_NewListObj(0, nullptr);
	for (const std::string &scheme : app->uriSchemes) {
	    Tcl_ListObjAppendElement(nullptr, listPtr, newTextObj(scheme));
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
    ClientData,			/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int,			/* number of words */
    Tcl_Obj *const objv[])	/* the whole command */
{
    Tcl_Size count;
    if (Tcl_ListObjLength(interp, objv[3], &count) != TCL_OK) {
	return TCL_ERROR;
    }
    if (count == 0) {
	return vokilvfs::fail(interp, "EMPTY_URI_LIST",
		"URI-list must contain at least one element");
    }

    std::vector<giolayer::Location> locations;
    for (Tcl_Size i = 0; i < count; i++) {
	Tcl_Obj *elemPtr;
	Tcl_ListObjIndex(nullptr, objv[3], i, &elemPtr);
	std::optional<giolayer::Location> where =
		vokilvfs::scriptLocation(interp, elemPtr);
	if (!where) {
	    return TCL_ERROR;
	}
	locations.push_back(std::move(*where));
    }

    std::optional<Application> app = getMimeApp(interp, objv[2]);
    if (!app) {
	return TCL_ERROR;
    }
    giolayer::Status status = giolayer::launch(*app, locations);
    return status ? TCL_OK : vokilvfs::fail(interp, status);
}

/* The subcommands of vokil::mime and the words that may follow them. */
const vokil::Subcommand mimeSubcommands[] = {
    {"getApplicationList", getApplicationList, 1, -1, "mime-type"},
    {"getMimeInfo", getMimeInfo, 1, -1, "mime-type"},
    {"getApplicationInfo", getApplicationInfo, 1, -1, "application-id"},
    {"launch", launch, 2, -1, "application-id URI-list"},
    {nullptr, nullptr, 0, 0, nullptr}
};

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
    ClientData clientData,	/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[]) noexcept	/* the whole command */
{
    return vokil::dispatch(clientData, interp, objc, objv, mimeSubcommands);
}
