/*
 * convert.cpp --
 *
 *	GVariant values and their Tcl form, both ways: the form every
 *	subcommand gives and takes (toTcl, fromTcl), and the text of strings
 *	through Tcl's utf-8 encoding, so that a character beyond the Basic
 *	Multilingual Plane survives Tcl 8.6's internal form.
 *
 *	Integers are read as wide integers and checked against their type's
 *	bounds here: Tcl 8.6 reads 2^64-1 as -1 (it wraps what fits in 64
 *	bits), so the sign written in the text tells the two apart; Tcl 9
 *	refuses what lies beyond a signed 64-bit integer, and reads the
 *	larger values of type t as unsigned.
 */

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "vokilsettings.h"

namespace vokilsettings {

namespace {

/* Tcl's utf-8 encoding, looked up once and kept for the process. */
Tcl_Encoding
utf8Encoding()
{
    static gsize encoding = 0;
    if (g_once_init_enter(&encoding)) {
	g_once_init_leave(&encoding,
		reinterpret_cast<gsize>(Tcl_GetEncoding(nullptr, "utf-8")));
    }
    return reinterpret_cast<Tcl_Encoding>(encoding);
}

bool
isAscii(
    const char *text,
    Tcl_Size length)
{
    for (Tcl_Size i = 0; i < length; i++) {
	if (static_cast<unsigned char>(text[i]) >= 0x80) {
	    return false;
	}
    }
    return true;
}

#if TCL_MAJOR_VERSION < 9
/* Whether every character of the object's string is one byte's. */
bool
isBytes(
    Tcl_Obj *objPtr)
{
    Tcl_Size length;
    const char *p = Tcl_GetStringFromObj(objPtr, &length);
    const char *end = p + length;
    while (p < end) {
	Tcl_UniChar ch = 0;
	p += Tcl_UtfToUniChar(p, &ch);
	if (ch > 0xff) {
	    return false;
	}
    }
    return true;
}
#endif

const char notBytes[] = "expected a byte array (characters U+0000 to U+00FF)";

/* A builder that is cleared on every way out unless ended. */
class Builder {
public:
    explicit Builder(const GVariantType *type) { g_variant_builder_init(&b_, type); }
    Builder(const Builder &) = delete;
    Builder &operator=(const Builder &) = delete;
    ~Builder() { if (!ended_) g_variant_builder_clear(&b_); }

