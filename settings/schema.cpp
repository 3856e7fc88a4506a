/*
 * schema.cpp --
 *
 *	Schemas and GSettings objects: the schema sources of the process
 *	(the system's, with the folders of schemaDir layered on top), the
 *	checks of a schema word before any GSettings object is made (GIO
 *	ends the process on a missing schema, on a relocatable schema without
 *	a path and on a fixed schema given one), the GSettings object each
 *	interpreter keeps per schema word, and the subcommands schemaDir,
 *	schemas, keys and children.
 */

#include <algorithm>
#include <cstring>
#include <string>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "vokilsettings.h"

namespace vokilsettings {

namespace {

inline void unrefSource(GSettingsSchemaSource *p) {
    g_settings_schema_source_unref(p);
}
using SourcePtr = vokil::Owned<GSettingsSchemaSource, unrefSource>;

/*
 * The process's schema source: null until first used; then the system's
 * (which may be null where no schema is installed), or the latest folder
 * of schemaDir, whose parent is the source before it. Guarded by
 * sourceLock.
 */
std::mutex sourceLock;
GSettingsSchemaSource *source = nullptr;
bool sourceSet = false;

/* A new reference to the current source, or null. */
GSettingsSchemaSource *
currentSource()
{
    std::lock_guard<std::mutex> hold(sourceLock);
    if (!sourceSet) {
	source = g_settings_schema_source_get_default();
	if (source != nullptr) {
	    g_settings_schema_source_ref(source);
	}
	sourceSet = true;
    }
    return source != nullptr ? g_settings_schema_source_ref(source) : nullptr;
}

/*
 * One GSettings object of an interpreter, with its schema and the keys
 * looked up so far (a key's lookup parses its type and range).
 */
struct Kept {
    GSettings *settings;
    GSettingsSchema *schema;
    std::map<std::string, GSettingsSchemaKey *, std::less<>> keys;

