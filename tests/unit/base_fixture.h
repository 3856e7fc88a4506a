/*
 * base_fixture.h --
 *
 *	Shared fixture of the base package's unit tests: a fresh interpreter
 *	with the package loaded through Vokil_Init, deleted after each test.
 */

#ifndef VOKIL_BASE_FIXTURE_H
#define VOKIL_BASE_FIXTURE_H

#include <atomic>
#include <string>

#include <gtest/gtest.h>
#include <glib.h>
#include <tcl.h>

#include "vokil.h"

namespace vokiltest {

/* GLib warnings and criticals seen so far (counted by base_env.cpp). */
extern std::atomic<int> glibWarnings;

class BaseTest : public ::testing::Test {
protected:
    void SetUp() override {
	interp = Tcl_CreateInterp();
	ASSERT_EQ(Vokil_Init(interp), TCL_OK) << Tcl_GetStringResult(interp);
    }
    void TearDown() override {
	if (interp != nullptr) {
	    Tcl_DeleteInterp(interp);
	}
    }

    /* Evaluates a script; its result text, or a failure. */
    std::string eval(const char *script) {
	if (Tcl_EvalEx(interp, script, -1, TCL_EVAL_GLOBAL) != TCL_OK) {
	    ADD_FAILURE() << script << ": " << Tcl_GetStringResult(interp);
	}
	return Tcl_GetStringResult(interp);
    }
    std::string result() { return Tcl_GetStringResult(interp); }
    /* The -errorcode that the interpreter holds now. */
    std::string errorCode() {
	Tcl_Obj *opts = Tcl_GetReturnOptions(interp, TCL_ERROR);
	Tcl_Obj *key = Tcl_NewStringObj("-errorcode", -1);
	Tcl_Obj *value = nullptr;
	std::string code;

	Tcl_IncrRefCount(opts);
	Tcl_IncrRefCount(key);
	if (Tcl_DictObjGet(nullptr, opts, key, &value) == TCL_OK && value) {
	    code = Tcl_GetString(value);
	}
	Tcl_DecrRefCount(key);
	Tcl_DecrRefCount(opts);
	return code;
    }

    /*
     * Runs Tcl's event loop, blocking, until done is set or ms
     * milliseconds have passed (a Tcl timer ends the wait). Returns done.
     */
    bool runUntil(const std::atomic<bool> &done, int ms) {
	bool expired = false;
	Tcl_TimerToken token = Tcl_CreateTimerHandler(ms,
		[](ClientData data) { *static_cast<bool *>(data) = true; },
		&expired);
	while (!done && !expired) {
	    Tcl_DoOneEvent(0);
	}
	Tcl_DeleteTimerHandler(token);
	return done;
    }

    Tcl_Interp *interp = nullptr;
};

} // namespace vokiltest

#endif