    void add(GVariant *value) { g_variant_builder_add_value(&b_, value); }
    GVariant *end() { ended_ = true; return g_variant_ref_sink(g_variant_builder_end(&b_)); }

private:
    GVariantBuilder b_;
    bool ended_ = false;
};

/* The type's string, such as "a{sv}", as a text of its own. */
std::string
typeText(
    const GVariantType *type)
{
    return std::string(g_variant_type_peek_string(type),
	    g_variant_type_get_string_length(type));
}

int
badValue(
    Tcl_Interp *interp,
    const char *what,		/* "expected ..." */
    const GVariantType *type,
    Tcl_Obj *objPtr)
{
    std::string msg = std::string(what) + " for type " + typeText(type)
	    + " but got \"" + Tcl_GetString(objPtr) + "\"";
    return fail(interp, "BAD_VALUE", msg.c_str());
}

/* Tcl's own refusal (left in the result) as a BAD_VALUE error. */
int
tclRefusal(
    Tcl_Interp *interp)
{
    std::string msg = Tcl_GetString(Tcl_GetObjResult(interp));
    return fail(interp, "BAD_VALUE", msg.c_str());
}

int
outOfBounds(
    Tcl_Interp *interp,
    Tcl_Obj *objPtr,
    const GVariantType *type,
    gint64 min,
    guint64 max)
{
    char msg[160];
    std::snprintf(msg, sizeof(msg), "%s is outside the bounds of type %s:"
	    " %" PRId64 " to %" PRIu64, Tcl_GetString(objPtr),
	    typeText(type).c_str(), min, max);
    return fail(interp, "BAD_VALUE", msg);
}

/* Whether Tcl's refusal in the interpreter is of an integer too large. */
bool
tooLarge(
    Tcl_Interp *interp)
{
    vokil::ObjRef options(Tcl_GetReturnOptions(interp, TCL_ERROR));
    Tcl_Obj *key = Tcl_NewStringObj("-errorcode", -1);
    vokil::ObjRef keyHold(key);
    Tcl_Obj *code = nullptr;
    Tcl_Obj *word = nullptr;
    return Tcl_DictObjGet(nullptr, options.get(), key, &code) == TCL_OK
	    && code != nullptr
	    && Tcl_ListObjIndex(nullptr, code, 1, &word) == TCL_OK
	    && word != nullptr
	    && std::strcmp(Tcl_GetString(word), "IOVERFLOW") == 0;
}

/*
 * An integer of the Tcl word within [min, max]. *bits holds it as two's
 * complement: the caller casts to the type's width.
 */
int
readInteger(
    Tcl_Interp *interp,
    Tcl_Obj *objPtr,
    const GVariantType *type,
    gint64 min,
    guint64 max,
    guint64 *bits)
{
    Tcl_WideInt w;
    bool above = false;		/* the value exceeds INT64_MAX */
    if (Tcl_GetWideIntFromObj(interp, objPtr, &w) == TCL_OK) {
#if TCL_MAJOR_VERSION < 9
	/*
	 * Tcl 8.6 wraps what fits in 64 bits: the sign written decides. A
	 * computed integer that never had a text holds its value exactly.
	 */
	static const Tcl_ObjType *const intType = Tcl_GetObjType("int");
	if (objPtr->bytes != nullptr || objPtr->typePtr != intType) {
	    const char *p = Tcl_GetString(objPtr);
	    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
		p++;
	    }
	    bool negative = *p == '-';
	    if (negative && w > 0) {
		return outOfBounds(interp, objPtr, type, min, max);
	    }
	    above = !negative && w < 0;
	}
#endif
    } else {
#if TCL_MAJOR_VERSION >= 9
	Tcl_WideUInt u;
	if (max <= static_cast<guint64>(INT64_MAX)
		|| Tcl_GetWideUIntFromObj(nullptr, objPtr, &u) != TCL_OK) {
	    return tooLarge(interp) ? outOfBounds(interp, objPtr, type, min,
		    max) : tclRefusal(interp);
	}
	Tcl_ResetResult(interp);
	w = static_cast<Tcl_WideInt>(u);
	above = true;
#else
	return tooLarge(interp) ? outOfBounds(interp, objPtr, type, min, max)
		: tclRefusal(interp);
#endif
    }
    bool inRange = above
	    ? static_cast<guint64>(w) <= max
	    : w >= min && (w < 0 || static_cast<guint64>(w) <= max);
    if (!inRange) {
	return outOfBounds(interp, objPtr, type, min, max);
    }
    *bits = static_cast<guint64>(w);
    return TCL_OK;
}

/*
 * The UTF-8 bytes of a Tcl string for a value of type s, o or g: NUL
 * refused, object paths and signatures checked.
 */
int
readText(
    Tcl_Interp *interp,
    Tcl_Obj *objPtr,
    const GVariantType *type,
    GVariant **valuePtr)
{
    Tcl_Size length;
    vokil::DString ds;
    const char *text = utf8Value(interp, objPtr, ds, &length);
    if (text == nullptr) {
	return TCL_ERROR;
    }
    if (g_variant_type_equal(type, G_VARIANT_TYPE_OBJECT_PATH)
	    ? !g_variant_is_object_path(text)
	    : g_variant_type_equal(type, G_VARIANT_TYPE_SIGNATURE)
		    && !g_variant_is_signature(text)) {
	return badValue(interp, g_variant_type_equal(type,
		G_VARIANT_TYPE_OBJECT_PATH) ? "expected an object path"
		: "expected a type signature", type, objPtr);
    }
    *valuePtr = g_variant_ref_sink(g_variant_new_string(text));
    if (!g_variant_type_equal(type, G_VARIANT_TYPE_STRING)) {
	g_variant_unref(*valuePtr);
	*valuePtr = g_variant_ref_sink(g_variant_type_equal(type,
		G_VARIANT_TYPE_OBJECT_PATH) ? g_variant_new_object_path(text)
		: g_variant_new_signature(text));
    }
    return TCL_OK;
}

/* Bounds of the integer types, by type character. */
struct IntType {
    char code;
    gint64 min;
    guint64 max;
};
static const IntType intTypes[] = {
    {'y', 0, 255},
    {'n', INT16_MIN, INT16_MAX},
    {'q', 0, UINT16_MAX},
    {'i', INT32_MIN, INT32_MAX},
    {'h', INT32_MIN, INT32_MAX},
    {'u', 0, UINT32_MAX},
    {'x', INT64_MIN, INT64_MAX},
    {'t', 0, UINT64_MAX},
    {0, 0, 0}
};

GVariant *
newInteger(
    char code,
    guint64 bits)
{
    switch (code) {
    case 'y': return g_variant_new_byte(static_cast<guchar>(bits));
    case 'n': return g_variant_new_int16(static_cast<gint16>(bits));
    case 'q': return g_variant_new_uint16(static_cast<guint16>(bits));
    case 'i': return g_variant_new_int32(static_cast<gint32>(bits));
    case 'h': return g_variant_new_handle(static_cast<gint32>(bits));
    case 'u': return g_variant_new_uint32(static_cast<guint32>(bits));
    case 'x': return g_variant_new_int64(static_cast<gint64>(bits));
    default: return g_variant_new_uint64(bits);
    }
}

int convert(Tcl_Interp *interp, Tcl_Obj *objPtr, const GVariantType *type,
	GVariant **valuePtr);

/* A list of values of one element type, or of the items of a tuple. */
int
convertList(
    Tcl_Interp *interp,
    Tcl_Obj *objPtr,
    const GVariantType *type,
    GVariant **valuePtr)
{
    Tcl_Size n;
    Tcl_Obj **elems;
    if (Tcl_ListObjGetElements(interp, objPtr, &n, &elems) != TCL_OK) {
	return tclRefusal(interp);
    }
    Builder builder(type);
    if (g_variant_type_is_array(type)) {
	const GVariantType *elem = g_variant_type_element(type);
	for (Tcl_Size i = 0; i < n; i++) {
	    GVariant *item;
	    if (convert(interp, elems[i], elem, &item) != TCL_OK) {
		return TCL_ERROR;
	    }
	    VariantPtr hold(item);
	    builder.add(item);
	}
    } else {
	if (static_cast<gsize>(n) != g_variant_type_n_items(type)) {
	    char what[64];
	    std::snprintf(what, sizeof(what), "expected a list of %u elements",
		    static_cast<unsigned>(g_variant_type_n_items(type)));
	    return badValue(interp, what, type, objPtr);
	}
	const GVariantType *item = g_variant_type_first(type);
	for (Tcl_Size i = 0; i < n; i++, item = g_variant_type_next(item)) {
	    GVariant *v;
	    if (convert(interp, elems[i], item, &v) != TCL_OK) {
		return TCL_ERROR;
	    }
	    VariantPtr hold(v);
	    builder.add(v);
	}
    }
    *valuePtr = builder.end();
    return TCL_OK;
}

/* A dict for an array of dictionary entries. */
int
convertDict(
    Tcl_Interp *interp,
    Tcl_Obj *objPtr,
    const GVariantType *type,
    GVariant **valuePtr)
{
    const GVariantType *entry = g_variant_type_element(type);
    Tcl_DictSearch search;
    Tcl_Obj *key, *value;
    int done;
    if (Tcl_DictObjFirst(interp, objPtr, &search, &key, &value, &done)
	    != TCL_OK) {
	return tclRefusal(interp);
    }
    Builder builder(type);
    int code = TCL_OK;
    for (; !done; Tcl_DictObjNext(&search, &key, &value, &done)) {
	GVariant *k, *v;
	if (convert(interp, key, g_variant_type_key(entry), &k) != TCL_OK) {
	    code = TCL_ERROR;
	    break;
	}
	VariantPtr holdKey(k);
	if (convert(interp, value, g_variant_type_value(entry), &v) != TCL_OK) {
	    code = TCL_ERROR;
	    break;
	}
	VariantPtr holdValue(v);
	builder.add(g_variant_new_dict_entry(k, v));
    }
    Tcl_DictObjDone(&search);
    if (code == TCL_OK) {
	*valuePtr = builder.end();
    }
    return code;
}

/*
 *----------------------------------------------------------------------
 *
 * convert --
 *
 *	The value of the given type that a Tcl word stands for, a new sunk
 *	reference; the steps of fromTcl, one level of the type each.
 *
 *----------------------------------------------------------------------
 */

int
convert(
    Tcl_Interp *interp,
    Tcl_Obj *objPtr,
    const GVariantType *type,
    GVariant **valuePtr)
{
    const char code = *g_variant_type_peek_string(type);
    for (const IntType *t = intTypes; t->code != 0; t++) {
	if (t->code == code) {
	    guint64 bits = 0;
	    if (readInteger(interp, objPtr, type, t->min, t->max, &bits)
		    != TCL_OK) {
		return TCL_ERROR;
	    }
	    *valuePtr = g_variant_ref_sink(newInteger(code, bits));
	    return TCL_OK;
	}
    }
    switch (code) {
    case 'b': {
	int b;
	if (Tcl_GetBooleanFromObj(interp, objPtr, &b) != TCL_OK) {
	    return tclRefusal(interp);
	}
	*valuePtr = g_variant_ref_sink(g_variant_new_boolean(b != 0));
	return TCL_OK;
    }
    case 'd': {
	double d;
	if (Tcl_GetDoubleFromObj(interp, objPtr, &d) != TCL_OK) {
	    return tclRefusal(interp);
	}
	*valuePtr = g_variant_ref_sink(g_variant_new_double(d));
	return TCL_OK;
    }
    case 's':
    case 'o':
    case 'g':
	return readText(interp, objPtr, type, valuePtr);
    case 'm': {
	Tcl_Size n;
	Tcl_Obj **elems;
	if (Tcl_ListObjGetElements(interp, objPtr, &n, &elems) != TCL_OK) {
	    return tclRefusal(interp);
	}
	if (n > 1) {
	    return badValue(interp, "expected a list of 0 or 1 elements",
		    type, objPtr);
	}
	GVariant *child = nullptr;
	if (n == 1 && convert(interp, elems[0], g_variant_type_element(type),
		&child) != TCL_OK) {
	    return TCL_ERROR;
	}
	VariantPtr hold(child);
	*valuePtr = g_variant_ref_sink(g_variant_new_maybe(
		g_variant_type_element(type), child));
	return TCL_OK;
    }
    case 'a': {
	const GVariantType *elem = g_variant_type_element(type);
	if (g_variant_type_equal(elem, G_VARIANT_TYPE_BYTE)) {
	    Tcl_Size n;
#if TCL_MAJOR_VERSION >= 9
	    const unsigned char *bytes = Tcl_GetBytesFromObj(nullptr, objPtr, &n);
	    if (bytes == nullptr) {
		return badValue(interp, notBytes, type, objPtr);
	    }
#else
	    /*
	     * Tcl 8.6 keeps only the low byte of a character above U+00FF:
	     * a string that holds one is refused, as Tcl 9 does.
	     */
	    static const Tcl_ObjType *byteArrayType = Tcl_GetObjType("bytearray");
	    bool pure = objPtr->typePtr == byteArrayType
		    && objPtr->bytes == nullptr;
	    if (!pure && !isBytes(objPtr)) {
		return badValue(interp, notBytes, type, objPtr);
	    }
	    const unsigned char *bytes = Tcl_GetByteArrayFromObj(objPtr, &n);
#endif
	    *valuePtr = g_variant_ref_sink(g_variant_new_fixed_array(
		    G_VARIANT_TYPE_BYTE, bytes, n, 1));
	    return TCL_OK;
	}
	if (g_variant_type_is_dict_entry(elem)) {
	    return convertDict(interp, objPtr, type, valuePtr);
	}
	return convertList(interp, objPtr, type, valuePtr);
    }
    case '(':
    case '{':
	return convertList(interp, objPtr, type, valuePtr);
    default:
	break;
    }
    return badValue(interp, "no Tcl form", type, objPtr);
}

} // namespace

