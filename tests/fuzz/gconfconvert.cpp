/*
 * gconfconvert.cpp --
 *
 *	libFuzzer target of the conversion between Tcl values and GConf
 *	values (gconf/convert.cpp): tcl2value, then value2Tcl on what it
 *	made. No daemon is needed; only GConfValue records are made.
 *
 *	Input: the first byte picks the type word (none, one of the seven
 *	words, or the second field as a word of its own) and whether
 *	"schema" is allowed; the rest is cut at NUL bytes into the value and
 *	that word. The value is read as UTF-8 by Tcl, or, when the second
 *	bit of the first byte is set, taken byte for byte (so that Tcl's
 *	C0 80 and lone surrogates reach the converter).
 *
 *	Properties: a refused type word or value gives TCL_ERROR and no
 *	value; an accepted one gives back an equivalent Tcl value (the same
 *	text, number, boolean, list of texts, pair or schema record).
 *
 *	A first byte 0xff instead builds a GConf value of any shape from the
 *	rest (lists of every element type, pairs of any members, schemas),
 *	as GConf may deliver it, and checks the shape of value2Tcl's and
 *	entry2Tcl's answers.
 */

#include <cmath>
#include <cstring>

#include "fuzzsupport.h"
#include "vokilgconf.h"

namespace {

Tcl_Interp *interp;

const char *const typeWords[] = {
    "schema", "list", "pair", "string", "float", "boolean", "integer"
};

/* The elements of a list value as texts; false when it is no list. */
bool
elements(
    Tcl_Obj *listPtr,
    std::vector<std::string> &out)
{
    Tcl_Size objc;
    Tcl_Obj **objv;
    if (Tcl_ListObjGetElements(nullptr, listPtr, &objc, &objv) != TCL_OK) {
	return false;
    }
    out.clear();
    for (Tcl_Size i = 0; i < objc; i++) {
	out.emplace_back(Tcl_GetString(objv[i]));
    }
    return true;
}

/*
 * Whether got (value2Tcl's answer) is what the value word in of type word
 * typeWord converts to.
 */
void
checkSame(
    const std::string &typeWord,
    Tcl_Obj *in,
    Tcl_Obj *got)
{
    FUZZ_CHECK(got != nullptr, "value2Tcl gave nothing for type %s",
	    typeWord.c_str());
    std::string inText = Tcl_GetString(in);
    std::string gotText = Tcl_GetString(got);
    if (typeWord == "string") {
	FUZZ_CHECK(gotText == inText, "string \"%s\" came back as \"%s\"",
		inText.c_str(), gotText.c_str());
    } else if (typeWord == "integer") {
	int a, b;
	FUZZ_CHECK(Tcl_GetIntFromObj(nullptr, in, &a) == TCL_OK
		&& Tcl_GetIntFromObj(nullptr, got, &b) == TCL_OK && a == b,
		"integer \"%s\" came back as \"%s\"", inText.c_str(),
		gotText.c_str());
    } else if (typeWord == "float") {
	double a, b;
	FUZZ_CHECK(Tcl_GetDoubleFromObj(nullptr, in, &a) == TCL_OK
		&& Tcl_GetDoubleFromObj(nullptr, got, &b) == TCL_OK
		&& std::memcmp(&a, &b, sizeof(a)) == 0,
		"float \"%s\" came back as \"%s\"", inText.c_str(),
		gotText.c_str());
    } else if (typeWord == "boolean") {
	int a, b;
	FUZZ_CHECK(Tcl_GetBooleanFromObj(nullptr, in, &a) == TCL_OK
		&& Tcl_GetBooleanFromObj(nullptr, got, &b) == TCL_OK
		&& a == b, "boolean \"%s\" came back as \"%s\"",
		inText.c_str(), gotText.c_str());
    } else if (typeWord == "list" || typeWord == "pair") {
	std::vector<std::string> a, b;
	FUZZ_CHECK(elements(in, a) && elements(got, b) && a == b,
		"%s \"%s\" came back as \"%s\"", typeWord.c_str(),
		inText.c_str(), gotText.c_str());
	FUZZ_CHECK(typeWord == "list" || b.size() == 2,
		"pair of %zu elements", b.size());
    } else if (typeWord == "schema") {
	Tcl_Size inc, gotc;
	Tcl_Obj **inv, **gotv;
	FUZZ_CHECK(Tcl_ListObjGetElements(nullptr, in, &inc, &inv) == TCL_OK
		&& Tcl_ListObjGetElements(nullptr, got, &gotc, &gotv) == TCL_OK
		&& gotc == 6, "schema \"%s\" came back as \"%s\"",
		inText.c_str(), gotText.c_str());
	std::string schemaType = Tcl_GetString(inv[0]);
	FUZZ_CHECK(schemaType == Tcl_GetString(gotv[0]),
		"schema type %s came back as %s", schemaType.c_str(),
		Tcl_GetString(gotv[0]));
	checkSame(schemaType, inv[1], gotv[1]);
	for (int i = 2; i < 6; i++) {
	    std::string want = i < inc ? Tcl_GetString(inv[i]) : "C";
	    FUZZ_CHECK(want == Tcl_GetString(gotv[i]),
		    "schema field %d \"%s\" came back as \"%s\"", i,
		    want.c_str(), Tcl_GetString(gotv[i]));
	}
    } else {
	FUZZ_CHECK(false, "type word %s accepted", typeWord.c_str());
    }
}

/*
 * A GConf value of any shape, as the daemon may deliver it: lists of
 * every element type, pairs of any members, schemas of any type, made
 * from the bytes at p (advanced). Depth keeps the tree small.
 */
GConfValue *
makeValue(
    const uint8_t *&p,
    const uint8_t *end,
    int depth)
{
    unsigned kind = p < end ? *p++ : 0;
    auto text = [&]() {
	std::string t;
	while (p < end && *p != 0) {
	    t += static_cast<char>(*p++);
	}
	p += p < end;
	/* GConf keeps proper UTF-8 only. */
	return g_utf8_validate(t.data(), t.size(), nullptr) ? t : "x";
    };
    switch (kind % (depth > 0 ? 7 : 4)) {
    case 0: {
	GConfValue *v = gconf_value_new(GCONF_VALUE_STRING);
	gconf_value_set_string(v, text().c_str());
	return v;
    }
    case 1: {
	GConfValue *v = gconf_value_new(GCONF_VALUE_INT);
	gconf_value_set_int(v, static_cast<int>(kind * 2654435761u));
	return v;
    }
    case 2: {
	GConfValue *v = gconf_value_new(GCONF_VALUE_FLOAT);
	gconf_value_set_float(v, static_cast<double>(kind) / 3.0 - 40.0);
	return v;
    }
    case 3: {
	GConfValue *v = gconf_value_new(GCONF_VALUE_BOOL);
	gconf_value_set_bool(v, kind & 8);
	return v;
    }
    case 4: {
	/* A list of one element type, as GConf requires. */
	GConfValue *v = gconf_value_new(GCONF_VALUE_LIST);
	unsigned elemKind = p < end ? *p : 0;
	static const GConfValueType elemTypes[] = {GCONF_VALUE_STRING,
		GCONF_VALUE_INT, GCONF_VALUE_FLOAT, GCONF_VALUE_BOOL};
	gconf_value_set_list_type(v, elemTypes[elemKind % 4]);
	GSList *elems = nullptr;
	unsigned n = (kind >> 3) % 5;
	for (unsigned i = 0; i < n; i++) {
	    const uint8_t *q = p;
	    GConfValue *e = makeValue(q, end, 0);
	    p = q;
	    if (e->type == elemTypes[elemKind % 4]) {
		elems = g_slist_prepend(elems, e);
	    } else {
		gconf_value_free(e);
	    }
	}
	gconf_value_set_list_nocopy(v, g_slist_reverse(elems));
	return v;
    }
    case 5: {
	GConfValue *v = gconf_value_new(GCONF_VALUE_PAIR);
	gconf_value_set_car_nocopy(v, makeValue(p, end, 0));
	gconf_value_set_cdr_nocopy(v, makeValue(p, end, 0));
	return v;
    }
    default: {
	GConfSchema *schema = gconf_schema_new();
	GConfValue *dflt = makeValue(p, end, depth - 1);
	gconf_schema_set_type(schema, dflt->type);
	gconf_schema_set_default_value_nocopy(schema, dflt);
	if (kind & 8) {
	    gconf_schema_set_short_desc(schema, text().c_str());
	    gconf_schema_set_owner(schema, text().c_str());
	}
	GConfValue *v = gconf_value_new(GCONF_VALUE_SCHEMA);
	gconf_value_set_schema_nocopy(v, schema);
	return v;
    }
    }
}

/* The shape that value2Tcl must give a value. */
void
checkShape(
    const GConfValue *value,
    Tcl_Obj *got)
{
    Tcl_Size n;
    switch (value->type) {
    case GCONF_VALUE_LIST:
	FUZZ_CHECK(got != nullptr && Tcl_ListObjLength(nullptr, got, &n)
		== TCL_OK && n == static_cast<int>(g_slist_length(
			gconf_value_get_list(value))),
		"list of %u came back as \"%s\"",
		g_slist_length(gconf_value_get_list(value)),
		got ? Tcl_GetString(got) : "(null)");
	break;
    case GCONF_VALUE_PAIR:
	FUZZ_CHECK(got != nullptr && Tcl_ListObjLength(nullptr, got, &n)
		== TCL_OK && n == 2, "pair came back as \"%s\"",
		got ? Tcl_GetString(got) : "(null)");
	break;
    case GCONF_VALUE_SCHEMA:
	FUZZ_CHECK(got != nullptr && Tcl_ListObjLength(nullptr, got, &n)
		== TCL_OK && n == 6, "schema came back as \"%s\"",
		got ? Tcl_GetString(got) : "(null)");
	break;
    default:
	FUZZ_CHECK(got != nullptr, "value of type %d gave nothing",
		value->type);
	break;
    }
}

} // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***argv)
{
    interp = vokilfuzz::baseInterp((*argv)[0]);
    return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size == 0) {
	return 0;
    }
    unsigned pick = data[0];
    if (pick == 0xff) {
	/* value2Tcl and entry2Tcl alone, over values of every shape. */
	const uint8_t *p = data + 1;
	GConfValue *value = makeValue(p, data + size, 2);
	vokilfuzz::Ref got(vokilgconf::value2Tcl(value));
	checkShape(value, got.get());
	GConfEntry *entry = gconf_entry_new_nocopy(g_strdup("/k"), value);
	vokilfuzz::Ref entryObj(vokilgconf::entry2Tcl(entry));
	Tcl_Size n;
	FUZZ_CHECK(Tcl_ListObjLength(nullptr, entryObj.get(), &n) == TCL_OK
		&& n == 3, "entry came back as \"%s\"",
		Tcl_GetString(entryObj.get()));
	gconf_entry_unref(entry);
	return 0;
    }
    std::vector<std::string> fields = vokilfuzz::split(data + 1, size - 1, '\0');
    fields.resize(2);
    bool schemaAllowed = pick & 1;
    bool raw = pick & 2;
    std::string valueText = raw ? fields[0] : vokilfuzz::tclText(fields[0]);

    std::string typeWord;
    bool haveType = true;
    switch ((pick >> 2) % 9) {
    case 0:
	haveType = false;
	typeWord = "string";
	break;
    case 8:
	typeWord = vokilfuzz::tclText(fields[1]);
	break;
    default:
	typeWord = typeWords[(pick >> 2) % 9 - 1];
	break;
    }

    vokilfuzz::Ref typeObj(haveType ? vokilfuzz::newObj(typeWord) : nullptr);
    vokilfuzz::Ref valueObj(vokilfuzz::newObj(valueText));
    GConfValue *value = nullptr;
    GConfValueType type = GCONF_VALUE_INVALID;
    Tcl_ResetResult(interp);
    int code = vokilgconf::tcl2value(interp, typeObj.get(), valueObj.get(),
	    schemaAllowed, &value, &type);

    bool wordKnown = false;
    for (const char *w : typeWords) {
	wordKnown = wordKnown || typeWord == w;
    }
    if (!wordKnown || (typeWord == "schema" && !schemaAllowed)) {
	FUZZ_CHECK(code == TCL_ERROR && value == nullptr,
		"type word \"%s\" accepted", typeWord.c_str());
	return 0;
    }
    if (code != TCL_OK) {
	FUZZ_CHECK(value == nullptr, "a refused value was left behind");
	FUZZ_CHECK(*Tcl_GetStringResult(interp) != '\0',
		"refused without a message");
	return 0;
    }
    FUZZ_CHECK(value != nullptr && value->type == type,
	    "accepted without a value of the type it reports");
    vokilfuzz::Ref back(vokilgconf::value2Tcl(value));
    checkSame(typeWord, valueObj.get(), back.get());
    gconf_value_free(value);
    return 0;
}
