/*
 * vokil.h --
 *
 *	Interface of the base package Vokil: option tables and their parser,
 *	the lookup of a single option, and percent substitution followed by
 *	evaluation of a script. The extensions VokilVFS and VokilGconf are
 *	built on it.
 *
 *	Every command keeps its tables as static templates that are never
 *	written, and works on a fresh copy at every call:
 *
 *	    VokilOptionEntry opts[sizeof(openOpts) / sizeof(openOpts[0])];
 *	    memcpy(opts, openOpts, sizeof(openOpts));
 *	    if (vokilParseOptions(interp, objc - 2, objv + 2, opts) != 0) {
 *		vokilClearOptions(opts);
 *		return TCL_ERROR;
 *	    }
 *	    ... read opts[i].status and opts[i].val ...
 *	    vokilClearOptions(opts);
 */

#ifndef VOKIL_H
#define VOKIL_H

#include <tcl.h>

/* Counts of bytes, characters and elements: int before Tcl 9. */
#ifndef TCL_SIZE_MAX
#include <limits.h>
#define TCL_SIZE_MAX INT_MAX
typedef int Tcl_Size;
#endif

#define VOKIL_VERSION "0.9.91"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The mark of a symbol a package exports (its init function, the base
 * package's interface); everything else stays hidden.
 */
#if defined(__GNUC__)
#define VOKIL_EXPORT __attribute__((visibility("default")))
#else
#define VOKIL_EXPORT
#endif

/* The base package's interface: exported from the base package only. */
#if defined(BUILD_vokil)
#define VOKIL_EXTERN VOKIL_EXPORT
#else
#define VOKIL_EXTERN
#endif

/* Value types of option rows and substitution rows. */
#define VOKIL_STRING 0	/* a text: the option's value word, a %x text */
#define VOKIL_BOOLEAN 3	/* an int: the word's boolean, a %x flag */
#define VOKIL_OBJECT 4	/* a Tcl_Obj: the value word itself */

/* Status of an option row: 0 in templates, VOKIL_OPTION_GIVEN once found. */
#define VOKIL_OPTION_GIVEN 2
/* The earlier name, kept for the code written against it. */
#define OPTION_GIVEN VOKIL_OPTION_GIVEN

/*
 * The value of a row, as its type says. Eight bytes on every platform the
 * package is built for, so that tables keep one layout.
 */
typedef union VokilValue {
    char *strPtr;		/* VOKIL_STRING */
    int intValue;		/* VOKIL_BOOLEAN */
    Tcl_Obj *objPtr;		/* VOKIL_OBJECT */
    Tcl_WideInt pad;		/* fixes the size at 8 bytes */
} VokilValue;

#ifdef __cplusplus
static_assert(sizeof(VokilValue) == 8, "VokilValue must stay 8 bytes");
#else
_Static_assert(sizeof(VokilValue) == 8, "VokilValue must stay 8 bytes");
#endif

/*
 * One row of an option table; a row with a null name ends the table.
 */
typedef struct VokilOptionEntry {
    const char *name;		/* option word, such as "-mode" */
    int type;			/* VOKIL_STRING, VOKIL_BOOLEAN, VOKIL_OBJECT */
    void *owned;		/* for the base library; null in tables (the
				 * parser notes here the value it must free) */
    void *reserved2;		/* for the base library; null in tables */
    int status;			/* 0, or VOKIL_OPTION_GIVEN once found */
    VokilValue val;		/* the value, once found */
} VokilOptionEntry;

/*
 * One row of a percent-substitution table; key 0 ends the table.
 */
typedef struct VokilSubstEntry {
    char key;			/* the character after the percent sign */
    int type;			/* VOKIL_STRING, VOKIL_BOOLEAN, VOKIL_OBJECT */
    VokilValue val;		/* the value substituted; text or object may
				 * be null */
} VokilSubstEntry;

/*
 * vokilParseOptions --
 *	objv[0] is not parsed (it is the word before the first option) but
 *	counts in objc; the rest are option/value pairs. Each option found
 *	gets status VOKIL_OPTION_GIVEN and its value: a copy of the word's text
 *	(VOKIL_STRING), the word's boolean (VOKIL_BOOLEAN) or the word's
 *	Tcl_Obj with a reference held (VOKIL_OBJECT). A repeated option
 *	keeps its last value. Option names match whole words only. Returns 0,
 *	or non-zero with the message in the interpreter result; the caller
 *	then releases the table. Messages and errorCode (the choices are
 *	listed alphabetically, ignoring case):
 *	    bad option "-x": must be -mode or -random	TCL LOOKUP INDEX option -x
 *	    value for "-mode" missing			TCL ARGUMENT MISSING -mode
 *	    expected boolean value but got "x"		(Tcl's own)
 */
VOKIL_EXTERN int vokilParseOptions(Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[], VokilOptionEntry *table);

