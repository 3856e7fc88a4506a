/*
 * convert.cpp --
 *
 *	Conversion between GConf values and Tcl values. Reading covers every
 *	GConf type, lists and pairs of any element type included, and a
 *	schema's owner and locale; what has no Tcl form gives no object.
 *	Writing takes one of seven type words and builds list elements and
 *	pair members as strings.
 */

#include <cstdint>

#include "vokilgconf.h"
#include "vokilinteger.h"

namespace vokilgconf {

namespace {

/* The words of GConfValueType, indexed by the type code. */
static const char *const typeWords[] = {
    "invalid", "string", "integer", "float", "boolean", "schema", "list",
    "pair"
};
static_assert(GCONF_VALUE_INVALID == 0 && GCONF_VALUE_PAIR == 7,
	"typeWords is indexed by GConfValueType");

/*
 * The type words that a value can be written with. A schema's own type
 * is looked up from "list" on, since a schema cannot default to a schema;
 * the lookup caches the address it was given, and both addresses are
 * static.
 */
static const char *const txt[] = {
    "schema", "list", "pair", "string", "float", "boolean", "integer",
    nullptr
};
static const GConfValueType txtTypes[] = {
    GCONF_VALUE_SCHEMA, GCONF_VALUE_LIST, GCONF_VALUE_PAIR,
    GCONF_VALUE_STRING, GCONF_VALUE_FLOAT, GCONF_VALUE_BOOL,
    GCONF_VALUE_INT
};
static_assert(sizeof(txt) / sizeof(txt[0])
	== sizeof(txtTypes) / sizeof(txtTypes[0]) + 1,
	"txt and txtTypes must have the same order and length");

/*
 * The text of a Tcl value for GConf, which takes proper UTF-8 only. Tcl's
 * own form writes the character NUL as the two bytes C0 80 and lets lone
 * surrogates through; GConf's D-Bus transport aborts the process on such
 * a text inside a list, a pair or a schema, and the schema setters drop
 * it. It is refused here with the report that GConf gives for a plain
 * string value. Returns null after setting the error.
 */
const char *
gconfText(
    Tcl_Interp *interp,		/* receives the error */
    Tcl_Obj *objPtr)
{
    Tcl_Size length;
    const char *text = Tcl_GetStringFromObj(objPtr, &length);
    if (g_utf8_validate(text, length, nullptr)) {
	return text;
    }
    vokil::GErrorSlot err;
    g_set_error_literal(err.out(), GCONF_ERROR, GCONF_ERROR_FAILED,
	    "Text contains invalid UTF-8");
    reportGError(interp, err);
    return nullptr;
}

/* A string value of a Tcl value's text; null after an error. */
GConfValue *
newString(
    Tcl_Interp *interp,
    Tcl_Obj *objPtr)
{
    const char *text = gconfText(interp, objPtr);
    if (text == nullptr) {
	return nullptr;
    }
    GConfValue *value = gconf_value_new(GCONF_VALUE_STRING);
    gconf_value_set_string(value, text);
    return value;
}

void
freeValueData(
    gpointer p)
{
    gconf_value_free(static_cast<GConfValue *>(p));
}

/*
 * A list value of strings, one per element of a proper Tcl list.
 */
int
listValue(
    Tcl_Interp *interp,
    Tcl_Obj *objPtr,
    GConfValue **valuePtr)
{
    Tcl_Size length;
    if (Tcl_ListObjLength(interp, objPtr, &length) != TCL_OK) {
	return fail(interp, "INVALID_VALUE", "value must be proper list");
    }
    GSList *elements = nullptr;
    for (Tcl_Size i = 0; i < length; i++) {
	Tcl_Obj *elemPtr;
	GConfValue *elemValue = nullptr;
	if (Tcl_ListObjIndex(interp, objPtr, i, &elemPtr) != TCL_OK
		|| (elemValue = newString(interp, elemPtr)) == nullptr) {
	    g_slist_free_full(elements, freeValueData);
	    return TCL_ERROR;
	}
	elements = g_slist_prepend(elements, elemValue);
    }
    GConfValue *value = gconf_value_new(GCONF_VALUE_LIST);
    /* The element type must be set before the elements are handed over. */
    gconf_value_set_list_type(value, GCONF_VALUE_STRING);
    gconf_value_set_list_nocopy(value, g_slist_reverse(elements));
    *valuePtr = value;
    return TCL_OK;
}

/*
 * A pair value of two strings, from a Tcl list of exactly two elements.
 */
int
pairValue(
    Tcl_Interp *interp,
    Tcl_Obj *objPtr,
    GConfValue **valuePtr)
{
    Tcl_Size length;
    if (Tcl_ListObjLength(interp, objPtr, &length) != TCL_OK
	    || length != 2) {
	return fail(interp, "INVALID_VALUE", "Value must be a list of two elements");
    }
    Tcl_Obj *carPtr, *cdrPtr;
    if (Tcl_ListObjIndex(interp, objPtr, 0, &carPtr) != TCL_OK
	    || Tcl_ListObjIndex(interp, objPtr, 1, &cdrPtr) != TCL_OK) {
	return TCL_ERROR;
    }
    ValuePtr car(newString(interp, carPtr));
    if (!car) {
	return TCL_ERROR;
    }
    ValuePtr cdr(newString(interp, cdrPtr));
    if (!cdr) {
	return TCL_ERROR;
    }
    GConfValue *value = gconf_value_new(GCONF_VALUE_PAIR);
    gconf_value_set_car_nocopy(value, car.release());
    gconf_value_set_cdr_nocopy(value, cdr.release());
    *valuePtr = value;
    return TCL_OK;
}

/*
 * A schema value from {type default short long owner ?locale?}. The
 * default is converted with the schema's own type word, which may not be
 * "schema"; without a locale the schema is for locale "C".
 */
int
schemaValue(
    Tcl_Interp *interp,
    Tcl_Obj *objPtr,
    GConfValue **valuePtr)
{
    Tcl_Size length;
    if (Tcl_ListObjLength(interp, objPtr, &length) != TCL_OK
	    || (length != 5 && length != 6)) {
	return fail(interp, "INVALID_VALUE", "Value must be a list of 5 or 6 elements.");
    }
    SchemaPtr schema(gconf_schema_new());
    Tcl_Obj *elem[6];
    for (Tcl_Size i = 0; i < length; i++) {
	if (Tcl_ListObjIndex(interp, objPtr, i, &elem[i]) != TCL_OK) {
	    return TCL_ERROR;
	}
    }

    GConfValue *dflt = nullptr;
    GConfValueType type = GCONF_VALUE_INVALID;
    if (tcl2value(interp, elem[0], elem[1], 0, &dflt, &type) != TCL_OK) {
	return TCL_ERROR;
    }
    gconf_schema_set_type(schema.get(), type);
    if (type == GCONF_VALUE_LIST) {
	gconf_schema_set_list_type(schema.get(), GCONF_VALUE_STRING);
    } else if (type == GCONF_VALUE_PAIR) {
	gconf_schema_set_car_type(schema.get(), GCONF_VALUE_STRING);
	gconf_schema_set_cdr_type(schema.get(), GCONF_VALUE_STRING);
    }
    gconf_schema_set_default_value_nocopy(schema.get(), dflt);
    const char *text[4] = {nullptr, nullptr, nullptr, "C"};
    for (int i = 2; i < length; i++) {
	if ((text[i - 2] = gconfText(interp, elem[i])) == nullptr) {
	    return TCL_ERROR;
	}
    }
    gconf_schema_set_short_desc(schema.get(), text[0]);
    gconf_schema_set_long_desc(schema.get(), text[1]);
    gconf_schema_set_owner(schema.get(), text[2]);
    gconf_schema_set_locale(schema.get(), text[3]);

    GConfValue *value = gconf_value_new(GCONF_VALUE_SCHEMA);
    gconf_value_set_schema_nocopy(value, schema.release());
    *valuePtr = value;
    return TCL_OK;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * type2string --
 *
 * Results:
 *	The word of a GConf value type: "invalid", "string", "integer",
 *	"float", "boolean", "schema", "list" or "pair". Static text.
 *
 *----------------------------------------------------------------------
 */

const char *
type2string(
    GConfValueType type)
{
    /* GConf delivers no other code; anything else is a bug here. */
    g_assert(type >= GCONF_VALUE_INVALID && type <= GCONF_VALUE_PAIR);
    return typeWords[type];
}

/*
 *----------------------------------------------------------------------
 *
 * entry2Type --
 *
 * Results:
 *	The type word of an entry's value, or "notSet" when the entry has
 *	no value. Static text.
 *
 *----------------------------------------------------------------------
 */

const char *
entry2Type(
    const GConfEntry *entry)	/* the entry read */
{
    const GConfValue *value = gconf_entry_get_value(entry);
    return value == nullptr ? "notSet" : type2string(value->type);
}

/*
 *----------------------------------------------------------------------
 *
 * value2Tcl --
 *
 *	The Tcl form of a GConf value: a string, integer, double or boolean
 *	object; for a list the converted elements that have a Tcl form; for
 *	a pair {car cdr}; for a schema {type default short long owner
 *	locale}, the default empty when it has no Tcl form.
 *
 * Results:
 *	A new object with no reference, or null when the value is null, of
 *	type invalid, or a pair with a member of no Tcl form. The value stays
 *	the caller's and is only read.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
value2Tcl(
    const GConfValue *value)	/* may be null */
{
    if (value == nullptr) {
	return nullptr;
    }
    switch (value->type) {
    case GCONF_VALUE_STRING:
	return vokil::newTextObj(gconf_value_get_string(value));
    case GCONF_VALUE_INT:
	return Tcl_NewIntObj(gconf_value_get_int(value));
    case GCONF_VALUE_FLOAT:
	return Tcl_NewDoubleObj(gconf_value_get_float(value));
    case GCONF_VALUE_BOOL:
	return Tcl_NewBooleanObj(gconf_value_get_bool(value));
    case GCONF_VALUE_LIST: {
	Tcl_Obj *listPtr = Tcl_NewListObj(0, nullptr);
	for (GSList *l = gconf_value_get_list(value); l; l = l->next) {
	    Tcl_Obj *elemPtr = value2Tcl(static_cast<GConfValue *>(l->data));
	    if (elemPtr != nullptr) {
		Tcl_ListObjAppendElement(nullptr, listPtr, elemPtr);
	    }
	}
	return listPtr;
    }
    case GCONF_VALUE_PAIR: {
	vokil::ObjRef car(value2Tcl(gconf_value_get_car(value)));
	if (!car) {
	    return nullptr;
	}
	vokil::ObjRef cdr(value2Tcl(gconf_value_get_cdr(value)));
	if (!cdr) {
	    return nullptr;
	}
	Tcl_Obj *elems[2] = {car.get(), cdr.get()};
	return Tcl_NewListObj(2, elems);
    }
    case GCONF_VALUE_SCHEMA: {
	const GConfSchema *schema = gconf_value_get_schema(value);
	Tcl_Obj *dflt = value2Tcl(gconf_schema_get_default_value(schema));
	Tcl_Obj *elems[6] = {
	    Tcl_NewStringObj(type2string(gconf_schema_get_type(schema)), -1),
	    dflt != nullptr ? dflt : Tcl_NewObj(),
	    vokil::newTextObj(gconf_schema_get_short_desc(schema)),
	    vokil::newTextObj(gconf_schema_get_long_desc(schema)),
	    vokil::newTextObj(gconf_schema_get_owner(schema)),
	    vokil::newTextObj(gconf_schema_get_locale(schema))
	};
	return Tcl_NewListObj(6, elems);
    }
    case GCONF_VALUE_INVALID:
	break;
    }
    return nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * entry2Tcl --
 *
 * Results:
 *	A new list {key value typeWord}: the value empty when the entry has
 *	none or it has no Tcl form, the type word "notSet" when it has none.
 *	With words, the type words are made once and shared.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
entry2Tcl(
    const GConfEntry *entry,	/* the entry read; stays the caller's */
    TypeWords *words)		/* the listing's shared words, or null */
{
    const GConfValue *value = gconf_entry_get_value(entry);
    Tcl_Obj *valuePtr = value2Tcl(value);
    Tcl_Obj *typePtr;
    if (words != nullptr) {
	/* The slot after the last type code is "notSet". */
	int slot = value != nullptr ? static_cast<int>(value->type)
		: static_cast<int>(TypeWords::NOT_SET);
	if (words->objs[slot] == nullptr) {
	    words->objs[slot] = Tcl_NewStringObj(entry2Type(entry), -1);
	    Tcl_IncrRefCount(words->objs[slot]);
	}
	typePtr = words->objs[slot];
    } else {
	typePtr = Tcl_NewStringObj(entry2Type(entry), -1);
    }
    Tcl_Obj *elems[3] = {
	vokil::newTextObj(gconf_entry_get_key(entry)),
	valuePtr != nullptr ? valuePtr : Tcl_NewObj(),
	typePtr
    };
    return Tcl_NewListObj(3, elems);
}

/*
 *----------------------------------------------------------------------
 *
 * tcl2value --
 *
 *	Builds a GConf value from a Tcl value. Without a type word the value
 *	is a string; otherwise the word must be exactly one of "schema"
 *	(only when schemaAllowed), "list", "pair", "string", "float",
 *	"boolean" or "integer".
 *
 * Results:
 *	TCL_OK with a new value in *valuePtr, which the caller frees with
 *	gconf_value_free; or TCL_ERROR with the message in the interpreter
 *	result, *valuePtr untouched and nothing left over. *typePtr, when
 *	given, receives the chosen type as soon as the word is accepted.
 *
 *----------------------------------------------------------------------
 */

int
tcl2value(
    Tcl_Interp *interp,		/* receives the message */
    Tcl_Obj *typeObj,		/* the type word, or null for string */
    Tcl_Obj *valueObj,		/* the Tcl value */
    int schemaAllowed,		/* non-zero: "schema" is accepted */
    GConfValue **valuePtr,	/* receives the new value */
    GConfValueType *typePtr)	/* receives the chosen type, or null */
{
    GConfValueType type = GCONF_VALUE_STRING;
    if (typeObj != nullptr) {
	const char *const *table = schemaAllowed ? txt : txt + 1;
	int index;
	if (Tcl_GetIndexFromObj(interp, typeObj, table, "type", TCL_EXACT,
		&index) != TCL_OK) {
	    return TCL_ERROR;
	}
	type = txtTypes[schemaAllowed ? index : index + 1];
    }
    if (typePtr != nullptr) {
	*typePtr = type;
    }

    GConfValue *value = nullptr;
    switch (type) {
    case GCONF_VALUE_STRING:
	if ((value = newString(interp, valueObj)) == nullptr) {
	    return TCL_ERROR;
	}
	break;
    case GCONF_VALUE_INT: {
	/* GConf's integers are 32 bits wide; nothing else is stored. */
	Tcl_WideInt i;
	switch (vokil::readInteger(interp, valueObj, INT32_MIN, INT32_MAX,
		&i)) {
	case vokil::IntegerFit::Inside:
	    break;
	case vokil::IntegerFit::NotInteger:
	    return TCL_ERROR;
	default:
	    return vokil::integerRangeError(interp, "GCONF", valueObj,
		    INT32_MIN, INT32_MAX);
	}
	value = gconf_value_new(GCONF_VALUE_INT);
	gconf_value_set_int(value, static_cast<int>(i));
	break;
    }
    case GCONF_VALUE_FLOAT: {
	double d;
	if (Tcl_GetDoubleFromObj(interp, valueObj, &d) != TCL_OK) {
	    return TCL_ERROR;
	}
	value = gconf_value_new(GCONF_VALUE_FLOAT);
	gconf_value_set_float(value, d);
	break;
    }
    case GCONF_VALUE_BOOL: {
	int b;
	if (Tcl_GetBooleanFromObj(interp, valueObj, &b) != TCL_OK) {
	    return TCL_ERROR;
	}
	value = gconf_value_new(GCONF_VALUE_BOOL);
	gconf_value_set_bool(value, b);
	break;
    }
    case GCONF_VALUE_LIST:
	if (listValue(interp, valueObj, &value) != TCL_OK) {
	    return TCL_ERROR;
	}
	break;
    case GCONF_VALUE_PAIR:
	if (pairValue(interp, valueObj, &value) != TCL_OK) {
	    return TCL_ERROR;
	}
	break;
    case GCONF_VALUE_SCHEMA:
	if (schemaValue(interp, valueObj, &value) != TCL_OK) {
	    return TCL_ERROR;
	}
	break;
    case GCONF_VALUE_INVALID:
	/* Not in the table of type words. */
	g_assert_not_reached();
    }
    *valuePtr = value;
    return TCL_OK;
}

} // namespace vokilgconf
