/*
 * appearance.cpp --
 *
 *	The desktop's appearance in vokil::settings: the subcommands
 *	appearance, onAppearance and portal read.
 *
 *	Three settings make the appearance, each a row of appearanceKeys:
 *	the colour scheme, the accent colour and the contrast. The desktop
 *	portal's namespace org.freedesktop.appearance is asked first; a
 *	setting it does not have (older portals know only the colour
 *	scheme) comes from the GSettings key behind it, where the schema has
 *	that key, and where no portal answers at all every setting does.
 *	Values travel between threads in the plain form of Look, and become
 *	Tcl values only in the thread of the interpreter that gets them.
 *
 *	Watches are process-wide, in one list, with one source of changes
 *	for all of them: the portal's SettingChanged signal, and the GSettings
 *	objects of the settings that the portal lacked when the first watch
 *	was made. Both arrive through GLib's default main context, which the
 *	base package dispatches from Tcl's event loop in whichever thread
 *	waits there, with the dispatch lock held; that lock also guards the
 *	list and the sources. A change that leaves a setting as it was is
 *	dropped; any other goes to each watch's thread (vokilDeliver), where
 *	its script runs if the watch is still there. Nothing is subscribed
 *	once the last watch is gone.
 */

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "appearance.h"
#include "portal.h"
#include "vokilsettings.h"

namespace vokilsettings {

namespace {

const char appearanceSpace[] = "org.freedesktop.appearance";

/* One setting's value in a form that any thread may hold. */
struct Look {
    int word = 0;		/* index into the row's words */
    bool hasColor = false;	/* accent colour: set */
    double rgb[3] = {0, 0, 0};	/* and its red, green and blue, 0 to 1 */

    bool operator==(const Look &o) const {
	return word == o.word && hasColor == o.hasColor
		&& (!hasColor || std::memcmp(rgb, o.rgb, sizeof(rgb)) == 0);
    }
};

const char *const schemeWords[] = {"default", "dark", "light", nullptr};
const char *const schemeNicks[] = {"default", "prefer-dark", "prefer-light",
	nullptr};
const char *const contrastWords[] = {"normal", "high", nullptr};

/*
 * GNOME's named accent colours (the accent-color key of newer schemas)
 * as the colours that its portal reports for them.
 */
struct NamedColor {
    const char *nick;
    unsigned char rgb[3];
};

const NamedColor namedColors[] = {
    {"blue", {0x35, 0x84, 0xe4}},
    {"teal", {0x21, 0x90, 0xa4}},
    {"green", {0x3a, 0x94, 0x4a}},
    {"yellow", {0xc8, 0x88, 0x00}},
    {"orange", {0xed, 0x5b, 0x00}},
    {"red", {0xe6, 0x2d, 0x42}},
    {"pink", {0xd5, 0x61, 0x99}},
    {"purple", {0x91, 0x41, 0xac}},
    {"slate", {0x6f, 0x83, 0x96}},
};

/* A portal number: unknown values count as the first word. */
template <int N>
bool
fromPortalNumber(
    GVariant *value,
    Look *lookPtr)
{
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
	return false;
    }
    guint32 n = g_variant_get_uint32(value);
    lookPtr->word = n < N ? static_cast<int>(n) : 0;
    return true;
}

/* The portal's (ddd): a colour outside 0 to 1 counts as none. */
bool
fromPortalColor(
    GVariant *value,
    Look *lookPtr)
{
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE("(ddd)"))) {
	return false;
    }
    double *rgb = lookPtr->rgb;
    g_variant_get(value, "(ddd)", &rgb[0], &rgb[1], &rgb[2]);
    lookPtr->hasColor = true;
    for (double c : lookPtr->rgb) {
	if (!(c >= 0.0 && c <= 1.0)) {
	    *lookPtr = Look();
	}
    }
    return true;
}

bool
fromSchemeNick(
    GVariant *value,
    Look *lookPtr)
{
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
	return false;
    }
    const char *nick = g_variant_get_string(value, nullptr);
    lookPtr->word = 0;
    for (int i = 0; schemeNicks[i] != nullptr; i++) {
	if (std::strcmp(nick, schemeNicks[i]) == 0) {
	    lookPtr->word = i;
	}
    }
    return true;
}

