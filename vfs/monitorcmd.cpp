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
 *	is handed to the owning thread as a Tcl event and evaluated there.
 *	The event carries only the monitor's serial number and the texts of
 *	the change: the owning thread looks the serial up among its live
 *	monitors when the event comes, and a change for a monitor that was
 *	cancelled meanwhile, or whose interpreter was deleted, is dropped
 *	without running. An event for a thread that has ended is freed by
 *	Tcl without being run, which needs no more than that.
 *
 *	Ids are "monitor" and a number counted over the process, so that no
 *	two monitors of any thread share one; they name no command.
 */

#include <atomic>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "vokilvfs.h"
#include "pathtext.h"

#include "monitor.h"
#include "vokilguards.h"

namespace {

/* Subcommands of vokil::monitor; a word's position is its code. */
const char *const monitorWords[] = {"add", "cancel", "list", nullptr};
enum class MonitorWord { Add, Cancel, List };
static_assert(sizeof(monitorWords) / sizeof(monitorWords[0])
	== static_cast<int>(MonitorWord::List) + 2,
	"monitorWords and MonitorWord");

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

/* One live monitor, known to its own thread only. */
struct MonitorRec {
    Tcl_Interp *interp;		/* where its script runs */
    std::string id;
    std::string script;		/* copy of the script word */
    std::unique_ptr<giolayer::Monitor> monitor;
};

/* A thread's live monitors, by serial number (so in the order made). */
using MonitorMap = std::map<unsigned long, MonitorRec>;

/* Per-thread state; Tcl_GetThreadData hands it out zeroed. */
struct ThreadMonitors {
    MonitorMap *monitors;
};
Tcl_ThreadDataKey dataKey;

/* The last serial number given out, over the process. */
std::atomic<unsigned long> lastSerial{0};

const char assocKey[] = "VokilVFS::monitors";

/*
 * A change on its way to the owning thread. Tcl frees the block alone
 * (also when the thread has ended), so it holds nothing that needs more:
 * the texts follow it, each ended by a null byte.
 */
struct ChangeEvent {
    Tcl_Event header;		/* first, as Tcl requires */
    unsigned long serial;	/* of the monitor */
    int event;			/* a giolayer::MonitorEvent */
    std::size_t otherAt;	/* where the other name starts in text */
    char text[1];		/* the file concerned, then the other name */
};
static_assert(std::is_standard_layout<ChangeEvent>::value,
	"ChangeEvent is freed by Tcl as a plain block");

void
freeThreadMonitors(
    ClientData clientData) noexcept	/* the ThreadMonitors */
{
    ThreadMonitors *tsdPtr = static_cast<ThreadMonitors *>(clientData);
    delete tsdPtr->monitors;
    tsdPtr->monitors = nullptr;
}

ThreadMonitors *
threadState()
{
    return static_cast<ThreadMonitors *>(
	    Tcl_GetThreadData(&dataKey, sizeof(ThreadMonitors)));
}

/* This thread's monitors, the map made at the first use. */
MonitorMap &
threadMonitors()
{
    ThreadMonitors *tsdPtr = threadState();
    if (tsdPtr->monitors == nullptr) {
	tsdPtr->monitors = new MonitorMap;
	Tcl_CreateThreadExitHandler(freeThreadMonitors, tsdPtr);
    }
    return *tsdPtr->monitors;
}

/*
 * Hands an event to another thread's queue and wakes that thread. This
 * is the one place that crosses threads; a base-package helper for it
 * can take its place.
 */
void
queueInThread(
    Tcl_ThreadId owner,		/* the thread to run the event */
    Tcl_Event *evPtr)		/* allocated with Tcl_Alloc */
{
    Tcl_ThreadQueueEvent(owner, evPtr, TCL_QUEUE_TAIL);
    Tcl_ThreadAlert(owner);
}

/*
 *----------------------------------------------------------------------
 *
 * changeEventProc --
 *
 *	A change in the owning thread: substitutes %e %f %o %i into the
 *	monitor's script and evaluates it at global level in its
 *	interpreter. Errors go to the background error handler.
 *
 * Results:
 *	1 when handled (run or dropped); 0 (stay queued) when the flags
 *	exclude file events.
 *
 *----------------------------------------------------------------------
 */

int
changeEventProc(
    Tcl_Event *evPtr,		/* a ChangeEvent */
    int flags) noexcept		/* flags of Tcl_ServiceEvent */
try {
    if (!(flags & TCL_FILE_EVENTS)) {
	return 0;
    }
    ChangeEvent *change = reinterpret_cast<ChangeEvent *>(evPtr);
    MonitorMap *monitors = threadState()->monitors;
    if (monitors == nullptr) {
	return 1;
    }
    auto found = monitors->find(change->serial);
    if (found == monitors->end()
	    || Tcl_InterpDeleted(found->second.interp)) {
	return 1;
    }
    /* The script may cancel the monitor, and free its record. */
    Tcl_Interp *interp = found->second.interp;
    std::string script = found->second.script;
    std::string id = found->second.id;
    vokil::SubstTable subst(eventSubst);
    subst[SUBST_E].val.strPtr = const_cast<char *>(eventWords[change->event]);
    std::string file = vokilvfs::nameToText(change->text);
    std::string other = vokilvfs::nameToText(change->text + change->otherAt);
    subst[SUBST_F].val.strPtr = const_cast<char *>(file.c_str());
    subst[SUBST_O].val.strPtr = const_cast<char *>(other.c_str());
    subst[SUBST_I].val.strPtr = const_cast<char *>(id.c_str());
    vokilPercentSubstAndEval(interp, subst.get(), script.c_str(), 1);
    return 1;
} catch (...) {
    return 1;
}

/*
 * The sink of a monitor: runs in whichever thread delivers GIO's changes
 * and only reads the two values it was made with.
 */
void
sendChange(
    Tcl_ThreadId owner,		/* the monitor's thread */
    unsigned long serial,	/* the monitor's serial number */
    const giolayer::MonitorNote &note)
{
    std::size_t fileLen = note.file.size() + 1;
    std::size_t size = offsetof(ChangeEvent, text) + fileLen
	    + note.other.size() + 1;
    ChangeEvent *change = reinterpret_cast<ChangeEvent *>(Tcl_Alloc(
	    static_cast<unsigned int>(size)));
    change->header.proc = changeEventProc;
    change->header.nextPtr = nullptr;
    change->serial = serial;
    change->event = static_cast<int>(note.event);
    change->otherAt = fileLen;
    std::memcpy(change->text, note.file.c_str(), fileLen);
    std::memcpy(change->text + fileLen, note.other.c_str(),
	    note.other.size() + 1);
    queueInThread(owner, &change->header);
}

/*
 * The delete procedure of an interpreter's monitor mark: cancels the
 * interpreter's monitors as it goes, so none of their scripts runs.
 */
void
deleteInterpMonitors(
    ClientData,			/* not used */
    Tcl_Interp *interp) noexcept	/* the interpreter being deleted */
{
    /* The thread's map may be gone already, when the thread ends. */
    MonitorMap *monitors = threadState()->monitors;
    if (monitors == nullptr) {
	return;
    }
    for (auto it = monitors->begin(); it != monitors->end();) {
	if (it->second.interp == interp) {
	    it = monitors->erase(it);
	} else {
	    ++it;
	}
    }
}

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
 *	Starts a GIO monitor; marks the interpreter so that its monitors go
 *	with it.
 *
 *----------------------------------------------------------------------
 */

int
addCmd(
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[])	/* the words of vokil::monitor */
{
    if (objc < 4) {
	Tcl_WrongNumArgs(interp, 2, objv, "path script ?-directory bool?");
	return TCL_ERROR;
    }
    vokil::OptionTable opts(addOpts);
    if (opts.parse(interp, objc - 3, objv + 3) != TCL_OK) {
	return TCL_ERROR;
    }
    bool directory = opts.given(ADD_DIRECTORY)
	    && opts[ADD_DIRECTORY].val.intValue;

    unsigned long serial = ++lastSerial;
    Tcl_ThreadId owner = Tcl_GetCurrentThread();
    std::string path = vokilvfs::textToName(objv[2]);
    auto monitor = giolayer::watch(path.c_str(), directory,
	    [owner, serial](const giolayer::MonitorNote &note) {
		sendChange(owner, serial, note);
	    });
    if (!monitor) {
	return vokilvfs::fail(interp, monitor.status());
    }
    if (Tcl_GetAssocData(interp, assocKey, nullptr) == nullptr) {
	Tcl_SetAssocData(interp, assocKey, deleteInterpMonitors, interp);
    }
    MonitorRec &rec = threadMonitors()[serial];
    rec.interp = interp;
    rec.id = "monitor" + std::to_string(serial);
    rec.script = Tcl_GetString(objv[3]);
    rec.monitor = std::move(*monitor);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(rec.id.c_str(), -1));
    return TCL_OK;
}

