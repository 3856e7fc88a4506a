/*
 * watch.cpp --
 *
 *	The subcommand onChanged of vokil::gconf, and the delivery of GConf's
 *	change notifications to the scripts it registers.
 *
 *	A GConf client reports a change to a watch only when the key lies at
 *	or below a directory added to that client: watchdir.cpp keeps that
 *	directory, and the package's reference to the client.
 *
 *	Notifications come from GLib's default main context, which the base
 *	package drives from Tcl's event loop, in whichever thread waits there
 *	(with the dispatch lock held). A notification therefore only copies
 *	the changed entry and hands it, with a copy of the script, to the
 *	thread of the watch's interpreter (vokilDeliver), where the script is
 *	evaluated; that is also the only place where Tcl values are made.
 *
 *	Each interpreter's watches are listed
 *	under its associated data; when the interpreter goes, they are
 *	removed from the client, and GConf frees each watch record through
 *	the destroy function it was given.
 */

#include <memory>
#include <new>
#include <vector>

#include "vokilgconf.h"

namespace vokilgconf {

namespace {

void releaseTarget(VokilTarget *p) { vokilTargetRelease(p); }
using TargetRef = vokil::Owned<VokilTarget, releaseTarget>;

/* One watch: the script and the interpreter that it runs in. */
struct NotifyData {
    vokil::GText script;	/* copy of the command word */
    Tcl_Interp *interp;		/* null once the interpreter is going */
    TargetRef target;		/* the interpreter's, for its thread */
    guint cnxn = 0;		/* GConf's connection number */
};

/* One change on its way to a watch's thread. */
struct Change {
    vokil::GText script;	/* copy of the watch's script */
    EntryPtr entry;		/* copy of the changed entry */
};

/* The watches of one interpreter, kept under its associated data. */
struct InterpWatches {
    std::vector<NotifyData *> watches;
};

const char assocKey[] = "VokilGconf::watches";

static const VokilSubstEntry notifySubst[] = {
    {'k', VOKIL_STRING, {nullptr}},
    {'t', VOKIL_STRING, {nullptr}},
    {'v', VOKIL_OBJECT, {nullptr}},
    {0, 0, {nullptr}}
};
enum { SubstKey, SubstType, SubstValue };

/*
 * The destroy function of a watch: GConf calls it once the watch has been
 * removed and is no longer being dispatched.
 */
void
freeNotifyData(
    gpointer data) noexcept
{
    delete static_cast<NotifyData *>(data);
    watchFreed();
}

/*
 *----------------------------------------------------------------------
 *
 * deleteInterpWatches --
 *
 *	The delete procedure of an interpreter's watch list, called when the
 *	interpreter is deleted. No script of its watches runs from then on.
 *
 * Side effects:
 *	Removes each watch from the client; GConf then frees its record.
 *
 *----------------------------------------------------------------------
 */

void
deleteInterpWatches(
    ClientData clientData,	/* the InterpWatches */
    Tcl_Interp *) noexcept	/* the interpreter being deleted */
{
    InterpWatches *list = static_cast<InterpWatches *>(clientData);
    vokil::DispatchLock lock;
    for (NotifyData *rec : list->watches) {
	rec->interp = nullptr;
    }
    for (NotifyData *rec : list->watches) {
	gconf_client_notify_remove(watchClient(), rec->cnxn);
    }
    delete list;
}

InterpWatches *
interpWatches(
    Tcl_Interp *interp)
{
    InterpWatches *list = static_cast<InterpWatches *>(
	    Tcl_GetAssocData(interp, assocKey, nullptr));
    if (list == nullptr) {
	list = new InterpWatches;
	Tcl_SetAssocData(interp, assocKey, deleteInterpWatches, list);
    }
    return list;
}

/*
 *----------------------------------------------------------------------
 *
 * runChange --
 *
 *	In the watch's thread: substitutes %k (the key), %t (its type word,
 *	"notSet" without a value) and %v (the value, empty without one) into
 *	the watch's script and evaluates it at global level in the watch's
 *	interpreter. Errors go to that interpreter's background error
 *	handler.
 *
 *----------------------------------------------------------------------
 */

void
runChange(
    Tcl_Interp *interp,		/* the watch's interpreter, preserved */
    void *clientData)		/* the Change, taken over */
{
    std::unique_ptr<Change> change(static_cast<Change *>(clientData));
    const GConfEntry *entry = change->entry.get();
    vokil::SubstTable table(notifySubst);
    vokil::ObjRef value(value2Tcl(gconf_entry_get_value(entry)));
    table[SubstKey].val.strPtr = const_cast<char *>(gconf_entry_get_key(entry));
    table[SubstType].val.strPtr =
	    const_cast<char *>(entry2Type(entry));
    table[SubstValue].val.objPtr = value.get();
    vokilPercentSubstAndEval(interp, table.get(), change->script.get(), 1);
}

void
dropChange(
    void *clientData)		/* the Change */
{
    delete static_cast<Change *>(clientData);
}

/*
 *----------------------------------------------------------------------
 *
 * notifyFunc --
 *
 *	GConf's notification function of every watch, called in whichever
 *	thread dispatches GLib's default context, with the dispatch lock
 *	held: hands a copy of the change to the watch's thread, where
 *	runChange evaluates the script. Nothing runs for a watch whose
 *	interpreter is going or gone.
 *
 *----------------------------------------------------------------------
 */

void
notifyFunc(
    GConfClient *,		/* the client that saw the change */
    guint,			/* connection number, not used */
    GConfEntry *entry,		/* the changed entry */
    gpointer data) noexcept	/* the watch's NotifyData */
try {
    NotifyData *rec = static_cast<NotifyData *>(data);
    if (rec->interp == nullptr) {
	return;
    }
    std::unique_ptr<Change> change(new Change);
    change->script.reset(g_strdup(rec->script.get()));
    change->entry.reset(gconf_entry_copy(entry));
    vokilDeliver(rec->target.get(), runChange, dropChange, change.release());
} catch (...) {
    /* Nothing here throws but new; there is nobody to tell. */
}

/*
 *----------------------------------------------------------------------
 *
 * registerWatch --
 *
 *	Registers the watch record with GConf and lists it under the
 *	interpreter's associated data, where it stays until the interpreter
 *	is deleted.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with GConf's error.
 *
 *----------------------------------------------------------------------
 */

int
registerWatch(
    Tcl_Interp *interp,		/* current interpreter */
    GConfClient *client,	/* the call's client */
    const char *key,		/* normalised key */
    std::unique_ptr<NotifyData> rec)	/* the new watch */
{
    InterpWatches *list = interpWatches(interp);
    list->watches.reserve(list->watches.size() + 1);
    vokil::GErrorSlot err;
    guint cnxn = gconf_client_notify_add(client, key, notifyFunc, rec.get(),
	    freeNotifyData, err.out());
    if (err) {
	/* GConf made no watch, so it will not free the record. */
	releaseClientLater();
	return reportGError(interp, err);
    }
    if (cnxn == 0) {
	/*
	 * GConf refuses a key that is not valid with a warning only and
	 * makes no watch; no change can ever be reported for such a key.
	 * The record is not GConf's then, and goes here.
	 */
	releaseClientLater();
	return TCL_OK;
    }
    rec->cnxn = cnxn;
    watchAdded();
    list->watches.push_back(rec.release());
    return TCL_OK;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * onChanged --
 *
 *	Implements "vokil::gconf onChanged key command": command runs, with
 *	%k %t %v substituted, whenever the key or anything below it changes.
 *	Watches stay until the interpreter is deleted.
 *
 * Results:
 *	TCL_OK with an empty result, or an error.
 *
 * Side effects:
 *	Widens the watched directory as needed and adds it to the client
 *	again, with the trace lines of widenDir.
 *
 *----------------------------------------------------------------------
 */

int
onChanged(
    Tcl_Interp *interp,		/* current interpreter */
    GConfClient *client,	/* the call's client */
    const char *key,		/* normalised key */
    int objc,			/* number of words */
    Tcl_Obj *const objv[])	/* the words */
{
    if (objc != 4) {
	Tcl_WrongNumArgs(interp, 2, objv, "key command");
	return TCL_ERROR;
    }
    std::unique_ptr<NotifyData> rec(new NotifyData);
    rec->script.reset(g_strdup(Tcl_GetString(objv[3])));
    rec->interp = interp;
    rec->target.reset(vokilTargetGet(interp));
    if (!rec->target) {
	throw std::bad_alloc();
    }

    keepClient(client);
    bool valid = widenDir(client, key);
    if (moveAddedDir(interp, client, valid) != TCL_OK) {
	return TCL_ERROR;
    }
    return registerWatch(interp, client, key, std::move(rec));
}

} // namespace vokilgconf
