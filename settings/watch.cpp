/*
 * watch.cpp --
 *
 *	The subcommands onChanged and cancel of vokil::settings, and the
 *	delivery of GSettings' change signals to the scripts of the watches.
 *
 *	Each watch has a GSettings object of its own, made in the thread of
 *	its interpreter while no other main context is that thread's
 *	default, so its signals come from GLib's default main context, which
 *	the base package drives from Tcl's event loop in whichever thread
 *	waits there (or, for a change this process makes while nobody
 *	drives it, straight from the set). The handler therefore only reads
 *	the new value and hands it to the watch's thread (vokilDeliver),
 *	where the script is evaluated and the Tcl values are made.
 *
 *	GSettings emits "changed" only for keys that have been read while a
 *	handler is connected: a new watch reads its key, or every key of its
 *	schema, once it is connected, and keeps what it read, so that only a
 *	value that differs from the one seen last runs the script.
 *
 *	A watch is shared by its interpreter's list, the signal handler's
 *	data and the changes on their way; the flag live, set and cleared in
 *	the interpreter's thread, stops a change that is already on its way
 *	when the watch is cancelled or its interpreter goes.
 */

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "appearance.h"
#include "vokilsettings.h"

namespace vokilsettings {

namespace {

/* One watch of onChanged. */
struct Watch {
    std::string schemaWord;	/* %s: the schema as given */
    std::string script;
    vokil::TargetRef target;	/* the interpreter's, for its thread */
    vokil::GObj<GSettings> settings;	/* the watch's own */
    gulong handler = 0;
    std::atomic<bool> live{true};
    /*
     * Each watched key's value as last seen, by whichever thread emits:
     * dconf may announce one change more than once (the notice of a
     * write can come back after the write was announced), and a notice
     * that leaves the key as it was runs nothing.
     */
    std::mutex seenLock;
    std::map<std::string, VariantPtr, std::less<>> seen;
};
using WatchRef = std::shared_ptr<Watch>;

/* Whether a key's value differs from the one last seen, which it becomes. */
bool
newlySeen(
    Watch *watch,
    const char *key,
    GVariant *value)
{
    std::lock_guard<std::mutex> hold(watch->seenLock);
    VariantPtr &last = watch->seen[key];
    if (last && g_variant_equal(last.get(), value)) {
	return false;
    }
    last.reset(g_variant_ref(value));
    return true;
}

/* One change on its way to a watch's thread. */
struct Change {
    WatchRef watch;
    std::string key;
    VariantPtr value;
};

void stopWatch(Watch *watch);

/* The watches of one interpreter, by id; stopped when it goes. */
struct InterpWatches {
    std::unordered_map<std::string, WatchRef> watches;

