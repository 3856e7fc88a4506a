/*
 * access.cpp --
 *
 *	The subcommands of vokil::settings that read and write values: get,
 *	set, reset, writable and sync.
 *
 *	A refused set changes nothing: the value is converted and checked
 *	against the key's type and range, and the key's writability is
 *	checked, before anything is handed to GSettings.
 */

#include <cstring>
#include <string>

#include "vokilsettings.h"

namespace vokilsettings {

namespace {

static const VokilOptionEntry getOpts[] = {
    {"-default", VOKIL_BOOLEAN, nullptr, nullptr, 0, {nullptr}},
    {"-text", VOKIL_BOOLEAN, nullptr, nullptr, 0, {nullptr}},
    {nullptr, 0, nullptr, nullptr, 0, {nullptr}}
};
enum { GetOptDefault, GetOptText };

static const VokilOptionEntry setOpts[] = {
    {"-text", VOKIL_BOOLEAN, nullptr, nullptr, 0, {nullptr}},
    {nullptr, 0, nullptr, nullptr, 0, {nullptr}}
};
enum { SetOptText };

/* What gsettings get prints for a value: its text, annotated where needed. */
Tcl_Obj *
valueText(
    GVariant *value)
{
    vokil::GText text(g_variant_print(value, TRUE));
    return newUtf8Obj(text.get(), -1);
}

int
notWritable(
    Tcl_Interp *interp,
    Tcl_Obj *schemaWord,
    const char *key)
{
    std::string msg = std::string("key \"") + key + "\" of schema \""
	    + Tcl_GetString(schemaWord) + "\" is not writable";
    return fail(interp, "NOT_WRITABLE", msg.c_str());
}

/*
 * Whether GVariant text holds a \u or \U escape that names no character
 * (a surrogate, or beyond U+10FFFF): GLib's parser would hand its bytes to
 * g_variant_new_string, which refuses them with a critical warning.
 */
bool
badEscape(
    const char *text,
    Tcl_Size length)
{
    for (Tcl_Size i = 0; i + 1 < length; i++) {
	if (text[i] != '\\') {
	    continue;
	}
	int digits = text[i + 1] == 'u' ? 4 : text[i + 1] == 'U' ? 8 : 0;
	guint32 c = 0;
	int d = 0;
	for (; d < digits && i + 2 + d < length; d++) {
	    int v = g_ascii_xdigit_value(text[i + 2 + d]);
	    if (v < 0) {
		break;
	    }
	    c = c * 16 + static_cast<guint32>(v);
	}
	if (digits != 0 && d == digits
		&& (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) {
	    return true;
	}
	i++;			/* the escaped character */
    }
    return false;
}

/*
 * The value of a set: the Tcl form converted, or with -text the GVariant
 * text parsed, against the key's type. A new reference, or null with
 * BAD_VALUE reported.
 */
GVariant *
newValue(
    Tcl_Interp *interp,
    Tcl_Obj *valueObj,
    const GVariantType *type,
    bool text)
{
    if (!text) {
	GVariant *value;
	return fromTcl(interp, valueObj, type, &value) == TCL_OK
		? value : nullptr;
    }
    vokil::DString ds;
    Tcl_Size length;
    const char *source = utf8Value(interp, valueObj, ds, &length);
    if (source == nullptr) {
	return nullptr;
    }
    vokil::GErrorSlot err;
    bool escape = badEscape(source, length);
    GVariant *value = escape ? nullptr : g_variant_parse(type, source,
	    source + length, nullptr, err.out());
    if (value == nullptr) {
	std::string msg = std::string("cannot read \"")
		+ Tcl_GetString(valueObj) + "\" as GVariant text of type "
		+ std::string(g_variant_type_peek_string(type),
			g_variant_type_get_string_length(type))
		+ ": " + (escape ? "an escape names no character" : err.message());
	fail(interp, "BAD_VALUE", msg.c_str());
	return nullptr;
    }
    return value;			/* parsed values are not floating */
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * getCmd --
 *
 *	Implements "vokil::settings get schema key ?-default bool? ?-text
 *	bool?": the key's value, or with -default 1 the value it would have
 *	after a reset; in the Tcl form, or with -text 1 in the GVariant
 *	text that gsettings get prints.
 *
 *----------------------------------------------------------------------
 */

int
getCmd(
    ClientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    vokil::OptionTable opts(getOpts);
    if (objc > 4 && opts.parse(interp, objc - 3, objv + 3) != TCL_OK) {
	return TCL_ERROR;
    }
    GSettingsSchemaKey *k;
    GSettings *settings = settingsKeyFor(interp, objv[2], objv[3], &k);
    if (settings == nullptr) {
	return TCL_ERROR;
    }
    const char *key = Tcl_GetString(objv[3]);
    bool dflt = opts.given(GetOptDefault) && opts[GetOptDefault].val.intValue;
    VariantPtr value(dflt ? g_settings_get_default_value(settings, key)
	    : g_settings_get_value(settings, key));
    if (!value) {
	/* No default anywhere below the schema's: the schema's own. */
	value.reset(g_settings_schema_key_get_default_value(k));
    }
    bool text = opts.given(GetOptText) && opts[GetOptText].val.intValue;
    Tcl_SetObjResult(interp, text ? valueText(value.get())
	    : toTcl(value.get()));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * setCmd --
 *
 *	Implements "vokil::settings set schema key value ?-text bool?".
 *
 * Results:
 *	An empty result, or BAD_VALUE (a wrong type, outside the key's range
 *	or choices) or NOT_WRITABLE, with nothing changed.
 *
 *----------------------------------------------------------------------
 */

int
setCmd(
    ClientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    vokil::OptionTable opts(setOpts);
    if (objc > 5 && opts.parse(interp, objc - 4, objv + 4) != TCL_OK) {
	return TCL_ERROR;
    }
    GSettingsSchemaKey *key;
    GSettings *settings = settingsKeyFor(interp, objv[2], objv[3], &key);
    if (settings == nullptr) {
	return TCL_ERROR;
    }
    bool text = opts.given(SetOptText) && opts[SetOptText].val.intValue;
    VariantPtr value(newValue(interp, objv[4],
	    g_settings_schema_key_get_value_type(key), text));
    if (!value) {
	return TCL_ERROR;
    }
    const char *name = Tcl_GetString(objv[3]);
    if (!g_settings_schema_key_range_check(key, value.get())) {
	Tcl_Obj *range = rangeOf(key);
	vokil::ObjRef hold(range);
	std::string msg = std::string("value \"") + Tcl_GetString(objv[4])
		+ "\" is outside the range of key \"" + name + "\": "
		+ Tcl_GetString(range);
	return fail(interp, "BAD_VALUE", msg.c_str());
    }
    /*
     * Outside a batch the backend refuses a locked key itself (and costs
     * no second look-up); a batch's object in delay mode takes anything.
     */
    if ((inBatch(interp, objv[2]) && !g_settings_is_writable(settings, name))
	    || !g_settings_set_value(settings, name, value.get())) {
	return notWritable(interp, objv[2], name);
    }
    noteBatchStep(interp, objv[2], name, value.get());
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * resetCmd --
 *
 *	Implements "vokil::settings reset schema ?key?": the key goes back
 *	to its default (NOT_WRITABLE when it is locked); without a key every
 *	writable key of the schema does.
 *
 *----------------------------------------------------------------------
 */

int
resetCmd(
    ClientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const objv[])
{
    GSettingsSchema *schema;
    GSettings *settings = settingsFor(interp, objv[2], &schema);
    if (settings == nullptr) {
	return TCL_ERROR;
    }
    if (objc == 4) {
	SchemaKeyPtr key(keyFor(interp, schema, objv[2], objv[3]));
	if (!key) {
	    return TCL_ERROR;
	}
	const char *name = Tcl_GetString(objv[3]);
	if (!g_settings_is_writable(settings, name)) {
	    return notWritable(interp, objv[2], name);
	}
	g_settings_reset(settings, name);
	noteBatchStep(interp, objv[2], name, nullptr);
	return TCL_OK;
    }
    vokil::GStrv keys(g_settings_schema_list_keys(schema));
    for (char **p = keys.get(); *p != nullptr; p++) {
	if (g_settings_is_writable(settings, *p)) {
	    g_settings_reset(settings, *p);
	    noteBatchStep(interp, objv[2], *p, nullptr);
	}
    }
    return TCL_OK;
}

/* "vokil::settings writable schema key": 1 or 0. */
int
writableCmd(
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
    Tcl_SetObjResult(interp, Tcl_NewIntObj(
	    g_settings_is_writable(settings, Tcl_GetString(objv[3])) ? 1 : 0));
    return TCL_OK;
}

/* "vokil::settings sync": returns once every change is written. */
int
syncCmd(
    ClientData,
    Tcl_Interp *,
    int,
    Tcl_Obj *const[])
{
    g_settings_sync();
    return TCL_OK;
}

} // namespace vokilsettings
