/*
 * deliver.cpp --
 *
 *	Work handed to the thread that owns an interpreter. A callback that
 *	arrives in whichever thread happens to drive GLib (a GConf change,
 *	a file monitor's event) must run its script in the interpreter's own
 *	thread: Tcl interpreters and objects belong to one thread.
 *
 *	Each thread that owns a target has an inbox (Tcl_GetThreadData): a
 *	list of items, each a procedure with its data and the target it is
 *	for. vokilDeliver appends an item to the inbox of the target's
 *	thread and, when none is waiting yet, queues one Tcl event there
 *	(Tcl_ThreadQueueEvent) and wakes the thread (Tcl_ThreadAlert). The
 *	event runs the items in the order they came, each only while its
 *	interpreter lives. Items whose interpreter or thread is gone are
 *	dropped: their drop procedure frees the data and nothing runs.
 *
 *	The inboxes of live threads are listed process-wide, behind the
 *	base package's state mutex; each has a serial number, so that a
 *	target of a thread that has ended never reaches another thread that
 *	was later given the same thread id. The Tcl event holds nothing but
 *	itself: when Tcl discards it unrun (its thread is finalized), no
 *	item is lost with it, since the thread's exit handler drops them.
 */

#include <mutex>
#include <new>

#include <glib.h>
#include <tcl.h>

#include "vokil.h"
#include "vokilInt.h"
#include "vokilguards.h"

namespace {

struct Inbox;

/* One piece of work for a target. */
struct Item {
    Item *next;
    VokilTarget *target;	/* holds a reference */
    VokilDeliverProc *proc;
    VokilDropProc *dropProc;
    void *clientData;
};

} // namespace

/*
 * The target of one interpreter. The fields other than interp are
 * guarded by the state mutex; interp is written and read in the owner
 * thread only.
 */
struct VokilTarget {
    Tcl_Interp *interp;		/* null once the interpreter is deleted */
    Tcl_ThreadId thread;	/* the owner thread */
    unsigned long serial;	/* of the owner thread's inbox */
    int refCount;		/* the interpreter's and one per holder */
};

