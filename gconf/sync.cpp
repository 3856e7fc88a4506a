/*
 * sync.cpp --
 *
 *	When the daemon writes changes to disk. GConf's daemon keeps what
 *	its clients set in memory and writes it out on its own schedule, or
 *	when it is stopped in order; a daemon that is killed or crashes
 *	loses what it had not written yet. "vokil::gconf sync" asks for the
 *	write at once. Every subcommand that changes the database asks for
 *	it when the script next lets the event loop run (an idle call, so a
 *	burst of changes costs one write and a loop of sets runs at full
 *	speed) and, at the latest, when the thread or process exits.
 */

#include "vokilgconf.h"

namespace vokilgconf {

namespace {

/*
 * Per thread, as Tcl's idle calls are (Tcl_GetThreadData hands it out
 * zeroed): whether a write is asked for and not yet done, and whether the
 * exit handler that does it at the end is in place.
 */
struct SyncState {
    int pending;
    int atExit;
};
Tcl_ThreadDataKey syncKey;

SyncState *
syncState()
{
    return static_cast<SyncState *>(
	    Tcl_GetThreadData(&syncKey, sizeof(SyncState)));
}

/* Asks the daemon to write; nobody is left to hear of a failure. */
void
syncDefaultClient()
{
    vokil::DispatchLock lock;
    ClientPtr client(gconf_client_get_default());
    vokil::GErrorSlot ignored;
    gconf_client_suggest_sync(client.get(), ignored.out());
}

void
syncWhenIdle(
    ClientData)
{
    SyncState *statePtr = syncState();
    if (statePtr->pending) {
	statePtr->pending = 0;
	syncDefaultClient();
    }
}

void
syncAtExit(
    ClientData)
{
    /* The idle call, if still queued, finds nothing left to do. */
    syncWhenIdle(nullptr);
}

} // anonymous namespace

/*
 *----------------------------------------------------------------------
 *
 * syncChanges --
 *
 *	Implements "vokil::gconf sync": asks the daemon to write its pending
 *	changes to disk now.
 *
 * Results:
 *	TCL_OK with the result untouched, or the GConf error.
 *
 *----------------------------------------------------------------------
 */

int
syncChanges(
    Tcl_Interp *interp,		/* receives the error */
    GConfClient *client)	/* the call's client */
{
    vokil::GErrorSlot err;
    gconf_client_suggest_sync(client, err.out());
    if (err) {
	return reportGError(interp, err);
    }
    syncState()->pending = 0;
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * syncLater --
 *
 *	Called by every subcommand that changed the database: makes sure
 *	the daemon is asked to write the change to disk once the script
 *	lets the event loop run, or when the thread exits.
 *
 * Results:
 *	None.
 *
 *----------------------------------------------------------------------
 */

void
syncLater()
{
    SyncState *statePtr = syncState();
    if (statePtr->pending) {
	return;
    }
    if (!statePtr->atExit) {
	Tcl_CreateThreadExitHandler(syncAtExit, nullptr);
	statePtr->atExit = 1;
    }
    Tcl_DoWhenIdle(syncWhenIdle, nullptr);
    statePtr->pending = 1;
}

} // namespace vokilgconf