Tcl_Obj *
newUtf8Obj(
    const char *text,
    Tcl_Size length)
{
    if (length < 0) {
	length = static_cast<Tcl_Size>(std::strlen(text));
    }
    if (isAscii(text, length)) {
	return Tcl_NewStringObj(text, length);
    }
    vokil::DString ds;
    Tcl_ExternalToUtfDString(utf8Encoding(), text, length, ds.get());
    return Tcl_NewStringObj(ds.value(), ds.length());
}

const char *
utf8Value(
    Tcl_Interp *interp,
    Tcl_Obj *objPtr,
    vokil::DString &ds,
    Tcl_Size *lengthPtr)
{
    Tcl_Size length;
    const char *text = Tcl_GetStringFromObj(objPtr, &length);
    if (!isAscii(text, length)) {
	Tcl_UtfToExternalDString(utf8Encoding(), text, length, ds.get());
	text = ds.value();
	length = ds.length();
    }
    if (std::memchr(text, '\0', length) != nullptr) {
	fail(interp, "BAD_VALUE", "a string value holds no NUL character");
	return nullptr;
    }
    if (!g_utf8_validate(text, length, nullptr)) {
	std::string msg = std::string("not a valid string: \"")
		+ Tcl_GetString(objPtr) + "\"";
	fail(interp, "BAD_VALUE", msg.c_str());
	return nullptr;
    }
    *lengthPtr = length;
    return text;
}