bool
fromColorNick(
    GVariant *value,
    Look *lookPtr)
{
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
	return false;
    }
    const char *nick = g_variant_get_string(value, nullptr);
    *lookPtr = Look();
    for (const NamedColor &c : namedColors) {
	if (std::strcmp(nick, c.nick) == 0) {
	    lookPtr->hasColor = true;
	    for (int i = 0; i < 3; i++) {
		lookPtr->rgb[i] = c.rgb[i] / 255.0;
	    }
	}
    }
    return true;
}

bool
fromBoolean(
    GVariant *value,
    Look *lookPtr)
{
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
	return false;
    }
    lookPtr->word = g_variant_get_boolean(value) ? 1 : 0;
    return true;
}

/* The Tcl form: the word, or for the accent colour {r g b} or {}. */
Tcl_Obj *
newLookObj(
    const char *const *words,	/* null for the accent colour */
    const Look &look)
{
    if (words != nullptr) {
	return Tcl_NewStringObj(words[look.word], -1);
    }
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    if (look.hasColor) {
	for (double c : look.rgb) {
	    Tcl_ListObjAppendElement(nullptr, list, Tcl_NewDoubleObj(c));
	}
    }
    return list;
}

using LookProc = bool (GVariant *value, Look *lookPtr);

/* One setting of the appearance. */
struct AppearanceKey {
    const char *name;		/* its word in the dict and as %k */
    const char *const *words;	/* its values, or null for a colour */
    const char *portalKey;	/* in org.freedesktop.appearance */
    LookProc *fromPortal;
    const char *schema;		/* the GSettings key behind it */
    const char *key;
    LookProc *fromSettings;
};

const AppearanceKey appearanceKeys[] = {
    {"colorScheme", schemeWords, "color-scheme", fromPortalNumber<3>,
	"org.gnome.desktop.interface", "color-scheme", fromSchemeNick},
    {"accentColor", nullptr, "accent-color", fromPortalColor,
	"org.gnome.desktop.interface", "accent-color", fromColorNick},
    {"contrast", contrastWords, "contrast", fromPortalNumber<2>,
	"org.gnome.desktop.a11y.interface", "high-contrast", fromBoolean},
};
constexpr int keyCount = sizeof(appearanceKeys) / sizeof(appearanceKeys[0]);

enum class Source { Portal, Settings, None };
const char *const sourceWords[] = {"portal", "gsettings", "none"};

/*
 * The process's GSettings object of the row's schema when that has the
 * row's key, made on first use and kept for the process with the schema
 * (borrowed), or null. Made with the
 * dispatch lock held, on GLib's default main context (the thread-default
 * one of Tcl's threads), where its changes are then emitted.
 */
GSettings *
keySettings(
    const AppearanceKey &row)
{
    struct Kept {
	GSettingsSchema *schema;	/* of a fixed path, with the key's */
	GSettings *settings;
	bool looked;
    };
    static Kept kept[keyCount];
    vokil::DispatchLock lock;
    int i = static_cast<int>(&row - appearanceKeys);
    /* Rows of one schema share its object. */
    for (int j = 0; j < i; j++) {
	if (std::strcmp(appearanceKeys[j].schema, row.schema) == 0) {
	    i = j;
	    break;
	}
    }
    if (!kept[i].looked) {
	kept[i].looked = true;
	SchemaPtr schema(findSchema(row.schema));
	if (schema && g_settings_schema_get_path(schema.get()) != nullptr) {
	    kept[i].settings = g_settings_new_full(schema.get(), nullptr,
		    nullptr);
	    kept[i].schema = schema.release();
	}
    }
    return kept[i].settings != nullptr
	    && g_settings_schema_has_key(kept[i].schema, row.key)
	    ? kept[i].settings : nullptr;
}

/* The GSettings value of a setting: true when the schema has its key. */
bool
readSettingsKey(
    const AppearanceKey &row,
    Look *lookPtr)
{
    GSettings *settings = keySettings(row);
    if (settings == nullptr) {
	return false;
    }
    VariantPtr value(g_settings_get_value(settings, row.key));
    return row.fromSettings(value.get(), lookPtr);
}

