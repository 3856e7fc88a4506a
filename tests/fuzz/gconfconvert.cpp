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
    int objc;
    Tcl_Obj **objv;
    if (Tcl_ListObjGetElements(nullptr, listPtr, &objc, &objv) != TCL_OK) {
	return false;
    }
    out.clear();
    for (int i = 0; i < objc; i++) {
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
	int inc, gotc;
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

} // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***argv)
{
    vokilfuzz::initTcl((*argv)[0]);
    interp = Tcl_CreateInterp();
    if (Vokil_Init(interp) != TCL_OK) {
	std::fprintf(stderr, "Vokil_Init: %s\n", Tcl_GetStringResult(interp));
	std::abort();
    }
    return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size == 0) {
	return 0;
    }
    unsigned pick = data[0];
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
