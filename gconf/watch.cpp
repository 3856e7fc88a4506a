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
 *	Each interpreter's watches are listed under its associated data, and
 *	those lists for the process; when the interpreter goes, its watches
 *	are removed from the client, and GConf frees each watch record
 *	through the destroy function it was given.
 *
 *	Each watch remembers the last value it reported for each key, so
 *	that it reports a value once: when the session bus says that the
 *	GConf daemon came back after it went away, every watch rereads the
 *	keys it knows (restoreWatches), since the new daemon knew nothing of
 *	the process when its first changes were made.
 *
 *	A process may hold many watches, so a watch record is kept small: one
 *	allocation for the record, one for the key and the script together,
 *	and a table of other keys only for a watch that reports a key below
 *	its own. The values are read past the client's cache, which would
 *	otherwise keep a copy of each watched key's entry as well.
 */

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "descriptors.h"
#include "vokilgconf.h"

namespace vokilgconf {

namespace {

/* The last value reported for each key (a null one: reported unset). */
using Reported = std::map<std::string, ValuePtr>;

/* One watch: its key, the script and the interpreter that it runs in. */
struct NotifyData {
    vokil::GText text;		/* the watched key, its NUL, the script */
    Tcl_Interp *interp;		/* null once the interpreter is going */
    vokil::TargetRef target;	/* the interpreter's, for its thread */
    guint cnxn = 0;		/* GConf's connection number */
    bool ownKnown = false;	/* ownValue holds what the key last was */
    NotifyData *next = nullptr;	/* the interpreter's next watch */
    ValuePtr ownValue;		/* the key's value as read when the watch
				 * was made, then as last reported; null
				 * for unset */
    std::unique_ptr<Reported> below;
				/* the keys below it reported, made at the
				 * first of them */

