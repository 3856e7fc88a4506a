/*
 * mainloop.cpp --
 *
 *	Drives GLib's default main context from Tcl's event loop, so that
 *	GLib sources (GConf change notifications arrive through D-Bus on the
 *	default context) are dispatched while a script waits in vwait, update
 *	or after. No thread is started and nothing polls on a timer: Tcl's
 *	notifier waits on GLib's file descriptors and for GLib's next timeout.
 *
 *	One Tcl event source per thread does the work, in the three steps of
 *	GLib's own loop:
 *
 *	setupProc	acquires the context, runs g_main_context_prepare and
 *			g_main_context_query, keeps one Tcl file handler per
 *			descriptor GLib wants watched (GLib's wakeup descriptor
 *			among them, so that a source attached from another
 *			thread wakes the waiting thread), and limits Tcl's
 *			block time to GLib's timeout (0 when a source is ready).
 *	checkProc	polls those descriptors without waiting, runs
 *			g_main_context_check, releases the context and, when a
 *			source is ready, queues one Tcl event (never more than
 *			one at a time).
 *	eventProc	runs g_main_context_iteration without blocking, which
 *			dispatches the ready sources, and again (a few times
 *			at most) while that readies more; after each dispatch
 *			it runs what the dispatch delivered to this thread's
 *			interpreters (vokilDeliver).
 *
 *	The context stays acquired from setupProc to checkProc, that is,
 *	while Tcl waits: GLib only signals its wakeup descriptor when a source
 *	is attached from a thread other than the context's owner. If another
 *	thread owns the context, this thread leaves GLib alone and notes
 *	itself as waiting for it; whenever a thread lets the context go (after
 *	its wait, after dispatching, at its exit) it wakes the threads that
 *	wait (Tcl_ThreadAlert), and one of them takes the context over. So
 *	GLib keeps being served when the thread that drove it exits or stays
 *	busy, and a loop that waits alone is never woken for it.
 *
 *	Dispatching happens with the dispatch lock held (vokilDispatchLock),
 *	so that libraries which are not thread-safe (GConf) are never entered
 *	by a dispatch in one thread and a call in another at once.
 *
 *	Dispatching happens only in eventProc, outside GLib's prepare and
 *	check, so a GLib callback may itself run update or vwait: the nested
 *	loop calls setupProc and checkProc again and GLib's recursion rules
 *	apply (the source being dispatched waits until it returns).
 *
 *	GLib sources count as file and timer events: Tcl_DoOneEvent flags
 *	that contain neither leave GLib alone for that call (and drop the
 *	file handlers, so that a ready descriptor cannot keep waking Tcl in
 *	vain).
 */

#include <cstring>
#include <mutex>
#include <utility>

#include <glib.h>
#include <tcl.h>

#include "vokil.h"
#include "vokilInt.h"

