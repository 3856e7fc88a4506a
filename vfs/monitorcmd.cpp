/*
 * monitorcmd.cpp --
 *
 *	The vokil::monitor command: change monitors of files and directories
 *	whose scripts run from the event loop, in the interpreter (and so the
 *	thread) that added them.
 *
 *	GIO reports changes on GLib's default main context, which the event
 *	loop of whichever thread holds it drives (see the base package's
 *	main loop), not necessarily the monitor's own thread. So each change
 *	is handed to the interpreter with the base package's delivery
 *	(vokilDeliver) and evaluated there. It carries only the monitor's
 *	serial number and the change: the interpreter looks the serial up
 *	among its live monitors when the change comes, and a change for a
 *	monitor that was cancelled meanwhile is dropped without running.
 *	The monitors of an interpreter live under its assoc data and stop
 *	when it is deleted.
 *
 *	Ids are "monitor" and a number counted over the process, so that no
 *	two monitors of any thread share one; they name no command.
 */

#include <atomic>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "vokilvfs.h"
#include "pathtext.h"

#include "monitor.h"
#include "vokilcommand.h"

namespace {

/* Options of add. */
const VokilOptionEntry addOpts[] = {
    {"-directory", VOKIL_BOOLEAN, nullptr, nullptr, 0, {nullptr}},
    {nullptr, 0, nullptr, nullptr, 0, {nullptr}}
};
enum { ADD_DIRECTORY };

/* The words of %e, in the order of giolayer::MonitorEvent. */
const char *const eventWords[] = {
    "changed", "changesDone", "deleted", "created", "attributeChanged",
    "unmounted", "renamed", "movedIn", "movedOut", nullptr
};
static_assert(sizeof(eventWords) / sizeof(eventWords[0])
	== static_cast<int>(giolayer::MonitorEvent::MovedOut) + 2,
	"eventWords and MonitorEvent");

/* Percent substitutions of a monitor's script. */
const VokilSubstEntry eventSubst[] = {
    {'e', VOKIL_STRING, {nullptr}},	/* event word */
    {'f', VOKIL_STRING, {nullptr}},	/* the file concerned */
    {'o', VOKIL_STRING, {nullptr}},	/* the other name of a move */
    {'i', VOKIL_STRING, {nullptr}},	/* the monitor's id */
    {0, 0, {nullptr}}
};
enum { SUBST_E, SUBST_F, SUBST_O, SUBST_I };

/* One live monitor of an interpreter. */
struct MonitorRec {
    std::string id;
    std::string script;		/* copy of the script word */
    std::unique_ptr<giolayer::Monitor> monitor;
};

/*
 * An interpreter's live monitors, by serial number (so in the order
 * made), under its assoc data: they go with it.
 */
using MonitorMap = std::map<unsigned long, MonitorRec>;

/* The last serial number given out, over the process. */
std::atomic<unsigned long> lastSerial{0};

const char assocKey[] = "VokilVFS::monitors";

/* The delete procedure of the assoc data: stops the monitors. */
void
deleteInterpMonitors(
    ClientData clientData,	/* the MonitorMap */
    Tcl_Interp *) noexcept	/* the interpreter being deleted */
{
    delete static_cast<MonitorMap *>(clientData);
}

/* The interpreter's monitors, or null when it never had any. */
MonitorMap *
findMonitors(
    Tcl_Interp *interp)
{
    return static_cast<MonitorMap *>(
	    Tcl_GetAssocData(interp, assocKey, nullptr));
}

/* The interpreter's monitors, the map made at the first use. */
MonitorMap &
interpMonitors(
    Tcl_Interp *interp)
{
    MonitorMap *monitors = findMonitors(interp);
    if (monitors == nullptr) {
	monitors = new MonitorMap;
	Tcl_SetAssocData(interp, assocKey, deleteInterpMonitors, monitors);
    }
    return *monitors;
}

/* A change on its way to the monitor's interpreter. */
struct Change {
    unsigned long serial;	/* of the monitor */
    giolayer::MonitorNote note;
};

void
dropChange(
    void *clientData) noexcept	/* the Change */
{
    delete static_cast<Change *>(clientData);
}

/*
 *----------------------------------------------------------------------
 *
 * runChange --
 *
 *	A change, in the monitor's interpreter (delivered by the base
 *	package): substitutes %e %f %o %i into the monitor's script and
 *	evaluates it at global level. A change for a monitor that was
 *	cancelled meanwhile is dropped without running. Errors go to the
 *	background error handler.
 *
 *----------------------------------------------------------------------
 */

void
runChange(
    Tcl_Interp *interp,		/* the monitor's */
    void *clientData) noexcept	/* the Change, taken over */
try {
    std::unique_ptr<Change> change(static_cast<Change *>(clientData));
    MonitorMap *monitors = findMonitors(interp);
    if (monitors == nullptr) {
	return;
    }
    auto found = monitors->find(change->serial);
    if (found == monitors->end()) {
	return;
    }
    /* The script may cancel the monitor, and free its record. */
    std::string script = found->second.script;
    std::string id = found->second.id;
    vokil::SubstTable subst(eventSubst);
    subst[SUBST_E].val.strPtr = const_cast<char *>(
	    eventWords[static_cast<int>(change->note.event)]);
    std::string file = vokilvfs::nameToText(change->note.file);
    std::string other = vokilvfs::nameToText(change->note.other);
    subst[SUBST_F].val.strPtr = const_cast<char *>(file.c_str());
    subst[SUBST_O].val.strPtr = const_cast<char *>(other.c_str());
    subst[SUBST_I].val.strPtr = const_cast<char *>(id.c_str());
    vokilPercentSubstAndEval(interp, subst.get(), script.c_str(), 1);
} catch (...) {
}

/* A reference to a delivery target, given back when the last holder goes. */
using TargetRef = std::shared_ptr<VokilTarget>;

/* The error of an id that names no monitor of the interpreter. */
int
noMonitor(
    Tcl_Interp *interp,
    Tcl_Obj *idPtr)		/* the id given */
{
    return vokilvfs::fail(interp, "NO_SUCH_MONITOR",
	    std::string("no monitor named \"") + Tcl_GetString(idPtr) + "\"");
}

/*
 *----------------------------------------------------------------------
 *
 * addCmd --
 *
 *	vokil::monitor add path script ?-directory bool?
 *
 * Results:
 *	TCL_OK with the new monitor's id, or TCL_ERROR with the file
 *	layer's description.
 *
 * Side effects:
 *	Starts a GIO monitor, which goes with the interpreter.
 *
 *----------------------------------------------------------------------
 */

int
addCmd(
    ClientData,			/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words: 4 or more */
    Tcl_Obj *const objv[])	/* the words of vokil::monitor */
{
    vokil::OptionTable opts(addOpts);
    if (opts.parse(interp, objc - 3, objv + 3) != TCL_OK) {
	return TCL_ERROR;
    }
    bool directory = opts.given(ADD_DIRECTORY)
	    && opts[ADD_DIRECTORY].val.intValue;

    unsigned long serial = ++lastSerial;
    TargetRef target(vokilTargetGet(interp), vokilTargetRelease);
    if (!target) {
	throw std::bad_alloc();
    }
    std::string path = vokilvfs::textToName(objv[2]);
    auto monitor = giolayer::watch(path.c_str(), directory,
	    [target, serial](const giolayer::MonitorNote &note) noexcept {
		Change *change = nullptr;
		try {
		    change = new Change{serial, note};
		} catch (...) {
		    return;	/* out of memory: the change is lost */
		}
		vokilDeliver(target.get(), runChange, dropChange, change);
	    });
    if (!monitor) {
	return vokilvfs::fail(interp, monitor.status());
    }
    MonitorRec &rec = interpMonitors(interp)[serial];
    rec.id = "monitor" + std::to_string(serial);
    rec.script = Tcl_GetString(objv[3]);
    rec.monitor = std::move(*monitor);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(rec.id.c_str(), -1));
    return TCL_OK;
}

