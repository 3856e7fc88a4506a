/*
 * options.cpp --
 *
 *	Option tables of the Vokil package: the parser of option/value words
 *	(vokilParseOptions), the release of what it stored
 *	(vokilClearOptions), and the lookup of a single word in a table of
 *	structures whose first field is the name (vokilGetIndexFromObjStruct).
 *
 *	Commands parse into a per-call copy of a static template, which lives
 *	on the stack. Tcl_GetIndexFromObjStruct would cache the copy's address
 *	inside the word (a shared literal, often) and trust that cache at the
 *	next lookup, so the words are compared here instead and nothing is
 *	ever cached in a Tcl_Obj.
 *
 *	Messages and errorCode values follow Tcl_GetIndexFromObj, with the
 *	choices in alphabetical order (ignoring case):
 *
 *	    bad option "-x": must be -a, -b, or -c
 *	    ambiguous option "-x": must be ...		(prefix lookups only)
 *	    errorCode: TCL LOOKUP INDEX option -x
 *
 *	An option word without its value gives
 *
 *	    value for "-mode" missing
 *	    errorCode: TCL ARGUMENT MISSING -mode
 *
 *	Ownership of stored values. When the parser stores a text copy or an
 *	object reference into a row, it also records that pointer in the row's
 *	owned field. vokilClearOptions frees a value only while the row
 *	still holds exactly what the parser put there, so a row that the
 *	caller marked VOKIL_OPTION_GIVEN itself (with a null value, or with a value
 *	of its own) is reset but never freed, and clearing twice is harmless.
 */

#include <cassert>
#include <algorithm>
#include <cstring>
#include <vector>

#include <glib.h>

#include "vokil.h"

static_assert(VOKIL_STRING == 0 && VOKIL_BOOLEAN == 3 && VOKIL_OBJECT == 4,
	"the value type codes are part of the binary interface");
static_assert(VOKIL_OPTION_GIVEN == 2 && OPTION_GIVEN == VOKIL_OPTION_GIVEN,
	"VOKIL_OPTION_GIVEN is part of the binary interface");