/*
 *----------------------------------------------------------------------
 *
 * toTcl --
 *
 *	The Tcl form of a value (see vokilsettings.h).
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
toTcl(
    GVariant *value)
{
    switch (g_variant_classify(value)) {
    case G_VARIANT_CLASS_BOOLEAN:
	return Tcl_NewIntObj(g_variant_get_boolean(value) ? 1 : 0);
    case G_VARIANT_CLASS_BYTE:
	return Tcl_NewIntObj(g_variant_get_byte(value));
    case G_VARIANT_CLASS_INT16:
	return Tcl_NewIntObj(g_variant_get_int16(value));
    case G_VARIANT_CLASS_UINT16:
	return Tcl_NewIntObj(g_variant_get_uint16(value));
    case G_VARIANT_CLASS_INT32:
	return Tcl_NewIntObj(g_variant_get_int32(value));
    case G_VARIANT_CLASS_HANDLE:
	return Tcl_NewIntObj(g_variant_get_handle(value));
    case G_VARIANT_CLASS_UINT32:
	return Tcl_NewWideIntObj(g_variant_get_uint32(value));
    case G_VARIANT_CLASS_INT64:
	return Tcl_NewWideIntObj(g_variant_get_int64(value));
    case G_VARIANT_CLASS_UINT64: {
	guint64 u = g_variant_get_uint64(value);
	if (u <= static_cast<guint64>(INT64_MAX)) {
	    return Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(u));
	}
	/* Above a wide integer: its decimal text, which Tcl reads back. */
	char text[24];
	std::snprintf(text, sizeof(text), "%" PRIu64, u);
	return Tcl_NewStringObj(text, -1);
    }
    case G_VARIANT_CLASS_DOUBLE:
	return Tcl_NewDoubleObj(g_variant_get_double(value));
    case G_VARIANT_CLASS_STRING:
    case G_VARIANT_CLASS_OBJECT_PATH:
    case G_VARIANT_CLASS_SIGNATURE: {
	gsize length;
	const char *text = g_variant_get_string(value, &length);
	return newUtf8Obj(text, static_cast<Tcl_Size>(length));
    }
    case G_VARIANT_CLASS_VARIANT: {
	VariantPtr inner(g_variant_get_variant(value));
	return toTcl(inner.get());
    }
    case G_VARIANT_CLASS_ARRAY: {
	const GVariantType *elem = g_variant_type_element(
		g_variant_get_type(value));
	if (g_variant_type_equal(elem, G_VARIANT_TYPE_BYTE)) {
	    gsize n;
	    const guchar *bytes = static_cast<const guchar *>(
		    g_variant_get_fixed_array(value, &n, 1));
	    return Tcl_NewByteArrayObj(bytes, static_cast<Tcl_Size>(n));
	}
	gsize n = g_variant_n_children(value);
	if (g_variant_type_is_dict_entry(elem)) {
	    Tcl_Obj *dict = Tcl_NewDictObj();
	    for (gsize i = 0; i < n; i++) {
		VariantPtr entry(g_variant_get_child_value(value, i));
		VariantPtr k(g_variant_get_child_value(entry.get(), 0));
		VariantPtr v(g_variant_get_child_value(entry.get(), 1));
		Tcl_DictObjPut(nullptr, dict, toTcl(k.get()), toTcl(v.get()));
	    }
	    return dict;
	}
	break;
    }
    case G_VARIANT_CLASS_MAYBE:
    case G_VARIANT_CLASS_TUPLE:
    case G_VARIANT_CLASS_DICT_ENTRY:
	break;
    }
    /* Arrays, maybes, tuples and entries: a list of their children. */
    gsize n = g_variant_n_children(value);
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (gsize i = 0; i < n; i++) {
	VariantPtr child(g_variant_get_child_value(value, i));
	Tcl_ListObjAppendElement(nullptr, list, toTcl(child.get()));
    }
    return list;
}

/*
 *----------------------------------------------------------------------
 *
 * fromTcl --
 *
 *	The value of the given type for a Tcl word (see vokilsettings.h).
 *
 *----------------------------------------------------------------------
 */

int
fromTcl(
    Tcl_Interp *interp,
    Tcl_Obj *objPtr,
    const GVariantType *type,
    GVariant **valuePtr)
{
    if (std::memchr(g_variant_type_peek_string(type), 'v',
	    g_variant_type_get_string_length(type)) != nullptr) {
	std::string msg = "a value of type " + typeText(type)
		+ " can be set only as GVariant text (-text 1)";
	return fail(interp, "BAD_VALUE", msg.c_str());
    }
    return convert(interp, objPtr, type, valuePtr);
}

} // namespace vokilsettings