    Kept(GSettings *s, GSettingsSchema *sc) : settings(s), schema(sc) {}
    Kept(const Kept &) = delete;
    Kept &operator=(const Kept &) = delete;
    ~Kept() {
	for (auto &item : keys) {
	    g_settings_schema_key_unref(item.second);
	}
	g_object_unref(settings);
	g_settings_schema_unref(schema);
    }
};

/* The objects of one interpreter, by schema word. */
struct InterpSettings {
    std::map<std::string, std::unique_ptr<Kept>, std::less<>> objects;
};

InterpSettings *
interpSettings(
    Tcl_Interp *interp)
{
    return interpRecord<InterpSettings>(interp, "VokilSettings::objects");
}

/*
 * A path GSettings accepts: it begins and ends with a slash and holds no
 * two slashes in a row.
 */
bool
validPath(
    const std::string &path)
{
    return path.size() >= 1 && path.front() == '/' && path.back() == '/'
	    && path.find("//") == std::string::npos;
}

/*
 *----------------------------------------------------------------------
 *
 * resolve --
 *
 *	Splits a schema word at its first colon into the schema id and the
 *	path, finds the schema and checks the path against it: a path is
 *	refused on a schema with a fixed path, and required (when needPath)
 *	on a relocatable one.
 *
 * Results:
 *	The schema (a new reference) with *pathPtr set ("" for none), or
 *	null with NO_SCHEMA or BAD_PATH reported.
 *
 *----------------------------------------------------------------------
 */

GSettingsSchema *
resolve(
    Tcl_Interp *interp,
    Tcl_Obj *schemaWord,
    bool needPath,
    std::string *pathPtr)
{
    std::string word = Tcl_GetString(schemaWord);
    std::string id = word;
    std::string path;
    bool hasPath = false;
    std::string::size_type colon = word.find(':');
    if (colon != std::string::npos) {
	id = word.substr(0, colon);
	path = word.substr(colon + 1);
	hasPath = true;
    }
    SchemaPtr schema(findSchema(id.c_str()));
    if (!schema) {
	std::string msg = "no schema \"" + id + "\"";
	fail(interp, "NO_SCHEMA", msg.c_str());
	return nullptr;
    }
    const char *fixed = g_settings_schema_get_path(schema.get());
    if (hasPath && fixed != nullptr) {
	std::string msg = "schema \"" + id + "\" has the fixed path "
		+ fixed + ": name it without a path";
	fail(interp, "BAD_PATH", msg.c_str());
	return nullptr;
    }
    if (hasPath && !validPath(path)) {
	std::string msg = "bad path \"" + path + "\": a path begins and"
		" ends with \"/\" and holds no \"//\"";
	fail(interp, "BAD_PATH", msg.c_str());
	return nullptr;
    }
    if (hasPath) {
	/* GLib takes the path as UTF-8: no NUL, no lone surrogate. */
	vokil::ObjRef pathObj(Tcl_NewStringObj(path.data(),
		static_cast<Tcl_Size>(path.size())));
	vokil::DString ds;
	Tcl_Size length;
	const char *text = utf8Value(interp, pathObj.get(), ds, &length);
	if (text == nullptr) {
	    std::string msg = "bad path \"" + path + "\": "
		    + Tcl_GetString(Tcl_GetObjResult(interp));
	    fail(interp, "BAD_PATH", msg.c_str());
	    return nullptr;
	}
	path.assign(text, static_cast<std::string::size_type>(length));
    }
    if (!hasPath && fixed == nullptr && needPath) {
	std::string msg = "schema \"" + id + "\" is relocatable: name a path,"
		" as in \"" + id + ":/path/\"";
	fail(interp, "BAD_PATH", msg.c_str());
	return nullptr;
    }
    *pathPtr = path;
    return schema.release();
}

/* A sorted list of the texts of a string vector. */
Tcl_Obj *
sortedList(
    char **texts)
{
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (const char *t : sortedTexts(texts)) {
	Tcl_ListObjAppendElement(nullptr, list, newUtf8Obj(t, -1));
    }
    return list;
}

} // namespace

std::vector<const char *>
sortedTexts(
    char **texts)
{
    std::vector<const char *> v;
    for (char **p = texts; p != nullptr && *p != nullptr; p++) {
	v.push_back(*p);
    }
    std::sort(v.begin(), v.end(), [](const char *a, const char *b) {
	return std::strcmp(a, b) < 0;
    });
    return v;
}

GSettingsSchema *
findSchema(
    const char *id)
{
    SourcePtr src(currentSource());
    if (!src) {
	return nullptr;
    }
    return g_settings_schema_source_lookup(src.get(), id, TRUE);
}

GSettingsSchema *
schemaFor(
    Tcl_Interp *interp,
    Tcl_Obj *schemaWord)
{
    std::string path;
    return resolve(interp, schemaWord, false, &path);
}

GSettingsSchemaKey *
keyFor(
    Tcl_Interp *interp,
    GSettingsSchema *schema,
    Tcl_Obj *schemaWord,
    Tcl_Obj *keyWord)
{
    const char *key = Tcl_GetString(keyWord);
    if (!g_settings_schema_has_key(schema, key)) {
	std::string msg = std::string("schema \"") + Tcl_GetString(schemaWord)
		+ "\" has no key \"" + key + "\"";
	fail(interp, "NO_KEY", msg.c_str());
	return nullptr;
    }
    return g_settings_schema_get_key(schema, key);
}

GSettings *
newSettingsFor(
    Tcl_Interp *interp,
    Tcl_Obj *schemaWord)
{
    std::string path;
    SchemaPtr schema(resolve(interp, schemaWord, true, &path));
    if (!schema) {
	return nullptr;
    }
    return g_settings_new_full(schema.get(), nullptr,
	    path.empty() ? nullptr : path.c_str());
}

namespace {

/* The interpreter's record for a schema word, made on first use. */
Kept *
keptFor(
    Tcl_Interp *interp,
    Tcl_Obj *schemaWord)
{
    InterpSettings *kept = interpSettings(interp);
    Tcl_Size length;
    const char *text = Tcl_GetStringFromObj(schemaWord, &length);
    std::string_view word(text, length);
    auto found = kept->objects.find(word);
    if (found != kept->objects.end()) {
	return found->second.get();
    }
    GSettings *settings = newSettingsFor(interp, schemaWord);
    if (settings == nullptr) {
	return nullptr;
    }
    GSettingsSchema *schema;
    g_object_get(settings, "settings-schema", &schema,
	    static_cast<char *>(nullptr));
    std::unique_ptr<Kept> record(new Kept(settings, schema));
    return kept->objects.emplace(std::string(word), std::move(record))
	    .first->second.get();
}

} // namespace

GSettings *
settingsFor(
    Tcl_Interp *interp,
    Tcl_Obj *schemaWord,
    GSettingsSchema **schemaPtr)
{
    Kept *kept = keptFor(interp, schemaWord);
    if (kept == nullptr) {
	return nullptr;
    }
    if (schemaPtr != nullptr) {
	*schemaPtr = kept->schema;
    }
    return kept->settings;
}

GSettings *
settingsKeyFor(
    Tcl_Interp *interp,
    Tcl_Obj *schemaWord,
    Tcl_Obj *keyWord,
    GSettingsSchemaKey **keyPtr)
{
    Kept *kept = keptFor(interp, schemaWord);
    if (kept == nullptr) {
	return nullptr;
    }
    Tcl_Size length;
    const char *text = Tcl_GetStringFromObj(keyWord, &length);
    std::string_view name(text, length);
    auto found = kept->keys.find(name);
    if (found == kept->keys.end()) {
	GSettingsSchemaKey *key = keyFor(interp, kept->schema, schemaWord,
		keyWord);
	if (key == nullptr) {
	    return nullptr;
	}
	found = kept->keys.emplace(std::string(name), key).first;
    }
    *keyPtr = found->second;
    return kept->settings;
}

GSettings *
replaceSettings(
    Tcl_Interp *interp,
    Tcl_Obj *schemaWord,
    GSettings *settings)
{
    Kept *kept = keptFor(interp, schemaWord);
    GSettings *old = kept->settings;
    kept->settings = G_SETTINGS(g_object_ref(settings));
    return old;
}

/*
 *----------------------------------------------------------------------
 *
 * schemaDirCmd --
 *
 *	Implements "vokil::settings schemaDir dir": the compiled schemas of
 *	dir (its gschemas.compiled) join the process's schemas, above those
 *	known before.
 *
 *----------------------------------------------------------------------
 */

int
schemaDirCmd(
    ClientData,
    Tcl_Interp *interp,
    int,
    Tcl_Obj *const objv[])
{
    const char *native = static_cast<const char *>(Tcl_FSGetNativePath(objv[2]));
    if (native == nullptr) {
	std::string msg = std::string("bad folder \"")
		+ Tcl_GetString(objv[2]) + "\"";
	return fail(interp, "NO_SCHEMA", msg.c_str());
    }
    SourcePtr parent(currentSource());
    vokil::GErrorSlot err;
    GSettingsSchemaSource *added = g_settings_schema_source_new_from_directory(
	    native, parent.get(), FALSE, err.out());
    if (added == nullptr) {
	std::string msg = std::string("no compiled schemas in \"")
		+ Tcl_GetString(objv[2]) + "\": " + err.message();
	return fail(interp, "NO_SCHEMA", msg.c_str());
    }
    GSettingsSchemaSource *old;
    {
	std::lock_guard<std::mutex> hold(sourceLock);
	old = source;
	source = added;
    }
    if (old != nullptr) {
	g_settings_schema_source_unref(old);
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * schemasCmd --
 *
 *	Implements "vokil::settings schemas ?-relocatable bool?": the ids
 *	of the schemas with a fixed path, or with -relocatable 1 those of
 *	the relocatable ones, sorted.
 *
 *----------------------------------------------------------------------
 */

int
schemasCmd(
    ClientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    static const VokilOptionEntry schemasOpts[] = {
	{"-relocatable", VOKIL_BOOLEAN, nullptr, nullptr, 0, {nullptr}},
	{nullptr, 0, nullptr, nullptr, 0, {nullptr}}
    };
    vokil::OptionTable opts(schemasOpts);
    if (opts.parse(interp, objc - 1, objv + 1) != TCL_OK) {
	return TCL_ERROR;
    }
    bool relocatable = opts.given(0) && opts[0].val.intValue;
    SourcePtr src(currentSource());
    if (!src) {
	return TCL_OK;
    }
    char **fixedIds = nullptr;
    char **relocatableIds = nullptr;
    g_settings_schema_source_list_schemas(src.get(), TRUE, &fixedIds,
	    &relocatableIds);
    vokil::GStrv fixedHold(fixedIds), relocatableHold(relocatableIds);
    Tcl_SetObjResult(interp, sortedList(relocatable ? relocatableIds
	    : fixedIds));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * keysCmd --
 *
 *	Implements "vokil::settings keys schema": the schema's keys, sorted.
 *	A relocatable schema needs no path here.
 *
 *----------------------------------------------------------------------
 */

int
keysCmd(
    ClientData,
    Tcl_Interp *interp,
    int,
    Tcl_Obj *const objv[])
{
    SchemaPtr schema(schemaFor(interp, objv[2]));
    if (!schema) {
	return TCL_ERROR;
    }
    vokil::GStrv keys(g_settings_schema_list_keys(schema.get()));
    Tcl_SetObjResult(interp, sortedList(keys.get()));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * childrenCmd --
 *
 *	Implements "vokil::settings children schema": a dict of the
 *	schema's children, each name with the schema word that reaches it
 *	(the child's id, and its path where its schema is relocatable).
 *
 *----------------------------------------------------------------------
 */

int
childrenCmd(
    ClientData,
    Tcl_Interp *interp,
    int,
    Tcl_Obj *const objv[])
{
    GSettingsSchema *schema;
    GSettings *settings = settingsFor(interp, objv[2], &schema);
    if (settings == nullptr) {
	return TCL_ERROR;
    }
    vokil::GStrv names(g_settings_schema_list_children(schema));
    Tcl_Obj *dict = Tcl_NewDictObj();
    vokil::ObjRef hold(dict);
    for (const char *name : sortedTexts(names.get())) {
	vokil::GObj<GSettings> child(g_settings_get_child(settings, name));
	GSettingsSchema *childSchema;
	char *childPath;
	g_object_get(child.get(), "settings-schema", &childSchema,
		"path", &childPath, static_cast<char *>(nullptr));
	SchemaPtr schemaHold(childSchema);
	vokil::GText pathHold(childPath);
	std::string word = g_settings_schema_get_id(childSchema);
	if (g_settings_schema_get_path(childSchema) == nullptr) {
	    word += ":";
	    word += childPath;
	}
	Tcl_DictObjPut(nullptr, dict, newUtf8Obj(name, -1),
		newUtf8Obj(word.c_str(), -1));
    }
    Tcl_SetObjResult(interp, dict);
    return TCL_OK;
}

} // namespace vokilsettings