    const char *key() const { return text.get(); }
    const char *script() const { return text.get() + std::strlen(key()) + 1; }
};

/* One change on its way to a watch's thread. */
struct Change {
    vokil::GText script;	/* copy of the watch's script */
    EntryPtr entry;		/* copy of the changed entry */
};

/* The text of a watch record: the key, a NUL, then the script. */
char *
watchText(
    const char *key,		/* normalised key */
    const char *script)		/* the command word */
{
    std::size_t keyBytes = std::strlen(key) + 1;
    std::size_t scriptBytes = std::strlen(script) + 1;
    char *text = static_cast<char *>(g_malloc(keyBytes + scriptBytes));
    std::memcpy(text, key, keyBytes);
    std::memcpy(text + keyBytes, script, scriptBytes);
    return text;
}

/* The watches of one interpreter, kept under its associated data. */
struct InterpWatches {
    NotifyData *first = nullptr;	/* linked through next */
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
 * The watch list of every interpreter that has one, for restoreWatches.
 * Never destroyed: a thread may still delete its interpreter while the
 * process exits.
 */
std::set<InterpWatches *> &allLists = *new std::set<InterpWatches *>;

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
    allLists.erase(list);
    for (NotifyData *rec = list->first; rec != nullptr; rec = rec->next) {
	rec->interp = nullptr;
    }
    /* GConf may free a record at once: its successor is taken first. */
    NotifyData *next;
    for (NotifyData *rec = list->first; rec != nullptr; rec = next) {
	next = rec->next;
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
	std::unique_ptr<InterpWatches> made(new InterpWatches);
	allLists.insert(made.get());
	list = made.release();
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
 * Whether a change repeats what the watch last reported for its key, and
 * if not, notes it. GConf reports a key again with the value it last
 * reported when calls from another thread meet its own work on a change
 * (some hundreds of a thousand changes made from a worker thread). It
 * never reports a value set again unchanged, so a repeat is no change:
 * it is dropped, and each change reaches the script once.
 */
bool
repeatsReport(
    NotifyData *rec,		/* the watch */
    const GConfEntry *entry)	/* the change */
{
    const char *key = gconf_entry_get_key(entry);
    const GConfValue *value = gconf_entry_get_value(entry);
    ValuePtr *last;
    bool known;
    if (std::strcmp(key, rec->key()) == 0) {
	last = &rec->ownValue;
	known = rec->ownKnown;
	rec->ownKnown = true;
    } else {
	if (!rec->below) {
	    rec->below.reset(new Reported);
	}
	auto slot = rec->below->emplace(key, ValuePtr());
	last = &slot.first->second;
	known = !slot.second;
    }
    if (known && (*last == nullptr ? value == nullptr
	    : value != nullptr && gconf_value_compare(last->get(), value) == 0)) {
	return true;
    }
    last->reset(value != nullptr ? gconf_value_copy(value) : nullptr);
    return false;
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
    if (rec->interp == nullptr || repeatsReport(rec, entry)) {
	return;
    }
    std::unique_ptr<Change> change(new Change);
    change->script.reset(g_strdup(rec->script()));
    change->entry.reset(gconf_entry_copy(entry));
    vokilDeliver(rec->target.get(), runChange, dropChange, change.release());
} catch (...) {
    /* Nothing here throws but new; there is nobody to tell. */
}

/*
 * A key's value as gconf_client_get_without_default reads it, but past
 * the client's cache, which would keep the entry of every key read.
 */
GConfValue *
readKnown(
    GConfClient *client,	/* the call's or the kept client */
    const char *key,		/* a valid key */
    vokil::GErrorSlot &err)	/* receives GConf's error */
{
    return readForLocale(client, key, nullptr, false, false, err.out());
}

/*
 *----------------------------------------------------------------------
 *
 * restoreWatches --
 *
 *	Called when the GConf daemon is back after it went away (a crash, a
 *	kill): the directory is registered with the new daemon at once
 *	(restoreDir), and every key a watch knows the value of (its own key,
 *	as read when the watch was made, and each key it has reported) is
 *	read again; a value that differs is reported as any change. So a
 *	change made while no daemon listened for this process, the very
 *	change that started the new daemon among them, is not lost. What a
 *	watch on a directory never reported before stays unknown to it: a
 *	change of such a key made before the new daemon registered the
 *	process goes unreported.
 *
 *----------------------------------------------------------------------
 */

void
restoreWatches()
{
    GConfClient *client = restoreDir();
    if (client == nullptr) {
	return;
    }
    for (InterpWatches *list : allLists) {
	for (NotifyData *rec = list->first; rec != nullptr; rec = rec->next) {
	    std::vector<std::string> keys;
	    if (rec->ownKnown) {
		keys.push_back(rec->key());
	    }
	    if (rec->below) {
		for (const auto &known : *rec->below) {
		    keys.push_back(known.first);
		}
	    }
	    for (const std::string &key : keys) {
		vokil::GErrorSlot err;
		ValuePtr value(readKnown(client, key.c_str(), err));
		if (err) {
		    continue;
		}
		EntryPtr entry(gconf_entry_new(key.c_str(), value.get()));
		notifyFunc(client, rec->cnxn, entry.get(), rec);
	    }
	}
    }
}

/* Whether the daemon was seen gone since it was last there. */
bool daemonLost = false;

void
daemonAppeared(
    GDBusConnection *,
    const gchar *,
    const gchar *,
    gpointer) noexcept
try {
    vokil::DispatchLock lock;
    if (daemonLost) {
	daemonLost = false;
	restoreWatches();
    }
} catch (...) {
    /* Nothing here throws but new; there is nobody to tell. */
}

void
daemonVanished(
    GDBusConnection *,
    const gchar *,
    gpointer) noexcept
{
    vokil::DispatchLock lock;
    daemonLost = true;
}

/*
 * Has the session bus tell the package when the GConf daemon goes and
 * comes back; from the first watch on, for the rest of the process. The
 * reports arrive on GLib's default main context.
 */
void
watchDaemon()
{
    static guint watching = 0;
    if (watching == 0 && vokil::descriptorsLeft()) {
	watching = g_bus_watch_name(G_BUS_TYPE_SESSION, "org.gnome.GConf",
		G_BUS_NAME_WATCHER_FLAGS_NONE, daemonAppeared, daemonVanished,
		nullptr, nullptr);
    }
}

/*
 * The value a new watch starts from: what restoreWatches compares with
 * when the daemon comes back before the watch has reported anything.
 */
void
noteStartValue(
    NotifyData *rec,		/* the watch */
    GConfClient *client,	/* the call's client */
    const char *key) noexcept	/* the watched key */
{
    vokil::GErrorSlot err;
    ValuePtr value(readKnown(client, key, err));
    if (!err) {
	rec->ownValue = std::move(value);
	rec->ownKnown = true;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * registerWatch --
 *
 *	Registers the watch record with GConf and lists it under the
 *	interpreter's associated data, where it stays until the interpreter
 *	is deleted. The watch starts from the key's present value, and from
 *	the first watch on the package learns when the GConf daemon comes
 *	back.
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
    noteStartValue(rec.get(), client, key);
    watchDaemon();
    rec->next = list->first;
    list->first = rec.release();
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
    /*
     * A key that GConf refuses can never be watched: GConf only warns and
     * makes no watch, and the directory widened for it would reach the
     * root. It is refused as get refuses it, before anything changes.
     */
    if (checkKey(interp, key) != TCL_OK) {
	return TCL_ERROR;
    }
    std::unique_ptr<NotifyData> rec(new NotifyData);
    rec->text.reset(watchText(key, Tcl_GetString(objv[3])));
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
