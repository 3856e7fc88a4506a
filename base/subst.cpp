/*
 * subst.cpp --
 *
 *	Percent substitution of a script template and its evaluation, for
 *	scripts that the extensions run on behalf of the user: once per
 *	entry of a directory listing, or when a watched GConf key changes.
 *
 *	The values come from outside (file names, keys, settings), so each
 *	one is quoted the way Tk's bind quotes its %-values: as a single list
 *	element in backslash form. A value never becomes code, whatever it
 *	holds, and the substituted text is never scanned for % again. The
 *	quoting fits a %x written as a bare word or inside [list ...]; inside
 *	a double-quoted word an empty value shows as {} and a value starting
 *	with # as {#...}, as in Tk.
 *
 *	Substitutions, in one pass over the template:
 *
 *	    %x	for a key x of the table: the row's value as one word. A text
 *		or object value that is null gives {}; a VOKIL_BOOLEAN value
 *		gives 1 when non-zero and 0 otherwise.
 *	    %%	a single %.
 *	    other %x, and a % that ends the template, stay as written.
 */

#include <cassert>
#include <cstring>

#include "vokil.h"
#include "vokilguards.h"

namespace {

/* The row of key, or null. Key 0 ends the table. */
const VokilSubstEntry *
findKey(
    const VokilSubstEntry *table, /* substitution rows; may be null */
    char key)			/* the character after the % */
{
    if (table == nullptr) {
	return nullptr;
    }
    for (const VokilSubstEntry *rowPtr = table; rowPtr->key != 0;
	    rowPtr++) {
	if (rowPtr->key == key) {
	    return rowPtr;
	}
    }
    return nullptr;
}

/*
 * Appends text as exactly one list element in backslash form: grow by the
 * worst case that Tcl_ScanCountedElement reports, convert in place, then
 * trim to the real length. Braces are kept out so that the word also reads
 * right inside a double-quoted word; Tcl still braces an empty word ({})
 * and a leading # ({#...}) so that neither can vanish or start a comment.
 */
void
appendQuoted(
    Tcl_DString *dsPtr,		/* where the word goes */
    const char *text,		/* the value's text */
    Tcl_Size length)		/* its length in bytes */
{
    int flags;
    Tcl_Size need = Tcl_ScanCountedElement(text, length, &flags);
    Tcl_Size oldLength = Tcl_DStringLength(dsPtr);

    Tcl_DStringSetLength(dsPtr, oldLength + need);
    Tcl_Size used = Tcl_ConvertCountedElement(text, length,
	    Tcl_DStringValue(dsPtr) + oldLength, flags | TCL_DONT_USE_BRACES);
    Tcl_DStringSetLength(dsPtr, oldLength + used);
}

/* Appends the value of a row as one word. */
void
appendValue(
    Tcl_DString *dsPtr,		/* where the word goes */
    const VokilSubstEntry *rowPtr) /* the row whose value is substituted */
{
    switch (rowPtr->type) {
    case VOKIL_STRING: {
	const char *text = rowPtr->val.strPtr ? rowPtr->val.strPtr : "";

	appendQuoted(dsPtr, text, static_cast<Tcl_Size>(std::strlen(text)));
	break;
    }
    case VOKIL_BOOLEAN:
	Tcl_DStringAppend(dsPtr, rowPtr->val.intValue ? "1" : "0", 1);
	break;
    case VOKIL_OBJECT:
	if (rowPtr->val.objPtr == nullptr) {
	    appendQuoted(dsPtr, "", 0);
	} else {
	    Tcl_Size length;
	    const char *text = Tcl_GetStringFromObj(rowPtr->val.objPtr,
		    &length);

	    appendQuoted(dsPtr, text, length);
	}
	break;
    default:
	/* A broken table; an empty word keeps the script's shape. */
	assert(!"substitution row of unknown type");
	appendQuoted(dsPtr, "", 0);
	break;
    }
}

/*
 * Tcl_InterpState saved on construction and restored when the guard goes,
 * so that a callback from the event loop leaves the interpreter as the
 * interrupted code had it.
 */
class SavedState {
public:
    explicit SavedState(Tcl_Interp *interp)
	: interp_(interp), state_(Tcl_SaveInterpState(interp, TCL_OK)) {}
    SavedState(const SavedState &) = delete;
    SavedState &operator=(const SavedState &) = delete;
    ~SavedState() { Tcl_RestoreInterpState(interp_, state_); }

private:
    Tcl_Interp *interp_;
    Tcl_InterpState state_;
};

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * vokilPercentSubst --
 *
 *	Appends the template with its %-sequences replaced (see the top of
 *	this file) to a Tcl_DString that the caller has initialised.
 *
 *----------------------------------------------------------------------
 */

extern "C" void
vokilPercentSubst(
    VokilSubstEntry *table,	/* substitution rows; may be null */
    const char *script,		/* the template */
    Tcl_DString *dsPtr)		/* receives the substituted script */
try {
    if (script == nullptr) {
	return;
    }
    const char *p = script;

    for (;;) {
	const char *percent = std::strchr(p, '%');

	if (percent == nullptr) {
	    Tcl_DStringAppend(dsPtr, p, -1);
	    return;
	}
	Tcl_DStringAppend(dsPtr, p, static_cast<int>(percent - p));
	char key = percent[1];
	const VokilSubstEntry *rowPtr;

	if (key == '%') {
	    Tcl_DStringAppend(dsPtr, "%", 1);
	    p = percent + 2;
	} else if (key != '\0' && (rowPtr = findKey(table, key)) != nullptr) {
	    appendValue(dsPtr, rowPtr);
	    p = percent + 2;
	} else {
	    /*
	     * Not ours: keep the % and go on right after it, so that the
	     * next character (perhaps a % itself) is read afresh.
	     */
	    Tcl_DStringAppend(dsPtr, "%", 1);
	    p = percent + 1;
	}
    }
} catch (...) {
}

/*
 *----------------------------------------------------------------------
 *
 * vokilPercentSubstAndEval --
 *
 *	Substitutes the template (vokilPercentSubst) and evaluates the
 *	result.
 *
 *	background 0: the script runs in the current scope, as part of the
 *	command that called us; the interpreter keeps the result or error
 *	that it left.
 *
 *	background 1: the script is a callback from the event loop. Nothing
 *	happens in an interpreter that is being deleted. Otherwise the
 *	interpreter is preserved, its state (result, errorInfo, errorCode,
 *	return options) saved, and the script run at global level. A
 *	completion other than TCL_OK, TCL_BREAK or TCL_CONTINUE is reported
 *	through Tcl_BackgroundException, as Tk does for bindings; then the
 *	state is restored.
 *
 * Results:
 *	The completion code of the script (TCL_OK for a deleted
 *	interpreter).
 *
 * Side effects:
 *	Whatever the script does. Object values remain the caller's.
 *
 *----------------------------------------------------------------------
 */

extern "C" int
vokilPercentSubstAndEval(
    Tcl_Interp *interp,		/* interpreter to run the script in */
    VokilSubstEntry *table,	/* substitution rows; may be null */
    const char *script,		/* the template */
    int background)		/* 1 for a callback from the event loop */
try {
    vokil::DString ds;

    vokilPercentSubst(table, script, ds.get());
    if (!background) {
	return Tcl_EvalEx(interp, ds.value(), ds.length(), 0);
    }

    if (Tcl_InterpDeleted(interp)) {
	return TCL_OK;
    }
    vokil::Preserved keep(interp);
    SavedState saved(interp);
    int code = Tcl_EvalEx(interp, ds.value(), ds.length(), TCL_EVAL_GLOBAL);

    if (code != TCL_OK && code != TCL_BREAK && code != TCL_CONTINUE) {
	/* Reported while the error is still the interpreter's state. */
	Tcl_AddErrorInfo(interp, "\n    (script bound to a vokil callback)");
	Tcl_BackgroundException(interp, code);
    }
    return code;
} catch (...) {
    return vokil::commandFailed(interp);
}
