/*
 * vokilsettings.h --
 *
 *	Internal interface of the VokilSettings package: the error report
 *	every subcommand uses, the Tcl form of GVariant values in both
 *	directions, the schemas and the GSettings objects of an interpreter,
 *	and the subcommand functions of vokil::settings. None of it is
 *	exported; the package's only public symbol is Vokilsettings_Init.
 */

#ifndef VOKIL_SETTINGS_H
#define VOKIL_SETTINGS_H

#include <string>
#include <vector>

#include <gio/gio.h>
#include <tcl.h>

#include "vokil.h"
#include "vokilguards.h"

namespace vokilsettings {

inline void unrefVariant(GVariant *p) { g_variant_unref(p); }
inline void unrefSchema(GSettingsSchema *p) { g_settings_schema_unref(p); }
inline void unrefSchemaKey(GSettingsSchemaKey *p) {
    g_settings_schema_key_unref(p);
}
inline void freeVariantType(GVariantType *p) { g_variant_type_free(p); }

/* Adopted references (a floating GVariant is sunk before adopting). */
using VariantPtr = vokil::Owned<GVariant, unrefVariant>;
using SchemaPtr = vokil::Owned<GSettingsSchema, unrefSchema>;
using SchemaKeyPtr = vokil::Owned<GSettingsSchemaKey, unrefSchemaKey>;
using VariantTypePtr = vokil::Owned<GVariantType, freeVariantType>;

/*
 * The record of type T that an interpreter keeps under its associated
 * data named key, made on first use; T's destructor runs when the
 * interpreter is deleted.
 */
template <class T>
T *
interpRecord(
    Tcl_Interp *interp,
    const char *key)
{
    T *record = static_cast<T *>(Tcl_GetAssocData(interp, key, nullptr));
    if (record == nullptr) {
	record = new T;
	Tcl_SetAssocData(interp, key, [](ClientData clientData,
		Tcl_Interp *) noexcept {
	    delete static_cast<T *>(clientData);
	}, record);
    }
    return record;
}

/* settingscmd.cpp */

/*
 * The one error report of the package: message as the result, errorCode
 * {VOKIL SETTINGS kind message}. Kinds: NO_SCHEMA NO_KEY BAD_PATH
 * BAD_VALUE NOT_WRITABLE NO_SUCH_WATCH NO_PORTAL. Returns TCL_ERROR.
 */
int fail(Tcl_Interp *interp, const char *kind, const char *message);

int settingsCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]) noexcept;

/* convert.cpp */

/*
 * The Tcl form of a value: b 1|0; y n q i u x t h integers; d a double;
 * s o g strings (through Tcl's utf-8 encoding); ay a byte array; other
 * arrays lists; dictionary arrays dicts; tuples lists; maybe a list of
 * 0 or 1 elements; v the value inside. A new object.
 */
Tcl_Obj *toTcl(GVariant *value);

/*
 * The inverse for a value of the given type: TCL_OK with *valuePtr a new
 * (sunk) reference, or TCL_ERROR with BAD_VALUE reported (a wrong form,
 * a number outside the type's bounds, a NUL byte in a string, a type
 * holding v, which only the GVariant text can give).
 */
int fromTcl(Tcl_Interp *interp, Tcl_Obj *objPtr, const GVariantType *type,
	GVariant **valuePtr);

/* The Tcl string of a UTF-8 text from GLib, through Tcl's utf-8 encoding. */
Tcl_Obj *newUtf8Obj(const char *text, Tcl_Size length);

/*
 * The UTF-8 bytes of a Tcl string, through Tcl's utf-8 encoding (in ds,
 * or the string's own bytes where they are ASCII), valid while objPtr
 * and ds are; or null with BAD_VALUE reported for a NUL character or
 * what is not valid UTF-8 (a lone surrogate).
 */
const char *utf8Value(Tcl_Interp *interp, Tcl_Obj *objPtr,
	vokil::DString &ds, Tcl_Size *lengthPtr);

/* schema.cpp */

/*
 * The schema of that id in the package's schema sources (the system's
 * and those added by schemaDir), a new reference; null when there is
 * none. Never aborts, unlike g_settings_new on a missing schema.
 */
GSettingsSchema *findSchema(const char *id);

/*
 * The interpreter's GSettings object for a schema word ("id" or
 * "id:/path/"), made on first use and kept until the interpreter goes
 * (borrowed; *schemaPtr, when asked for, gets its schema, borrowed too);
 * or null with NO_SCHEMA or BAD_PATH reported.
 */
GSettings *settingsFor(Tcl_Interp *interp, Tcl_Obj *schemaWord,
	GSettingsSchema **schemaPtr = nullptr);

/* A GSettings object of its own for a schema word: a new reference. */
GSettings *newSettingsFor(Tcl_Interp *interp, Tcl_Obj *schemaWord);

/*
 * Puts settings (borrowed; the interpreter takes a reference) in the
 * place of the interpreter's object for that schema word, which must have
 * been made by settingsFor, and returns the one it held (a reference the
 * caller now owns).
 */
GSettings *replaceSettings(Tcl_Interp *interp, Tcl_Obj *schemaWord,
	GSettings *settings);

/*
 * The schema of a schema word, with the path checked as for settingsFor
 * but not required for a relocatable schema (the listings need none):
 * a new reference, or null with the error reported.
 */
GSettingsSchema *schemaFor(Tcl_Interp *interp, Tcl_Obj *schemaWord);

/* The key of a schema (a new reference), or null with NO_KEY reported. */
GSettingsSchemaKey *keyFor(Tcl_Interp *interp, GSettingsSchema *schema,
	Tcl_Obj *schemaWord, Tcl_Obj *keyWord);

/*
 * settingsFor and keyFor at once, for the subcommands that name a schema
 * and a key: the interpreter's object with *keyPtr set (both borrowed,
 * kept with the object), or null with the error reported.
 */
GSettings *settingsKeyFor(Tcl_Interp *interp, Tcl_Obj *schemaWord,
	Tcl_Obj *keyWord, GSettingsSchemaKey **keyPtr);

/* The texts of a null-terminated vector, sorted (pointers into it). */
std::vector<const char *> sortedTexts(char **texts);

/* describe.cpp */

/*
 * The range of a key in describe's form: {type {}}, {enum {nick ...}},
 * {flags {nick ...}} or {range min max}. A new object.
 */
Tcl_Obj *rangeOf(GSettingsSchemaKey *key);

/* batch.cpp */

/*
 * Notes a set (value borrowed) or a reset (value null) that set or reset
 * made on a schema word, for the batch open on it, if any.
 */
void noteBatchStep(Tcl_Interp *interp, Tcl_Obj *schemaWord, const char *key,
	GVariant *value);

/*
 * Whether a batch is open on the schema word in this interpreter: its
 * object then takes every change, writable or not, until it applies.
 */
bool inBatch(Tcl_Interp *interp, Tcl_Obj *schemaWord);

/*
 * Subcommands (schema.cpp, access.cpp, batch.cpp, describe.cpp,
 * watch.cpp).
 */
int getCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int setCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int resetCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int writableCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int describeCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int keysCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int childrenCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int schemasCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int schemaDirCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int syncCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int batchCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int onChangedCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int cancelCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

} // namespace vokilsettings

#endif /* VOKIL_SETTINGS_H */