/* Where each setting came from, and its value. */
struct Reading {
    Source source = Source::None;
    bool fromPortal[keyCount] = {};
    Look looks[keyCount];
};

/*
 * Reads the appearance: the portal's namespace in one call, and what it
 * lacks from GSettings.
 */
void
readAppearance(
    Reading *r)
{
    VariantPtr space;
    vokil::GText message;
    bool portal = portalReadSpace(appearanceSpace, &space, &message)
	    == PortalStatus::Ok;
    bool settings = false;
    for (int i = 0; i < keyCount; i++) {
	const AppearanceKey &row = appearanceKeys[i];
	r->looks[i] = Look();
	if (portal) {
	    VariantPtr value(g_variant_lookup_value(space.get(),
		    row.portalKey, nullptr));
	    if (value && row.fromPortal(value.get(), &r->looks[i])) {
		r->fromPortal[i] = true;
		continue;
	    }
	}
	if (readSettingsKey(row, &r->looks[i])) {
	    settings = true;
	}
    }
    r->source = portal ? Source::Portal
	    : settings ? Source::Settings : Source::None;
}

/* ---------------------------------------------------------------- */

/* One watch of onAppearance. */
struct Watch {
    std::string id;		/* appearanceN */
    std::string script;
    Tcl_Interp *interp;
    vokil::TargetRef target;	/* the interpreter's, for its thread */
};

/* A change on its way to a watch's thread. */
struct Change {
    std::string id;		/* the watch's */
    int key;			/* row of appearanceKeys */
    Look look;
};

struct SettingsHandler {
    GSettings *settings;	/* borrowed from keySettings */
    gulong handler;
};

/*
 * The watches, the sources of their changes and the last value seen of
 * each setting: with the dispatch lock held only. Made on first use and
 * kept for the process (no destructor runs after Tcl has gone).
 */
struct WatchState {
    std::vector<std::unique_ptr<Watch>> watches;
    unsigned long lastId = 0;
    guint portalSubscription = 0;
    std::vector<SettingsHandler> handlers;
    Look lastLooks[keyCount];
};

WatchState &
state()
{
    static WatchState *s = new WatchState;
    return *s;
}

const char assocKey[] = "VokilSettings::appearance";

static const VokilSubstEntry appearanceSubst[] = {
    {'k', VOKIL_STRING, {nullptr}},
    {'v', VOKIL_OBJECT, {nullptr}},
    {0, 0, {nullptr}}
};
enum { SubstKey, SubstValue };

/*
 * In the watch's thread: runs its script with %k and %v, unless the
 * watch was cancelled since, at global level; errors go to the
 * background-error handler.
 */
void
runChange(
    Tcl_Interp *interp,		/* the watch's, preserved */
    void *clientData) noexcept	/* the Change, taken over */
try {
    std::unique_ptr<Change> change(static_cast<Change *>(clientData));
    std::string script;
    {
	vokil::DispatchLock lock;
	for (const auto &w : state().watches) {
	    if (w->id == change->id && w->interp == interp) {
		script = w->script;
		break;
	    }
	}
    }
    if (script.empty()) {
	return;
    }
    const AppearanceKey &row = appearanceKeys[change->key];
    vokil::ObjRef value(newLookObj(row.words, change->look));
    vokil::SubstTable table(appearanceSubst);
    table[SubstKey].val.strPtr = const_cast<char *>(row.name);
    table[SubstValue].val.objPtr = value.get();
    vokilPercentSubstAndEval(interp, table.get(), script.c_str(), 1);
} catch (...) {
    /* Only new throws here; the change is lost. */
}

void
dropChange(
    void *clientData) noexcept
{
    delete static_cast<Change *>(clientData);
}

/*
 * A setting's new value, from either source (the dispatch lock held):
 * handed to every watch unless it is the value seen last.
 */
void
settingSeen(
    int key,
    const Look &look) noexcept
try {
    WatchState &s = state();
    if (look == s.lastLooks[key]) {
	return;
    }
    s.lastLooks[key] = look;
    for (const auto &w : s.watches) {
	std::unique_ptr<Change> change(new Change{w->id, key, look});
	vokilDeliver(w->target.get(), runChange, dropChange,
		change.release());
    }
} catch (...) {
    /* Only new throws here; there is nobody to tell. */
}