namespace {

/* A descriptor watched for GLib, with its Tcl mask. */
struct Watch {
    int fd;
    int mask;			/* TCL_READABLE, TCL_WRITABLE, TCL_EXCEPTION */
};

/* Per-thread state; Tcl_GetThreadData hands it out zeroed. */
struct LoopState {
    int installed;		/* the event source exists in this thread */
    int held;			/* context acquired by setupProc, not yet
				 * released by checkProc */
    int queued;			/* our Tcl event waits in the queue */
    GMainContext *context;	/* GLib's default context */
    gint maxPriority;		/* from the last g_main_context_prepare */
    GPollFD *fds;		/* from the last g_main_context_query */
    int numFds;
    int fdsAlloc;
    Watch *watches;		/* descriptors with our file handler, by fd */
    int numWatches;
    int watchesAlloc;
    Watch *wanted;		/* scratch: the set GLib wants now */
    int wantedAlloc;
};

Tcl_ThreadDataKey dataKey;

using vokil::detail::GLIB_EVENTS;
using vokil::detail::stateMutex;

/*
 * Process-wide, behind stateMutex: the threads whose setupProc found the
 * context owned by another thread since it was last let go.
 */
Tcl_ThreadId *waiters = nullptr;
int numWaiters = 0;
int waitersAlloc = 0;

/* Held around every dispatch; see vokilDispatchLock. */
std::recursive_mutex dispatchMutex;

/*
 * Non-blocking iterations that one Tcl event may run while each of them
 * dispatches something. A dispatch often readies another source at once:
 * D-Bus reads a message in its descriptor watch and hands it on in a
 * second source, which is where a GConf notification finally runs. GLib's
 * own loop goes straight on to it; going back to Tcl instead costs a wait
 * with no timeout, which a threaded Tcl does as a round trip to its
 * notifier thread. The bound keeps a source that is always ready from
 * holding off Tcl's own events.
 */
constexpr int MAX_ITERATIONS = 8;

LoopState *
threadState()
{
    return static_cast<LoopState *>(
	    Tcl_GetThreadData(&dataKey, sizeof(LoopState)));
}

/*
 * Tcl's mask for GLib's poll events. Error and hang-up come with any poll
 * in GLib; select() reports them as readable, so reading covers them for
 * descriptors that are read anyway, and exceptions for the rest.
 */
int
tclMask(
    gushort events)		/* GPollFD events */
{
    int mask = 0;

    if (events & G_IO_IN) {
	mask |= TCL_READABLE;
    }
    if (events & G_IO_OUT) {
	mask |= TCL_WRITABLE;
    }
    if (events & (G_IO_PRI | G_IO_ERR | G_IO_HUP)) {
	mask |= TCL_EXCEPTION;
    }
    return mask;
}

/*
 * The file handler: it only needs to wake Tcl's notifier. checkProc polls
 * the descriptors itself and tells GLib what is ready.
 */
void
fileProc(
    ClientData,			/* not used */
    int)			/* not used */
{
}

/* Grows a g_malloc'd array to hold at least need elements. */
template <class T>
void
reserve(
    T *&array,			/* the array, null at first */
    int &alloc,			/* its capacity */
    int need)			/* elements wanted */
{
    if (need > alloc) {
	int size = alloc ? alloc : 8;

	while (size < need) {
	    size *= 2;
	}
	array = g_renew(T, array, size);
	alloc = size;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * syncHandlers --
 *
 *	Makes our Tcl file handlers match wanted[0..numWanted), which is
 *	sorted by descriptor without repeats. Handlers change only where the
 *	set changed, so a quiet loop makes no calls at all.
 *
 *----------------------------------------------------------------------
 */

void
syncHandlers(
    LoopState *statePtr,	/* this thread's state */
    int numWanted)		/* rows of statePtr->wanted in use */
{
    Watch *wanted = statePtr->wanted;
    Watch *have = statePtr->watches;
    int numHave = statePtr->numWatches;

    if (numHave == numWanted && (numWanted == 0
	    || std::memcmp(have, wanted, numWanted * sizeof(Watch)) == 0)) {
	return;
    }

    /* Both lists are sorted by fd: merge them. */
    int i = 0, j = 0;
    while (i < numHave || j < numWanted) {
	if (j >= numWanted || (i < numHave && have[i].fd < wanted[j].fd)) {
	    Tcl_DeleteFileHandler(have[i].fd);
	    i++;
	} else if (i >= numHave || wanted[j].fd < have[i].fd) {
	    Tcl_CreateFileHandler(wanted[j].fd, wanted[j].mask, fileProc,
		    nullptr);
	    j++;
	} else {
	    if (have[i].mask != wanted[j].mask) {
		Tcl_CreateFileHandler(wanted[j].fd, wanted[j].mask, fileProc,
			nullptr);
	    }
	    i++;
	    j++;
	}
    }

    /* The wanted set becomes the current one. */
    statePtr->wanted = have;
    statePtr->watches = wanted;
    std::swap(statePtr->wantedAlloc, statePtr->watchesAlloc);
    statePtr->numWatches = numWanted;
}

/* Removes all our file handlers. */
void
dropHandlers(
    LoopState *statePtr)	/* this thread's state */
{
    if (statePtr->numWatches > 0) {
	syncHandlers(statePtr, 0);
    }
}

/*
 * Tries to take the context for this thread; when another thread owns
 * it, notes this thread as waiting, in one step with the attempt, so that
 * a release in between cannot go unnoticed.
 */
bool
acquireOrWait(
    LoopState *statePtr)	/* this thread's state */
{
    std::lock_guard<std::mutex> guard(stateMutex);

    if (g_main_context_acquire(statePtr->context)) {
	return true;
    }
    Tcl_ThreadId self = Tcl_GetCurrentThread();
    for (int i = 0; i < numWaiters; i++) {
	if (waiters[i] == self) {
	    return false;
	}
    }
    reserve(waiters, waitersAlloc, numWaiters + 1);
    waiters[numWaiters++] = self;
    return false;
}

/*
 * Wakes the threads waiting for the context; called with stateMutex
 * held, after the context was let go. Costs nothing when none waits.
 */
void
alertWaitersLocked()
{
    Tcl_ThreadId self = Tcl_GetCurrentThread();

    for (int i = 0; i < numWaiters; i++) {
	if (waiters[i] != self) {
	    Tcl_ThreadAlert(waiters[i]);
	}
    }
    numWaiters = 0;
}

/* Lets the context go that setupProc took, and wakes those waiting. */
void
releaseHeld(
    LoopState *statePtr)	/* this thread's state */
{
    std::lock_guard<std::mutex> guard(stateMutex);

    statePtr->held = 0;
    g_main_context_release(statePtr->context);
    alertWaitersLocked();
}

/*
 * Fills statePtr->wanted from the descriptors of the last query, merging
 * repeats of one descriptor, sorted by fd. Returns the count.
 */
int
wantedFromFds(
    LoopState *statePtr)	/* this thread's state */
{
    int n = 0;

    reserve(statePtr->wanted, statePtr->wantedAlloc, statePtr->numFds);
    for (int k = 0; k < statePtr->numFds; k++) {
	int fd = statePtr->fds[k].fd;
	int mask = tclMask(statePtr->fds[k].events);

	if (fd < 0 || mask == 0) {
	    continue;
	}
	/* Insertion into the sorted list; GLib hands out only a few. */
	int pos = n;
	while (pos > 0 && statePtr->wanted[pos - 1].fd > fd) {
	    pos--;
	}
	if (pos > 0 && statePtr->wanted[pos - 1].fd == fd) {
	    statePtr->wanted[pos - 1].mask |= mask;
	    continue;
	}
	std::memmove(statePtr->wanted + pos + 1, statePtr->wanted + pos,
		(n - pos) * sizeof(Watch));
	statePtr->wanted[pos].fd = fd;
	statePtr->wanted[pos].mask = mask;
	n++;
    }
    return n;
}

/*
 *----------------------------------------------------------------------
 *
 * eventProc --
 *
 *	The Tcl event that checkProc queues when a GLib source is ready:
 *	dispatches what is ready with a non-blocking iteration, and goes on
 *	with the sources that this readies, up to MAX_ITERATIONS in all.
 *
 * Results:
 *	1 when handled; 0 (stay queued) when flags exclude file and timer
 *	events.
 *
 * Side effects:
 *	GLib callbacks run; they may enter Tcl's event loop again.
 *
 *----------------------------------------------------------------------
 */

int
eventProc(
    Tcl_Event *,		/* not used */
    int flags)			/* flags of Tcl_ServiceEvent */
{
    if (!(flags & GLIB_EVENTS)) {
	return 0;
    }
    LoopState *statePtr = threadState();

    /* Cleared first: a nested loop in a callback may queue a new one. */
    statePtr->queued = 0;
    /* The context is gone once the thread's Tcl state is finalized. */
    if (statePtr->context == nullptr) {
	return 1;
    }
    for (int n = 0; n < MAX_ITERATIONS; n++) {
	{
	    std::lock_guard<std::recursive_mutex> guard(dispatchMutex);
	    if (!g_main_context_iteration(statePtr->context, FALSE)) {
		break;
	    }
	}
	/* What the dispatch handed to this thread's interpreters. */
	vokil::detail::serveInbox();
    }
    /*
     * The iterations took the context and let it go again: a thread that
     * found it taken meanwhile may have to take over while this one is
     * busy with what the dispatch queued.
     */
    std::lock_guard<std::mutex> guard(stateMutex);
    alertWaitersLocked();
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * setupProc --
 *
 *	Called by Tcl before it waits: prepares GLib's context, watches its
 *	descriptors and bounds the wait by GLib's timeout.
 *
 * Side effects:
 *	The context is acquired until checkProc; file handlers may change;
 *	Tcl's maximum block time may shrink.
 *
 *----------------------------------------------------------------------
 */

void
setupProc(
    ClientData clientData,	/* this thread's LoopState */
    int flags)			/* flags of Tcl_DoOneEvent */
{
    LoopState *statePtr = static_cast<LoopState *>(clientData);

    if (!(flags & GLIB_EVENTS)) {
	dropHandlers(statePtr);
	if (statePtr->held) {
	    /* Left by a setup that Tcl did not follow with a check. */
	    releaseHeld(statePtr);
	}
	return;
    }

    /*
     * A setup that Tcl did not follow with a check (its wait failed) left
     * the context acquired; take it only once.
     */
    if (!statePtr->held) {
	if (!acquireOrWait(statePtr)) {
	    /* Another thread runs this context; it wakes us when it stops. */
	    dropHandlers(statePtr);
	    return;
	}
	statePtr->held = 1;
    }

    gboolean ready = g_main_context_prepare(statePtr->context,
	    &statePtr->maxPriority);
    gint timeout;
    int need;

    while ((need = g_main_context_query(statePtr->context,
	    statePtr->maxPriority, &timeout, statePtr->fds,
	    statePtr->fdsAlloc)) > statePtr->fdsAlloc) {
	reserve(statePtr->fds, statePtr->fdsAlloc, need);
    }
    statePtr->numFds = need;
    syncHandlers(statePtr, wantedFromFds(statePtr));

    if (ready || statePtr->queued) {
	Tcl_Time block = {0, 0};
	Tcl_SetMaxBlockTime(&block);
    } else if (timeout >= 0) {
	Tcl_Time block = {timeout / 1000, (timeout % 1000) * 1000};
	Tcl_SetMaxBlockTime(&block);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * checkProc --
 *
 *	Called by Tcl after its wait: finds out from GLib whether a source
 *	is ready and, if so, queues our event.
 *
 * Side effects:
 *	Releases the context that setupProc acquired; may queue a Tcl event.
 *
 *----------------------------------------------------------------------
 */

void
checkProc(
    ClientData clientData,	/* this thread's LoopState */
    int flags)			/* flags of Tcl_DoOneEvent */
{
    LoopState *statePtr = static_cast<LoopState *>(clientData);

    if (!(flags & GLIB_EVENTS) || !statePtr->held) {
	return;
    }
    if (statePtr->numFds > 0
	    && g_poll(statePtr->fds, statePtr->numFds, 0) < 0) {
	for (int k = 0; k < statePtr->numFds; k++) {
	    statePtr->fds[k].revents = 0;
	}
    }
    gboolean ready = g_main_context_check(statePtr->context,
	    statePtr->maxPriority, statePtr->fds, statePtr->numFds);

    releaseHeld(statePtr);

    if (ready && !statePtr->queued) {
	Tcl_Event *evPtr = reinterpret_cast<Tcl_Event *>(
		Tcl_Alloc(sizeof(Tcl_Event)));

	evPtr->proc = eventProc;
	statePtr->queued = 1;
	Tcl_QueueEvent(evPtr, TCL_QUEUE_TAIL);
    }
}

/*
 * Undoes installMainLoop when the thread's Tcl state is finalized (the
 * notifier still works at that point).
 */
void
exitHandler(
    ClientData clientData)	/* this thread's LoopState */
{
    LoopState *statePtr = static_cast<LoopState *>(clientData);

    Tcl_DeleteEventSource(setupProc, checkProc, statePtr);
    dropHandlers(statePtr);
    {
	std::lock_guard<std::mutex> guard(stateMutex);
	Tcl_ThreadId self = Tcl_GetCurrentThread();

	for (int i = 0; i < numWaiters; i++) {
	    if (waiters[i] == self) {
		waiters[i] = waiters[--numWaiters];
		break;
	    }
	}
	if (statePtr->held) {
	    g_main_context_release(statePtr->context);
	}
	/* Whoever waits takes over from this thread. */
	alertWaitersLocked();
    }
    g_free(statePtr->fds);
    g_free(statePtr->watches);
    g_free(statePtr->wanted);
    std::memset(statePtr, 0, sizeof(*statePtr));
}

} // namespace

void
vokil::detail::installMainLoop()
{
    LoopState *statePtr = threadState();

    if (statePtr->installed) {
	return;
    }
    statePtr->installed = 1;
    statePtr->context = g_main_context_default();
    Tcl_CreateEventSource(setupProc, checkProc, statePtr);
    Tcl_CreateThreadExitHandler(exitHandler, statePtr);
}

std::mutex vokil::detail::stateMutex;

/*
 *----------------------------------------------------------------------
 *
 * vokilDispatchLock, vokilDispatchUnlock --
 *
 *	The lock held around each dispatch of GLib's default context, for
 *	callers of libraries that must not run in two threads at once.
 *
 *----------------------------------------------------------------------
 */

extern "C" VOKIL_EXTERN void
vokilDispatchLock(void)
{
    dispatchMutex.lock();
}

extern "C" VOKIL_EXTERN void
vokilDispatchUnlock(void)
{
    dispatchMutex.unlock();
}
