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
 * (borrowed); or null with NO_SCHEMA or BAD_PATH reported.
 */
GSettings *settingsFor(Tcl_Interp *interp, Tcl_Obj *schemaWord);

/*
 * The schema of a schema word, with the path checked as for settingsFor
 * but not required for a relocatable schema (the listings need none):
 * a new reference, or null with the error reported.
 */
GSettingsSchema *schemaFor(Tcl_Interp *interp, Tcl_Obj *schemaWord);

/* The key of a schema (a new reference), or null with NO_KEY reported. */
GSettingsSchemaKey *keyFor(Tcl_Interp *interp, GSettingsSchema *schema,
	Tcl_Obj *schemaWord, Tcl_Obj *keyWord);

/* Subcommands (schema.cpp, access.cpp, describe.cpp, watch.cpp). */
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