void
portalChanged(
    const char *key,
    GVariant *value) noexcept
{
    for (int i = 0; i < keyCount; i++) {
	Look look;
	if (std::strcmp(key, appearanceKeys[i].portalKey) == 0
		&& appearanceKeys[i].fromPortal(value, &look)) {
	    settingSeen(i, look);
	}
    }
}

void
settingsChanged(
    GSettings *settings,
    const gchar *key,
    gpointer data) noexcept
{
    int i = GPOINTER_TO_INT(data);
    const AppearanceKey &row = appearanceKeys[i];
    if (std::strcmp(key, row.key) != 0) {
	return;
    }
    VariantPtr value(g_settings_get_value(settings, key));
    Look look;
    if (row.fromSettings(value.get(), &look)) {
	settingSeen(i, look);
    }
}

/*
 * Subscribes to the changes (dispatch lock held, no watch yet), from the
 * appearance as read beforehand: the portal's signal, and the GSettings
 * keys of the settings it lacked. Reading every key also makes GSettings
 * report their changes.
 */
void
startSources(
    const Reading &r)
{
    WatchState &s = state();
    for (int i = 0; i < keyCount; i++) {
	s.lastLooks[i] = r.looks[i];
    }
    s.portalSubscription = portalSubscribe(appearanceSpace, portalChanged);
    for (int i = 0; i < keyCount; i++) {
	const AppearanceKey &row = appearanceKeys[i];
	GSettings *settings = r.fromPortal[i] ? nullptr : keySettings(row);
	if (settings == nullptr) {
	    continue;
	}
	std::string signal = std::string("changed::") + row.key;
	gulong handler = g_signal_connect(settings, signal.c_str(),
		G_CALLBACK(settingsChanged), GINT_TO_POINTER(i));
	s.handlers.push_back({settings, handler});
	VariantPtr value(g_settings_get_value(settings, row.key));
    }
}

void
stopSources()
{
    WatchState &s = state();
    portalUnsubscribe(s.portalSubscription);
    s.portalSubscription = 0;
    for (const SettingsHandler &h : s.handlers) {
	g_signal_handler_disconnect(h.settings, h.handler);
    }
    s.handlers.clear();
}

/*
 * Removes the watches of an interpreter, all of them or the one named
 * id (dispatch lock held); the sources go with the last watch. Returns
 * whether any was removed.
 */
bool
removeWatches(
    Tcl_Interp *interp,
    const char *id)		/* null: every one */
{
    std::vector<std::unique_ptr<Watch>> &watches = state().watches;
    bool removed = false;
    for (auto it = watches.begin(); it != watches.end();) {
	if ((*it)->interp == interp && (id == nullptr || (*it)->id == id)) {
	    it = watches.erase(it);
	    removed = true;
	} else {
	    ++it;
	}
    }
    if (removed && watches.empty()) {
	stopSources();
    }
    return removed;
}

/* An interpreter with watches: when it goes, they go with it. */
struct InterpMark {
    Tcl_Interp *interp = nullptr;
    ~InterpMark() {
	vokil::DispatchLock lock;
	removeWatches(interp, nullptr);
    }
};

static const char *const portalWords[] = {"read", nullptr};