/* vokil::monitor cancel id */
int
cancelCmd(
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[])	/* the words of vokil::monitor */
{
    if (objc != 3) {
	Tcl_WrongNumArgs(interp, 2, objv, "id");
	return TCL_ERROR;
    }
    const char *id = Tcl_GetString(objv[2]);
    MonitorMap &monitors = threadMonitors();
    for (auto it = monitors.begin(); it != monitors.end(); ++it) {
	if (it->second.interp == interp && it->second.id == id) {
	    monitors.erase(it);
	    return TCL_OK;
	}
    }
    return noMonitor(interp, objv[2]);
}

/* vokil::monitor list: the interpreter's live ids, oldest first. */
int
listCmd(
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[])	/* the words of vokil::monitor */
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 2, objv, nullptr);
	return TCL_ERROR;
    }
    Tcl_Obj *listPtr = Tcl_NewListObj(0, nullptr);
    for (const auto &entry : threadMonitors()) {
	if (entry.second.interp == interp) {
	    Tcl_ListObjAppendElement(nullptr, listPtr, Tcl_NewStringObj(
		    entry.second.id.c_str(), -1));
	}
    }
    Tcl_SetObjResult(interp, listPtr);
    return TCL_OK;
}

} // anonymous namespace

/*
 *----------------------------------------------------------------------
 *
 * vokilMonitorCmd --
 *
 *	vokil::monitor subCommand ?arg ...?
 *	Looks the subcommand up (whole words only) and serves it.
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
    ClientData,			/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[]) noexcept	/* the words */
try {
    int index;

    if (objc < 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "subCommand ?arg ...?");
	return TCL_ERROR;
    }
    if (Tcl_GetIndexFromObj(interp, objv[1], monitorWords, "subCommand",
	    TCL_EXACT, &index) != TCL_OK) {
	return TCL_ERROR;
    }
    switch (static_cast<MonitorWord>(index)) {
    case MonitorWord::Add:
	/* add path script ?-directory bool? */
	return addCmd(interp, objc, objv);
    case MonitorWord::Cancel:
	/* cancel id */
	return cancelCmd(interp, objc, objv);
    case MonitorWord::List:
	/* list */
	return listCmd(interp, objc, objv);
    }
    return TCL_ERROR;
} catch (...) {
    return vokil::commandFailed(interp);
}