/*
 * vokilClearOptions --
 *	Releases what vokilParseOptions stored and resets each row to status
 *	0 and a null value. A row marked VOKIL_OPTION_GIVEN by its caller is reset
 *	but not freed; clearing twice is harmless.
 */
VOKIL_EXTERN void vokilClearOptions(VokilOptionEntry *table);

/*
 * vokilGetIndexFromObjStruct --
 *	Finds the row whose name equals the word, stepping stride bytes from
 *	row to row; a row with a null name ends the table. With flags 1 only
 *	whole words match, otherwise a unique prefix does too. Nothing is
 *	cached in the word, so the table may be a per-call copy. Returns 0
 *	with *indexPtr set, or non-zero with Tcl_GetIndexFromObj's message
 *	for the kind word msg ("bad option ...", "ambiguous option ...") in
 *	the interpreter result and errorCode TCL LOOKUP INDEX msg word.
 */
VOKIL_EXTERN int vokilGetIndexFromObjStruct(Tcl_Interp *interp,
	Tcl_Obj *objPtr, const void *table, int stride, const char *msg,
	int flags, int *indexPtr);

/*
 * vokilPercentSubstAndEval --
 *	Replaces each %x in script whose x is a key of the table by that
 *	row's value, quoted so that it forms exactly one word holding exactly
 *	its text: a null text or object gives an empty word, an int gives 1
 *	when non-zero and 0 otherwise. %% gives %, any other %x stays as
 *	written, and substituted text is never scanned again. Values are
 *	quoted in backslash form, as Tk's bind does (an empty value is {},
 *	a leading # is braced): write %x as a bare word or inside [list ...].
 *
 *	With background 0 the script is evaluated in the current scope, the
 *	interpreter keeps the result it left, and the completion code is
 *	returned. With background 1 (a callback from the event loop) it is
 *	evaluated at global level with the interpreter's state saved and
 *	restored around it; nothing runs if the interpreter is being deleted
 *	(TCL_OK). Any completion but TCL_OK, TCL_BREAK and TCL_CONTINUE is
 *	reported through Tcl_BackgroundException (interp bgerror), and the
 *	completion code is returned as well.
 *	Object values stay the caller's.
 */
VOKIL_EXTERN int vokilPercentSubstAndEval(Tcl_Interp *interp,
	VokilSubstEntry *table, const char *script, int background);

/*
 * vokilPercentSubst --
 *	The substitution step of vokilPercentSubstAndEval alone: appends the
 *	substituted script to dsPtr, which the caller has initialised.
 */
VOKIL_EXTERN void vokilPercentSubst(VokilSubstEntry *table,
	const char *script, Tcl_DString *dsPtr);

/*
 * Threads. GLib's default main context is driven by whichever thread that
 * loaded the package waits in its event loop; its callbacks therefore
 * arrive in any such thread, while a script must run in the thread of its
 * interpreter.
 *
 * vokilTargetGet --
 *	The delivery target of an interpreter (made on first use, kept until
 *	the interpreter and every holder are done with it); called in the
 *	interpreter's thread. Returns a new reference.
 * vokilTargetRelease --
 *	Gives a reference back; any thread.
 * vokilDeliver --
 *	Any thread: proc(interp, clientData) runs in the target's thread,
 *	from its event loop (served with file and timer events), after all
 *	work delivered to that thread before, with the interpreter
 *	preserved around it. When the interpreter or its thread is gone,
 *	now or before the work runs, dropProc(clientData) (if not null) is
 *	called instead, in this thread or the target's, and proc never
 *	runs. Queues a Tcl event in the target's thread and wakes it.
 * vokilDispatchLock, vokilDispatchUnlock --
 *	The process-wide lock (recursive) that the package holds while it
 *	dispatches GLib's default main context. A library that is not
 *	thread-safe and whose callbacks arrive through that context (GConf's
 *	client) is called only with it held. Callbacks that run under it
 *	hand their scripts on with vokilDeliver instead of evaluating them.
 */
typedef struct VokilTarget VokilTarget;
typedef void (VokilDeliverProc)(Tcl_Interp *interp, void *clientData);
typedef void (VokilDropProc)(void *clientData);

VOKIL_EXTERN VokilTarget *vokilTargetGet(Tcl_Interp *interp);
VOKIL_EXTERN void vokilTargetRelease(VokilTarget *targetPtr);
VOKIL_EXTERN void vokilDeliver(VokilTarget *targetPtr, VokilDeliverProc *proc,
	VokilDropProc *dropProc, void *clientData);
VOKIL_EXTERN void vokilDispatchLock(void);
VOKIL_EXTERN void vokilDispatchUnlock(void);

/*
 * Vokil_Init --
 *	Entry point of the package: binds the Tcl stubs, makes the calling
 *	thread's Tcl event loop drive GLib's default main context (once per
 *	thread) and provides Vokil VOKIL_VERSION. Creates no command.
 */
VOKIL_EXTERN int Vokil_Init(Tcl_Interp *interp);

#ifdef __cplusplus
}
#endif

#endif /* VOKIL_H */