/* A Tcl word as UTF-8 for the bus, through the package's conversion. */
int
busText(
    Tcl_Interp *interp,
    Tcl_Obj *word,
    VariantPtr *textPtr)
{
    GVariant *text;
    if (fromTcl(interp, word, G_VARIANT_TYPE_STRING, &text) != TCL_OK) {
	return TCL_ERROR;
    }
    textPtr->reset(text);
    return TCL_OK;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * appearanceCmd --
 *
 *	Implements "vokil::settings appearance": the dict colorScheme
 *	(default, dark or light), accentColor ({r g b} or {}), contrast
 *	(normal or high) and source (portal, gsettings or none).
 *
 *----------------------------------------------------------------------
 */

int
appearanceCmd(
    ClientData,
    Tcl_Interp *interp,
    int,
    Tcl_Obj *const [])
{
    Reading r;
    readAppearance(&r);
    Tcl_Obj *dict = Tcl_NewDictObj();
    for (int i = 0; i < keyCount; i++) {
	const AppearanceKey &row = appearanceKeys[i];
	Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj(row.name, -1),
		newLookObj(row.words, r.looks[i]));
    }
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("source", -1),
	    Tcl_NewStringObj(sourceWords[static_cast<int>(r.source)], -1));
    Tcl_SetObjResult(interp, dict);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * onAppearanceCmd --
 *
 *	Implements "vokil::settings onAppearance script": the script runs
 *	from the event loop, in this interpreter's thread, whenever a
 *	setting of the appearance changes, with %k the setting's name in
 *	appearance's dict and %v its new value. Returns the watch's id.
 *
 *----------------------------------------------------------------------
 */

int
onAppearanceCmd(
    ClientData,
    Tcl_Interp *interp,
    int,
    Tcl_Obj *const objv[])
{
    std::unique_ptr<Watch> w(new Watch);
    w->script = Tcl_GetString(objv[2]);
    w->interp = interp;
    w->target.reset(vokilTargetGet(interp));
    if (!w->target) {
	throw std::bad_alloc();
    }
    interpRecord<InterpMark>(interp, assocKey)->interp = interp;
    /*
     * The first watch starts the sources from the appearance now. It is
     * read without the dispatch lock, which would keep every thread from
     * GLib's callbacks while the bus starts the portal.
     */
    bool first;
    {
	vokil::DispatchLock lock;
	first = state().watches.empty();
    }
    Reading r;
    if (first) {
	readAppearance(&r);
    }
    vokil::DispatchLock lock;
    WatchState &s = state();
    char id[32];
    std::snprintf(id, sizeof(id), "appearance%lu", ++s.lastId);
    w->id = id;
    s.watches.reserve(s.watches.size() + 1);
    if (s.watches.empty()) {
	if (!first) {
	    /* The watches that were there went meanwhile. */
	    readAppearance(&r);
	}
	startSources(r);
    }
    s.watches.push_back(std::move(w));
    Tcl_SetObjResult(interp, Tcl_NewStringObj(id, -1));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * portalCmd --
 *
 *	Implements "vokil::settings portal read namespace key": the
 *	portal's value in the Tcl form. NO_PORTAL where no portal answers,
 *	NO_KEY where it has no such setting.
 *
 *----------------------------------------------------------------------
 */

int
portalCmd(
    ClientData,
    Tcl_Interp *interp,
    int,
    Tcl_Obj *const objv[])
{
    int index;
    if (Tcl_GetIndexFromObj(interp, objv[2], portalWords, "subcommand",
	    TCL_EXACT, &index) != TCL_OK) {
	return TCL_ERROR;
    }
    VariantPtr space, key;
    if (busText(interp, objv[3], &space) != TCL_OK
	    || busText(interp, objv[4], &key) != TCL_OK) {
	return TCL_ERROR;
    }
    VariantPtr value;
    vokil::GText message;
    PortalStatus status = portalRead(g_variant_get_string(space.get(),
	    nullptr), g_variant_get_string(key.get(), nullptr), &value,
	    &message);
    switch (status) {
    case PortalStatus::Ok:
	Tcl_SetObjResult(interp, toTcl(value.get()));
	return TCL_OK;
    case PortalStatus::NotFound: {
	vokil::ObjRef text(Tcl_ObjPrintf(
		"the portal has no setting \"%s\" in \"%s\"",
		Tcl_GetString(objv[4]), Tcl_GetString(objv[3])));
	return fail(interp, "NO_KEY", Tcl_GetString(text.get()));
    }
    case PortalStatus::NoPortal:
	break;
    }
    vokil::ObjRef text(Tcl_ObjPrintf("no desktop portal answers: %s",
	    message.get()));
    return fail(interp, "NO_PORTAL", Tcl_GetString(text.get()));
}

bool
cancelAppearance(
    Tcl_Interp *interp,
    const char *id)
{
    vokil::DispatchLock lock;
    return removeWatches(interp, id);
}

} // namespace vokilsettings
