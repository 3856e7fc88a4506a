/*
 * base_subst.cpp --
 *
 *	vokilPercentSubst and vokilPercentSubstAndEval: values from outside
 *	become exactly one word holding exactly their text, and never code.
 */

#include <string>

#include "base_fixture.h"
#include "vokilguards.h"

namespace {

using vokiltest::BaseTest;

/* Names a file system or a settings database may hand us. */
const char *const hostileNames[] = {
    "plain",
    "a [exec touch pwned] $x; b \"c\" {d",
    "with spaces  and\ttab",
    "back\\slash\\",
    "line\nbreak\r\n",
    "#leading hash",
    "{",
    "}",
    "{}",
    "\"",
    "a;b",
    "$::env(HOME)",
    "[set ::ran 1]",
    "\\\nnext",
    "",
    "Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac",
    "100%n %% %",
    " lead and trail ",
};

// Sets traps for values that run as code: exec is replaced by a procedure that sets ::ran, and x
// holds a text that would show up if $x were expanded. Some hostile names set ::ran directly.
class Subst : public BaseTest {
protected:
    void SetUp() override {
	BaseTest::SetUp();
	/* If a value ever ran as code, these would notice instead. */
	eval("proc exec args {set ::ran 1}; set x EXPANDED; set names {}");
    }
    // Only the existence of ::ran counts, and nothing unsets it, so one check after a script also
    // covers what ran before it in the same test.
    bool somethingRan() {
	return Tcl_GetVar(interp, "ran", TCL_GLOBAL_ONLY) != nullptr;
    }
    /* The substituted text of a template. */
    std::string subst(VokilSubstEntry *table, const char *script) {
	vokil::DString ds;
	vokilPercentSubst(table, script, ds.get());
	return std::string(ds.value(), ds.length());
    }
};

TEST_F(Subst, HostileTextBecomesOneWord) {
    for (const char *name : hostileNames) {
	VokilSubstEntry table[] = {
	    {'n', VOKIL_STRING, {nullptr}}, {0, 0, {nullptr}}};
	table[0].val.strPtr = const_cast<char *>(name);

	// Emptied on each round, so the length below belongs to this name alone.
	eval("set ::names {}");
	ASSERT_EQ(vokilPercentSubstAndEval(interp, table,
		"lappend ::names %n", 0), TCL_OK) << name << ": " << result();
	Tcl_Obj *names = Tcl_GetVar2Ex(interp, "names", nullptr,
		TCL_GLOBAL_ONLY);
	Tcl_Size n = -1;
	Tcl_Obj *first = nullptr;
	ASSERT_EQ(Tcl_ListObjLength(nullptr, names, &n), TCL_OK);
	// A name that broke apart would give more than one element, and an empty name that was not
	// quoted as {} would give none.
	ASSERT_EQ(n, 1) << "[" << name << "] gave " << Tcl_GetString(names);
	Tcl_ListObjIndex(nullptr, names, 0, &first);
	EXPECT_EQ(std::string(Tcl_GetString(first)), name);
	EXPECT_FALSE(somethingRan()) << name;
    }
}

TEST_F(Subst, HostileObjectsBecomeOneWordEach) {
    /* Object rows, two values in one script, inside [list ...]. */
    for (const char *name : hostileNames) {
	Tcl_Obj *objPtr = Tcl_NewStringObj(name, -1);
	VokilSubstEntry table[] = {
	    {'v', VOKIL_OBJECT, {nullptr}}, {'k', VOKIL_STRING, {nullptr}},
	    {0, 0, {nullptr}}};

	Tcl_IncrRefCount(objPtr);
	table[0].val.objPtr = objPtr;
	table[1].val.strPtr = const_cast<char *>(name);
	ASSERT_EQ(vokilPercentSubstAndEval(interp, table,
		"set r [list %k %v]", 0), TCL_OK) << name << ": " << result();
	// The expected text is built through Tcl's list functions, with the same value twice because
	// %k and %v carry the same name.
	Tcl_Obj *expect = Tcl_NewListObj(0, nullptr);
	Tcl_ListObjAppendElement(nullptr, expect, objPtr);
	Tcl_ListObjAppendElement(nullptr, expect, objPtr);
	EXPECT_EQ(result(), Tcl_GetString(expect)) << name;
	Tcl_DecrRefCount(expect);
	// Checked after the expected list has dropped its two references. The remaining one is the
	// test's own, so a higher count would mean that the substitution kept one.
	EXPECT_EQ(objPtr->refCount, 1) << "the value stays the caller's";
	Tcl_DecrRefCount(objPtr);
	EXPECT_FALSE(somethingRan()) << name;
    }
}

TEST_F(Subst, PercentSequences) {
    Tcl_Obj *objPtr = Tcl_NewStringObj("o b", -1);
    Tcl_IncrRefCount(objPtr);
    VokilSubstEntry table[] = {
	{'n', VOKIL_STRING, {nullptr}}, {'l', VOKIL_BOOLEAN, {nullptr}},
	{'f', VOKIL_BOOLEAN, {nullptr}}, {'o', VOKIL_OBJECT, {nullptr}},
	{'e', VOKIL_STRING, {nullptr}}, {'z', VOKIL_OBJECT, {nullptr}},
	{0, 0, {nullptr}}};
    table[0].val.strPtr = const_cast<char *>("%n");
    // Any nonzero value must come out as 1, so 2 shows that the number itself is not printed.
    table[1].val.intValue = 2;	/* the listing's "local" flag */
    table[2].val.intValue = 0;
    table[3].val.objPtr = objPtr;

    // Scanning goes on right after a sequence it does not know: in "%q%l" the "%q" stays and "%l"
    // still becomes 1. Inserted text is not scanned again, which the value "%n" of key n shows.
    // Null strings and null objects become {}, so they still count as a word.
    struct {
	const char *tmpl;
	const char *out;
    } cases[] = {
	{"", ""},
	{"no percent", "no percent"},
	{"%%", "%"},
	{"%%n", "%n"},			/* an escaped % is not a key */
	{"100%", "100%"},		/* a lone % at the end */
	{"%q %Q %1 %", "%q %Q %1 %"},	/* not keys of the table */
	{"%q%l", "%q1"},
	{"%n", "%n"},			/* the value %n is not rescanned */
	{"a%nb", "a%nb"},
	{"%l %f", "1 0"},
	{"%o", "o\\ b"},
	{"[%e] [%z]", "[{}] [{}]"},	/* null text, null object */
	{"%\xc3\xbc", "%\xc3\xbc"},	/* a non-ASCII character after % */
    };
    for (const auto &c : cases) {
	EXPECT_EQ(subst(table, c.tmpl), c.out) << c.tmpl;
    }
    // Without a table no key is known, so %n stays as it is, but %% still becomes a single %.
    EXPECT_EQ(subst(nullptr, "%n %%"), "%n %");
    Tcl_DecrRefCount(objPtr);
}

TEST_F(Subst, ForegroundRunsInTheCallersScope) {
    // Static so that the lambda below can use it without a capture; only a lambda without captures
    // converts to the plain function pointer Tcl expects.
    static VokilSubstEntry table[] = {
	{'n', VOKIL_STRING, {nullptr}}, {0, 0, {nullptr}}};
    table[0].val.strPtr = const_cast<char *>("x y");
    Tcl_CreateObjCommand(interp, "runfg",
	    [](ClientData, Tcl_Interp *ip, int, Tcl_Obj *const objv[]) {
		return vokilPercentSubstAndEval(ip, table,
			Tcl_GetString(objv[1]), 0);
	    }, nullptr, nullptr);

    // The script runs in p's frame, so it replaces the local v. The value is inserted as one word,
    // so set receives two arguments rather than three.
    EXPECT_EQ(eval("proc p {} {set v 1; runfg {set v %n}; return $v}; p"),
	    "x y");
    EXPECT_EQ(Tcl_GetVar(interp, "v", TCL_GLOBAL_ONLY), nullptr);

    /* Every completion code comes back; the result is the script's. */
    EXPECT_EQ(Tcl_Eval(interp, "runfg {error \"bad %n\"}"), TCL_ERROR);
    EXPECT_EQ(result(), "bad x y");
    // catch returns the completion code as a number: 3 for break and 4 for continue.
    EXPECT_EQ(eval("catch {runfg break}"), "3");
    EXPECT_EQ(eval("catch {runfg continue}"), "4");
}

class Background : public Subst {
protected:
    void SetUp() override {
	Subst::SetUp();
	// Each report appends two elements to ::bg, the message and then the error trace, so a single
	// error makes the list two long.
	eval("set ::bg {}; proc onBg {msg opts} {"
		"lappend ::bg $msg [expr {[dict exists $opts -errorinfo]"
		" ? [dict get $opts -errorinfo] : {}}]}; "
		"interp bgerror {} onBg");
    }
    /* Lets Tcl run the queued background-error handlers. */
    void drainIdle() {
	// Reports are only queued when a script fails, so tests call this before they read ::bg.
	// TCL_DONT_WAIT ends the loop once no idle work is left instead of blocking.
	while (Tcl_DoOneEvent(TCL_IDLE_EVENTS | TCL_DONT_WAIT)) {
	}
    }
};

TEST_F(Background, ErrorGoesToTheBackgroundHandler) {
    VokilSubstEntry table[] = {
	{'k', VOKIL_STRING, {nullptr}}, {0, 0, {nullptr}}};
    table[0].val.strPtr = const_cast<char *>("/apps/x [set ::ran 1]");

    // Leaves "keep" as the interpreter's result and, with the next line, a known error code. This
    // is the state a background script might interrupt and must hand back.
    eval("proc p {} {return keep}; p");
    Tcl_SetErrorCode(interp, "BEFORE", (char *) nullptr);
    // The failure is still returned to the caller even though the interpreter's result and error
    // code show no sign of it.
    EXPECT_EQ(vokilPercentSubstAndEval(interp, table,
	    "set ::seen %k; error \"failed on %k\"", 1), TCL_ERROR);
    EXPECT_EQ(result(), "keep") << "the interrupted result is restored";
    EXPECT_EQ(errorCode(), "BEFORE");

    drainIdle();
    Tcl_Obj *bg = Tcl_GetVar2Ex(interp, "bg", nullptr, TCL_GLOBAL_ONLY);
    Tcl_Obj *msg = nullptr, *info = nullptr;
    Tcl_ListObjIndex(nullptr, bg, 0, &msg);
    Tcl_ListObjIndex(nullptr, bg, 1, &info);
    ASSERT_NE(msg, nullptr) << "the handler did not run";
    EXPECT_STREQ(Tcl_GetString(msg), "failed on /apps/x [set ::ran 1]");
    EXPECT_NE(std::string(Tcl_GetString(info)).find(
	    "(script bound to a vokil callback)"), std::string::npos)
	    << Tcl_GetString(info);
    EXPECT_EQ(eval("set ::seen"), "/apps/x [set ::ran 1]");
    EXPECT_FALSE(somethingRan());
}

TEST_F(Background, RunsAtGlobalLevelAndQuietlyForBreak) {
    Tcl_CreateObjCommand(interp, "runbg",
	    [](ClientData, Tcl_Interp *ip, int, Tcl_Obj *const objv[]) {
		// Hands the code back as an ordinary number, so a break or an error in the script does not
		// affect the script that called runbg.
		Tcl_SetObjResult(ip, Tcl_NewIntObj(vokilPercentSubstAndEval(
			ip, nullptr, Tcl_GetString(objv[1]), 1)));
		return TCL_OK;
	    }, nullptr, nullptr);

    // The "0" is TCL_OK from runbg, which is also p's result. The script sets the global v
    // although it is called from a procedure with a local v of the same name.
    EXPECT_EQ(eval("proc p {} {set v local; runbg {set v global}}; p"), "0");
    EXPECT_EQ(eval("set ::v"), "global");
    EXPECT_EQ(eval("runbg break"), "3");
    EXPECT_EQ(eval("runbg continue"), "4");
    // The code 2 is TCL_RETURN, not TCL_ERROR, yet the "-code error" inside it must still reach
    // the background handler.
    EXPECT_EQ(eval("runbg {return -code error oops}"), "2");
    drainIdle();
    EXPECT_EQ(eval("lindex $::bg 0"), "oops");
    EXPECT_EQ(eval("llength $::bg"), "2") << "break and continue are quiet";
}

TEST_F(Background, DeletedInterpreterRunsNothing) {
    // Keeps the interpreter's memory valid after Tcl_DeleteInterp, so the call below meets an
    // interpreter that is marked as deleted but not yet freed.
    Tcl_Preserve(interp);
    Tcl_DeleteInterp(interp);	/* deletion waits for the release */
    EXPECT_EQ(vokilPercentSubstAndEval(interp, nullptr, "set ::ran 1", 1),
	    TCL_OK);
    Tcl_Release(interp);
    // The release above ends the interpreter's life, so the fixture must not keep a pointer to it.
    interp = nullptr;
}

} // namespace
