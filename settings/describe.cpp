/*
 * describe.cpp --
 *
 *	The subcommand describe of vokil::settings, and the range of a key
 *	in its Tcl form, which set's refusals also name.
 */

#include <cstring>

#include "vokilsettings.h"

namespace vokilsettings {

Tcl_Obj *
rangeOf(
    GSettingsSchemaKey *key)
{
    VariantPtr range(g_settings_schema_key_get_range(key));
    const char *kind;
    GVariant *inner;
    g_variant_get(range.get(), "(&sv)", &kind, &inner);
    VariantPtr innerHold(inner);
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(kind, -1));
    if (std::strcmp(kind, "range") == 0) {
	/* A tuple of the minimum and the maximum: two words. */
	Tcl_Obj *bounds = toTcl(inner);
	vokil::ObjRef hold(bounds);
	Tcl_ListObjAppendList(nullptr, list, bounds);
    } else if (std::strcmp(kind, "type") == 0) {
	Tcl_ListObjAppendElement(nullptr, list, Tcl_NewObj());
    } else {
	Tcl_ListObjAppendElement(nullptr, list, toTcl(inner));
    }
    return list;
}

/*
 *----------------------------------------------------------------------
 *
 * describeCmd --
 *
 *	Implements "vokil::settings describe schema key": a dict of the
 *	key's type (its GVariant type string), summary, description (both
 *	empty where the schema has none), default (the schema's, in the Tcl
 *	form), range (as rangeOf gives it) and writable (1 or 0).
 *
 *----------------------------------------------------------------------
 */

int
describeCmd(
    ClientData,
    Tcl_Interp *interp,
    int,
    Tcl_Obj *const objv[])
{
    GSettingsSchemaKey *key;
    GSettings *settings = settingsKeyFor(interp, objv[2], objv[3], &key);
    if (settings == nullptr) {
	return TCL_ERROR;
    }
    const GVariantType *type = g_settings_schema_key_get_value_type(key);
    const char *summary = g_settings_schema_key_get_summary(key);
    const char *description = g_settings_schema_key_get_description(key);
    VariantPtr def(g_settings_schema_key_get_default_value(key));

    Tcl_Obj *dict = Tcl_NewDictObj();
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("type", -1),
	    Tcl_NewStringObj(g_variant_type_peek_string(type),
		    g_variant_type_get_string_length(type)));
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("summary", -1),
	    newUtf8Obj(summary != nullptr ? summary : "", -1));
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("description", -1),
	    newUtf8Obj(description != nullptr ? description : "", -1));
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("default", -1),
	    toTcl(def.get()));
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("range", -1),
	    rangeOf(key));
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("writable", -1),
	    Tcl_NewIntObj(g_settings_is_writable(settings,
		    Tcl_GetString(objv[3])) ? 1 : 0));
    Tcl_SetObjResult(interp, dict);
    return TCL_OK;
}

} // namespace vokilsettings