/* vokil::monitor cancel id */
int
cancelCmd(
    ClientData,			/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int,			/* number of words: 3 */
    Tcl_Obj *const objv[])	/* the words of vokil::monitor */
{
    const char *id = Tcl_GetString(objv[2]);
    MonitorMap *monitors = findMonitors(interp);
    if (monitors != nullptr) {
	for (auto it = monitors->begin(); it != monitors->end(); ++it) {
	    if (it->second.id == id) {
		monitors->erase(it);
		return TCL_OK;
	    }
	}
    }
    return noMonitor(interp, objv[2]);
}

/* vokil::monitor list: the interpreter's live ids, oldest first. */
int
listCmd(
    ClientData,			/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int,			/* number of words: 2 */
    Tcl_Obj *const [])		/* the words of vokil::monitor */
{
    Tcl_Obj *listPtr = Tcl_NewListObj(0, nullptr);
    if (MonitorMap *monitors = findMonitors(interp)) {
	for (const auto &entry : *monitors) {
	    Tcl_ListObjAppendElement(nullptr, listPtr, Tcl_NewStringObj(
		    entry.second.id.c_str(), -1));
	}
    }
    Tcl_SetObjResult(interp, listPtr);
    return TCL_OK;
}

/* The subcommands of vokil::monitor and the words that may follow them. */
const vokil::Subcommand monitorSubcommands[] = {
    {"add", addCmd, 2, -1, "path script ?-directory bool?"},
    {"cancel", cancelCmd, 1, 1, "id"},
    {"list", listCmd, 0, 0, nullptr},
    {nullptr, nullptr, 0, 0, nullptr}
};

} // anonymous namespace

/*
 *----------------------------------------------------------------------
 *
 * vokilMonitorCmd --
 *
 *	vokil::monitor subCommand ?arg ...?
 *	Looks the subcommand up (whole words only) and serves it:
 *
 *	add path script ?-directory bool?
 *	cancel id
 *	list
 *
 * Results:
 *	A standard Tcl result.
 *
 * Side effects:
 *	Starts and stops monitors.
 *
 *----------------------------------------------------------------------
 */

extern "C" int
vokilMonitorCmd(
    ClientData clientData,	/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[]) noexcept	/* the words */
{
    return vokil::dispatch(clientData, interp, objc, objv,
	    monitorSubcommands, "subCommand ?arg ...?");
}