namespace {

/*
 * The name of row i of a table of structures stride bytes apart, whose
 * first field is a const char *.
 */
inline const char *
rowName(
    const void *table,		/* first row */
    int stride,			/* bytes from one row to the next */
    int i)			/* row number */
{
    const char *namePtr;

    /* memcpy: the rows need not be aligned for a pointer read. */
    std::memcpy(&namePtr, static_cast<const char *>(table)
	    + static_cast<std::size_t>(i) * stride, sizeof(namePtr));
    return namePtr;
}

/*
 *----------------------------------------------------------------------
 *
 * setLookupError --
 *
 *	Leaves the message for a word that no row matched (or that
 *	abbreviates several rows) in the interpreter, worded as
 *	Tcl_GetIndexFromObj words it, and sets errorCode to TCL LOOKUP INDEX
 *	msg word. The choices are listed in alphabetical order, ignoring
 *	case, so that a command's message reads the same whatever order its
 *	template keeps for serving the options; rows with an empty name are
 *	left out, as Tcl does.
 *
 *----------------------------------------------------------------------
 */

void
setLookupError(
    Tcl_Interp *interp,		/* where the message goes */
    const char *key,		/* the word looked up */
    const void *table,		/* first row */
    int stride,			/* bytes from one row to the next */
    const char *msg,		/* kind of word, such as "option" */
    bool ambiguous)		/* several rows start with the word */
{
    std::vector<const char *> names;
    const char *name;

    for (int i = 0; (name = rowName(table, stride, i)) != nullptr; i++) {
	if (*name != '\0') {
	    names.push_back(name);
	}
    }
    std::stable_sort(names.begin(), names.end(),
	    [](const char *a, const char *b) {
		return g_ascii_strcasecmp(a, b) < 0;
	    });

    Tcl_Obj *resultPtr = Tcl_NewObj();
    Tcl_AppendStringsToObj(resultPtr, ambiguous ? "ambiguous " : "bad ",
	    msg, " \"", key, (char *) nullptr);
    if (names.empty()) {
	Tcl_AppendStringsToObj(resultPtr, "\": no valid options",
		(char *) nullptr);
    } else {
	Tcl_AppendStringsToObj(resultPtr, "\": must be ", names[0],
		(char *) nullptr);
	for (std::size_t i = 1; i < names.size(); i++) {
	    /* The last choice: "-a or -b", or "-a, -b, or -c". */
	    bool last = i + 1 == names.size();
	    Tcl_AppendStringsToObj(resultPtr,
		    last ? (names.size() > 2 ? ", or " : " or ") : ", ",
		    names[i], (char *) nullptr);
	}
    }
    Tcl_SetObjResult(interp, resultPtr);
    Tcl_SetErrorCode(interp, "TCL", "LOOKUP", "INDEX", msg, key,
	    (char *) nullptr);
}

/*
 *----------------------------------------------------------------------
 *
 * findRow --
 *
 *	Looks a word up among the names of a table, as Tcl_GetIndexFromObj
 *	does but without caching anything in the word: an exact match wins;
 *	unless TCL_EXACT is in flags, a prefix of exactly one name matches
 *	that row too.
 *
 * Results:
 *	TCL_OK with *indexPtr set, or TCL_ERROR with the message in interp
 *	(when interp is not null).
 *
 *----------------------------------------------------------------------
 */

int
findRow(
    Tcl_Interp *interp,		/* for the message; may be null */
    Tcl_Obj *objPtr,		/* the word looked up */
    const void *table,		/* first row */
    int stride,			/* bytes from one row to the next */
    const char *msg,		/* kind of word, such as "option" */
    int flags,			/* TCL_EXACT or 0 */
    int *indexPtr)		/* the row found */
{
    const char *key = Tcl_GetString(objPtr);
    const char *name;
    int index = -1, numAbbrev = 0;

    for (int i = 0; (name = rowName(table, stride, i)) != nullptr; i++) {
	const char *p1 = key, *p2 = name;

	while (*p1 != '\0' && *p1 == *p2) {
	    p1++;
	    p2++;
	}
	if (*p1 == '\0') {
	    if (*p2 == '\0') {
		*indexPtr = i;
		return TCL_OK;
	    }
	    numAbbrev++;
	    index = i;
	}
    }
    if (!(flags & TCL_EXACT) && numAbbrev == 1) {
	*indexPtr = index;
	return TCL_OK;
    }
    if (interp != nullptr) {
	setLookupError(interp, key, table, stride, msg,
		!(flags & TCL_EXACT) && numAbbrev > 1);
    }
    return TCL_ERROR;
}

/*
 * Frees the value of a row if the parser stored it and the row still holds
 * it (see the ownership note at the top of this file).
 */
void
releaseRow(
    VokilOptionEntry *rowPtr)	/* row to release */
{
    void *owned = rowPtr->owned;

    rowPtr->owned = nullptr;
    if (owned == nullptr) {
	return;
    }
    switch (rowPtr->type) {
    case VOKIL_STRING:
	if (rowPtr->val.strPtr == owned) {
	    Tcl_Free(static_cast<char *>(owned));
	    rowPtr->val.strPtr = nullptr;
	}
	break;
    case VOKIL_OBJECT:
	if (rowPtr->val.objPtr == owned) {
	    Tcl_DecrRefCount(static_cast<Tcl_Obj *>(owned));
	    rowPtr->val.objPtr = nullptr;
	}
	break;
    default:
	break;
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * vokilParseOptions --
 *
 *	Parses option/value pairs into a copy of an option template.
 *	objv[0] is the word before the first option: it counts in objc but
 *	is not parsed. Option names must match a row exactly. A repeated
 *	option keeps its last value; the earlier one is released.
 *
 * Results:
 *	0 on success; 1 with the message in interp for an unknown option, an
 *	option without its value, a word that is not a boolean (Tcl's own
 *	message) or a row of an unknown type. The caller then releases the
 *	table with vokilClearOptions.
 *
 * Side effects:
 *	Each option found gets status VOKIL_OPTION_GIVEN and its value: a copy of
 *	the value's text made with Tcl_Alloc (VOKIL_STRING), the value's
 *	boolean (VOKIL_BOOLEAN), or the value word with a reference held
 *	(VOKIL_OBJECT).
 *
 *----------------------------------------------------------------------
 */

extern "C" int
vokilParseOptions(
    Tcl_Interp *interp,		/* for messages; may be null */
    int objc,			/* words in objv, the unparsed first one
				 * included */
    Tcl_Obj *const objv[],	/* the word before the options, then the
				 * option/value pairs */
    VokilOptionEntry *table)	/* copy of the template, filled in */
try {
    for (int i = 1; i < objc; i += 2) {
	int index;

	if (findRow(interp, objv[i], table, sizeof(VokilOptionEntry),
		"option", TCL_EXACT, &index) != TCL_OK) {
	    return 1;
	}
	VokilOptionEntry *rowPtr = table + index;

	if (i + 1 >= objc) {
	    if (interp != nullptr) {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"value for \"%s\" missing", rowPtr->name));
		Tcl_SetErrorCode(interp, "TCL", "ARGUMENT", "MISSING",
			rowPtr->name, (char *) nullptr);
	    }
	    return 1;
	}
	Tcl_Obj *valuePtr = objv[i + 1];

	switch (rowPtr->type) {
	case VOKIL_STRING: {
	    Tcl_Size length;
	    const char *text = Tcl_GetStringFromObj(valuePtr, &length);
	    char *copy = static_cast<char *>(Tcl_Alloc(length + 1));

	    std::memcpy(copy, text, length + 1);
	    releaseRow(rowPtr);
	    rowPtr->val.strPtr = copy;
	    rowPtr->owned = copy;
	    break;
	}
	case VOKIL_BOOLEAN: {
	    int flag;

	    if (Tcl_GetBooleanFromObj(interp, valuePtr, &flag) != TCL_OK) {
		return 1;
	    }
	    rowPtr->val.pad = 0;
	    rowPtr->val.intValue = flag;
	    break;
	}
	case VOKIL_OBJECT:
	    Tcl_IncrRefCount(valuePtr);
	    releaseRow(rowPtr);
	    rowPtr->val.objPtr = valuePtr;
	    rowPtr->owned = valuePtr;
	    break;
	default:
	    /* A broken template: say so rather than guess a type. */
	    assert(!"option row of unknown type");
	    if (interp != nullptr) {
		Tcl_SetObjResult(interp, Tcl_ObjPrintf(
			"option \"%s\" has unknown value type %d",
			rowPtr->name, rowPtr->type));
	    }
	    return 1;
	}
	rowPtr->status = VOKIL_OPTION_GIVEN;
    }
    return 0;
} catch (...) {
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * vokilClearOptions --
 *
 *	Releases what vokilParseOptions stored in a table and resets every
 *	row to status 0 and a null value. Rows that the caller marked
 *	VOKIL_OPTION_GIVEN itself are reset without freeing anything. Clearing an
 *	already cleared table does nothing.
 *
 *----------------------------------------------------------------------
 */

extern "C" void
vokilClearOptions(
    VokilOptionEntry *table)	/* table to release; may be null */
{
    if (table == nullptr) {
	return;
    }
    for (VokilOptionEntry *rowPtr = table; rowPtr->name != nullptr;
	    rowPtr++) {
	releaseRow(rowPtr);
	rowPtr->status = 0;
	rowPtr->val.pad = 0;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * vokilGetIndexFromObjStruct --
 *
 *	Finds the row of a table of structures, stride bytes apart, whose
 *	first field (the name) equals the word; a null name ends the table.
 *	With TCL_EXACT (1) in flags only whole words match; otherwise a
 *	unique prefix does too. Unlike Tcl_GetIndexFromObjStruct nothing is
 *	cached in the word, so the table may be a per-call copy.
 *
 * Results:
 *	0 with *indexPtr set; non-zero with Tcl's lookup message for the kind
 *	word msg in the interpreter result and errorCode set.
 *
 *----------------------------------------------------------------------
 */

extern "C" int
vokilGetIndexFromObjStruct(
    Tcl_Interp *interp,		/* for the message; may be null */
    Tcl_Obj *objPtr,		/* the word looked up */
    const void *table,		/* first row */
    int stride,			/* bytes from one row to the next */
    const char *msg,		/* kind of word, such as "option" */
    int flags,			/* TCL_EXACT or 0 */
    int *indexPtr)		/* the row found */
try {
    if (table == nullptr || stride < static_cast<int>(sizeof(char *))) {
	/* Rows smaller than their name field cannot be walked. */
	if (interp != nullptr) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "invalid row size %d of a lookup table", stride));
	}
	return 1;
    }
    return findRow(interp, objPtr, table, stride, msg ? msg : "option",
	    flags, indexPtr) == TCL_OK ? 0 : 1;
} catch (...) {
    return 1;
}