    InterpWatches() = default;
    InterpWatches(const InterpWatches &) = delete;
    InterpWatches &operator=(const InterpWatches &) = delete;
    ~InterpWatches() {
	for (auto &item : watches) {
	    stopWatch(item.second.get());
	}
    }
};

/* Numbers of the ids, shared by every interpreter of the process. */
std::atomic<unsigned long> lastId{0};

static const VokilSubstEntry changeSubst[] = {
    {'s', VOKIL_STRING, {nullptr}},
    {'k', VOKIL_STRING, {nullptr}},
    {'v', VOKIL_OBJECT, {nullptr}},
    {0, 0, {nullptr}}
};
enum { SubstSchema, SubstKey, SubstValue };

/* Stops a watch: no script of it runs from now on. */
void
stopWatch(
    Watch *watch)
{
    watch->live = false;
    /* The handler's data goes once no emission is using it. */
    g_signal_handler_disconnect(watch->settings.get(), watch->handler);
}

InterpWatches *
interpWatches(
    Tcl_Interp *interp)
{
    return interpRecord<InterpWatches>(interp, "VokilSettings::watches");
}

/*
 * In the watch's thread: %s %k %v substituted into the script, which is
 * evaluated at global level; errors go to the background-error handler.
 */
void
runChange(
    Tcl_Interp *interp,
    void *clientData)
{
    std::unique_ptr<Change> change(static_cast<Change *>(clientData));
    Watch *watch = change->watch.get();
    if (!watch->live) {
	return;
    }
    vokil::SubstTable table(changeSubst);
    vokil::ObjRef value(toTcl(change->value.get()));
    table[SubstSchema].val.strPtr = const_cast<char *>(watch->schemaWord.c_str());
    table[SubstKey].val.strPtr = const_cast<char *>(change->key.c_str());
    table[SubstValue].val.objPtr = value.get();
    /* The script may cancel the watch: it runs from a copy. */
    std::string script = watch->script;
    vokilPercentSubstAndEval(interp, table.get(), script.c_str(), 1);
}

void
dropChange(
    void *clientData)
{
    delete static_cast<Change *>(clientData);
}

/* The "changed" handler of a watch's object, in whichever thread emits. */
void
changed(
    GSettings *settings,
    const char *key,
    gpointer data) noexcept
try {
    const WatchRef &watch = *static_cast<WatchRef *>(data);
    if (!watch->live) {
	return;
    }
    std::unique_ptr<Change> change(new Change);
    change->watch = watch;
    change->key = key;
    change->value.reset(g_settings_get_value(settings, key));
    if (!newlySeen(watch.get(), key, change->value.get())) {
	return;
    }
    vokilDeliver(watch->target.get(), runChange, dropChange, change.release());
} catch (...) {
    /* Only new throws here, and there is nobody to tell. */
}

void
freeHandlerData(
    gpointer data,
    GClosure *) noexcept
{
    delete static_cast<WatchRef *>(data);
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * onChangedCmd --
 *
 *	Implements "vokil::settings onChanged schema ?key? script": the
 *	script runs from the event loop whenever the key (without one, any
 *	key of the schema) changes, in this process or another.
 *
 * Results:
 *	The watch's id (settingsN), or an error.
 *
 *----------------------------------------------------------------------
 */

int
onChangedCmd(
    ClientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    GSettingsSchema *schema;
    if (settingsFor(interp, objv[2], &schema) == nullptr) {
	return TCL_ERROR;
    }
    std::string key;
    if (objc == 5) {
	SchemaKeyPtr k(keyFor(interp, schema, objv[2], objv[3]));
	if (!k) {
	    return TCL_ERROR;
	}
	key = Tcl_GetString(objv[3]);
    }
    WatchRef watch = std::make_shared<Watch>();
    watch->schemaWord = Tcl_GetString(objv[2]);
    watch->script = Tcl_GetString(objv[objc - 1]);
    watch->target.reset(vokilTargetGet(interp));
    if (!watch->target) {
	throw std::bad_alloc();
    }
    watch->settings.reset(newSettingsFor(interp, objv[2]));
    if (!watch->settings) {
	return TCL_ERROR;
    }
    InterpWatches *list = interpWatches(interp);
    std::string id = "settings" + std::to_string(++lastId);
    std::string signal = key.empty() ? "changed" : "changed::" + key;
    std::unique_ptr<WatchRef> data(new WatchRef(watch));
    list->watches.emplace(id, watch);
    watch->handler = g_signal_connect_data(watch->settings.get(),
	    signal.c_str(), G_CALLBACK(changed), data.release(),
	    freeHandlerData, static_cast<GConnectFlags>(0));
    /* Reading a key is what makes GSettings report its changes. */
    if (key.empty()) {
	vokil::GStrv keys(g_settings_schema_list_keys(schema));
	for (char **p = keys.get(); *p != nullptr; p++) {
	    VariantPtr v(g_settings_get_value(watch->settings.get(), *p));
	    newlySeen(watch.get(), *p, v.get());
	}
    } else {
	VariantPtr v(g_settings_get_value(watch->settings.get(), key.c_str()));
	newlySeen(watch.get(), key.c_str(), v.get());
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(id.c_str(), -1));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * cancelCmd --
 *
 *	Implements "vokil::settings cancel id" for the watches of onChanged
 *	and of onAppearance: no script of the watch runs from now on, not
 *	even for a change already on its way.
 *
 * Results:
 *	An empty result, or NO_SUCH_WATCH for an id that names no watch of
 *	this interpreter.
 *
 *----------------------------------------------------------------------
 */

int
cancelCmd(
    ClientData,
    Tcl_Interp *interp,
    int,
    Tcl_Obj *const objv[])
{
    const char *id = Tcl_GetString(objv[2]);
    InterpWatches *list = interpWatches(interp);
    auto found = list->watches.find(id);
    if (found != list->watches.end()) {
	WatchRef watch = found->second;
	list->watches.erase(found);
	stopWatch(watch.get());
	return TCL_OK;
    }
    if (cancelAppearance(interp, id)) {
	return TCL_OK;
    }
    std::string msg = std::string("no watch \"") + id + "\"";
    return fail(interp, "NO_SUCH_WATCH", msg.c_str());
}

} // namespace vokilsettings