namespace {

/* Per-thread: Tcl_GetThreadData hands it out zeroed. */
struct Inbox {
    int registered;		/* listed in inboxes; exit handler in place */
    Tcl_ThreadId thread;
    unsigned long serial;
    /* The rest is guarded by the state mutex. */
    Item *head;
    Item *tail;
    int queued;			/* our Tcl event waits in the queue */
};

Tcl_ThreadDataKey inboxKey;

/* Process-wide, behind the state mutex: the inboxes of live threads. */
Inbox **inboxes = nullptr;
int numInboxes = 0;
int inboxesAlloc = 0;
unsigned long lastSerial = 0;

const char targetKey[] = "vokil::target";

Inbox *
threadInbox()
{
    return static_cast<Inbox *>(Tcl_GetThreadData(&inboxKey, sizeof(Inbox)));
}

/* The live inbox of a target, or null; called with the mutex held. */
Inbox *
findInbox(
    const VokilTarget *targetPtr)
{
    for (int i = 0; i < numInboxes; i++) {
	if (inboxes[i]->serial == targetPtr->serial) {
	    return inboxes[i];
	}
    }
    return nullptr;
}

/* Drops a reference; called with the mutex held. */
void
releaseLocked(
    VokilTarget *targetPtr)
{
    if (--targetPtr->refCount == 0) {
	delete targetPtr;
    }
}

void
dropItem(
    Item *itemPtr)
{
    if (itemPtr->dropProc != nullptr) {
	itemPtr->dropProc(itemPtr->clientData);
    }
    vokilTargetRelease(itemPtr->target);
    delete itemPtr;
}

int eventProc(Tcl_Event *evPtr, int flags);

/* Queues the inbox's event in its thread; called with the mutex held. */
void
queueEvent(
    Inbox *inboxPtr)
{
    Tcl_Event *evPtr = reinterpret_cast<Tcl_Event *>(
	    Tcl_Alloc(sizeof(Tcl_Event)));

    evPtr->proc = eventProc;
    inboxPtr->queued = 1;
    if (inboxPtr->thread == Tcl_GetCurrentThread()) {
	Tcl_QueueEvent(evPtr, TCL_QUEUE_TAIL);
    } else {
	Tcl_ThreadQueueEvent(inboxPtr->thread, evPtr, TCL_QUEUE_TAIL);
	Tcl_ThreadAlert(inboxPtr->thread);
    }
}

/*
 * Runs the items that are in the calling thread's inbox now, one at a
 * time and in order, so that an item whose procedure enters the event
 * loop again leaves the rest to the nested loop in the same order.
 */
void
serveItems(
    Inbox *inboxPtr)		/* the calling thread's */
{
    int count = 0;

    {
	std::lock_guard<std::mutex> guard(vokil::detail::stateMutex);
	for (Item *itemPtr = inboxPtr->head; itemPtr; itemPtr = itemPtr->next) {
	    count++;
	}
    }
    for (; count > 0; count--) {
	Item *itemPtr;
	{
	    std::lock_guard<std::mutex> guard(vokil::detail::stateMutex);
	    itemPtr = inboxPtr->head;
	    if (itemPtr == nullptr) {
		break;
	    }
	    inboxPtr->head = itemPtr->next;
	    if (inboxPtr->head == nullptr) {
		inboxPtr->tail = nullptr;
	    }
	}
	Tcl_Interp *interp = itemPtr->target->interp;
	if (interp == nullptr || Tcl_InterpDeleted(interp)) {
	    dropItem(itemPtr);
	    continue;
	}
	{
	    vokil::Preserved keep(interp);
	    itemPtr->proc(interp, itemPtr->clientData);
	}
	vokilTargetRelease(itemPtr->target);
	delete itemPtr;
    }

    /* What came in meanwhile, if its event was spent already. */
    std::lock_guard<std::mutex> guard(vokil::detail::stateMutex);
    if (inboxPtr->registered && inboxPtr->head != nullptr
	    && !inboxPtr->queued) {
	queueEvent(inboxPtr);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * eventProc --
 *
 *	The Tcl event of an inbox, in its own thread: runs the items that
 *	are there (serveItems).
 *
 * Results:
 *	1 when handled; 0 (stay queued) when flags exclude file and timer
 *	events, as GLib's own sources do.
 *
 *----------------------------------------------------------------------
 */

int
eventProc(
    Tcl_Event *,		/* not used */
    int flags)			/* flags of Tcl_ServiceEvent */
{
    if (!(flags & vokil::detail::GLIB_EVENTS)) {
	return 0;
    }
    Inbox *inboxPtr = threadInbox();
    {
	std::lock_guard<std::mutex> guard(vokil::detail::stateMutex);
	if (!inboxPtr->registered) {
	    /* The thread is being finalized; its exit handler dropped all. */
	    return 1;
	}
	inboxPtr->queued = 0;
    }
    serveItems(inboxPtr);
    return 1;
}

/*
 * The thread's Tcl state is being finalized: its inbox leaves the list,
 * so that nothing more is handed to it, and what is in it is dropped.
 */
void
inboxExit(
    ClientData clientData)	/* the thread's Inbox */
{
    Inbox *inboxPtr = static_cast<Inbox *>(clientData);
    Item *itemPtr;

    {
	std::lock_guard<std::mutex> guard(vokil::detail::stateMutex);
	for (int i = 0; i < numInboxes; i++) {
	    if (inboxes[i] == inboxPtr) {
		inboxes[i] = inboxes[--numInboxes];
		break;
	    }
	}
	if (numInboxes == 0) {
	    g_free(inboxes);
	    inboxes = nullptr;
	    inboxesAlloc = 0;
	}
	inboxPtr->registered = 0;
	itemPtr = inboxPtr->head;
	inboxPtr->head = inboxPtr->tail = nullptr;
    }
    while (itemPtr != nullptr) {
	Item *nextPtr = itemPtr->next;
	dropItem(itemPtr);
	itemPtr = nextPtr;
    }
}

/* The calling thread's inbox, listed on first use. */
Inbox *
ensureInbox()
{
    Inbox *inboxPtr = threadInbox();

    if (!inboxPtr->registered) {
	std::lock_guard<std::mutex> guard(vokil::detail::stateMutex);
	if (numInboxes == inboxesAlloc) {
	    inboxesAlloc = inboxesAlloc ? 2 * inboxesAlloc : 8;
	    inboxes = g_renew(Inbox *, inboxes, inboxesAlloc);
	}
	inboxes[numInboxes++] = inboxPtr;
	inboxPtr->registered = 1;
	inboxPtr->thread = Tcl_GetCurrentThread();
	inboxPtr->serial = ++lastSerial;
	Tcl_CreateThreadExitHandler(inboxExit, inboxPtr);
    }
    return inboxPtr;
}

/* The interpreter is being deleted: its items will be dropped. */
void
deleteTarget(
    ClientData clientData,	/* the VokilTarget */
    Tcl_Interp *) noexcept
{
    VokilTarget *targetPtr = static_cast<VokilTarget *>(clientData);

    std::lock_guard<std::mutex> guard(vokil::detail::stateMutex);
    targetPtr->interp = nullptr;
    releaseLocked(targetPtr);
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * vokilTargetGet --
 *
 *	The delivery target of an interpreter, made on first use; called in
 *	the interpreter's own thread.
 *
 * Results:
 *	A new reference, which the caller gives back with
 *	vokilTargetRelease (from any thread).
 *
 *----------------------------------------------------------------------
 */

extern "C" VOKIL_EXTERN VokilTarget *
vokilTargetGet(
    Tcl_Interp *interp)
try {
    VokilTarget *targetPtr = static_cast<VokilTarget *>(
	    Tcl_GetAssocData(interp, targetKey, nullptr));

    if (targetPtr == nullptr) {
	Inbox *inboxPtr = ensureInbox();

	targetPtr = new VokilTarget{interp, inboxPtr->thread,
		inboxPtr->serial, 1};
	Tcl_SetAssocData(interp, targetKey, deleteTarget, targetPtr);
    }
    std::lock_guard<std::mutex> guard(vokil::detail::stateMutex);
    targetPtr->refCount++;
    return targetPtr;
} catch (...) {
    /* Out of memory: there is no target. */
    return nullptr;
}

extern "C" VOKIL_EXTERN void
vokilTargetRelease(
    VokilTarget *targetPtr)
{
    std::lock_guard<std::mutex> guard(vokil::detail::stateMutex);
    releaseLocked(targetPtr);
}

/*
 *----------------------------------------------------------------------
 *
 * vokilDeliver --
 *
 *	From any thread: has proc(interp, clientData) run in the target's
 *	thread, from its event loop, after the work delivered to that
 *	thread before. When the target's interpreter or thread is gone, now
 *	or before the work runs, dropProc(clientData) is called instead (in
 *	this thread or the target's), and proc never runs.
 *
 * Results:
 *	None.
 *
 *----------------------------------------------------------------------
 */

extern "C" VOKIL_EXTERN void
vokilDeliver(
    VokilTarget *targetPtr,	/* where the work goes */
    VokilDeliverProc *proc,	/* runs it */
    VokilDropProc *dropProc,	/* frees clientData unrun; may be null */
    void *clientData)
{
    /* Made first: nothing may throw while the mutex is held. */
    Item *itemPtr = new (std::nothrow) Item{nullptr, targetPtr, proc,
	    dropProc, clientData};
    if (itemPtr != nullptr) {
	std::lock_guard<std::mutex> guard(vokil::detail::stateMutex);
	Inbox *inboxPtr = targetPtr->interp != nullptr
		? findInbox(targetPtr) : nullptr;

	if (inboxPtr != nullptr) {
	    targetPtr->refCount++;
	    if (inboxPtr->tail != nullptr) {
		inboxPtr->tail->next = itemPtr;
	    } else {
		inboxPtr->head = itemPtr;
	    }
	    inboxPtr->tail = itemPtr;
	    if (!inboxPtr->queued) {
		queueEvent(inboxPtr);
	    }
	    return;
	}
    }
    delete itemPtr;
    if (dropProc != nullptr) {
	dropProc(clientData);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * serveInbox --
 *
 *	Runs what was delivered to the calling thread so far, at once: the
 *	main loop calls it after each dispatch, so that a script that GLib's
 *	callback handed on in this very thread runs as soon as the dispatch
 *	is over and the dispatch lock is free, not only once GLib's loop has
 *	gone round again. The inbox's event then finds nothing left.
 *
 *----------------------------------------------------------------------
 */

void
vokil::detail::serveInbox()
{
    Inbox *inboxPtr = threadInbox();

    if (!inboxPtr->registered) {
	return;
    }
    {
	std::lock_guard<std::mutex> guard(vokil::detail::stateMutex);
	if (inboxPtr->head == nullptr) {
	    return;
	}
    }
    serveItems(inboxPtr);
}
