/*
 * vokilguards.h --
 *
 *	Small RAII guards shared by the packages, so that every path out of a
 *	command releases what it took: the GLib guards of glibguards.h, and
 *	Tcl object references, Tcl_DStrings, option and substitution table
 *	copies, Tcl_Preserve, the dispatch lock, and the error report and
 *	exception firewall of command procedures.
 *
 *	Header only: each package compiles it against its own stub table.
 */

#ifndef VOKIL_GUARDS_H
#define VOKIL_GUARDS_H

#include <cassert>
#include <cstddef>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>

#include <tcl.h>

#include "glibguards.h"

#include "vokil.h"

namespace vokil {

/* Holds a reference to a Tcl object for the guard's lifetime. */
class ObjRef {
public:
    ObjRef() = default;
    explicit ObjRef(Tcl_Obj *objPtr) : obj_(objPtr) {
	if (obj_) Tcl_IncrRefCount(obj_);
    }
    ObjRef(const ObjRef &) = delete;
    ObjRef &operator=(const ObjRef &) = delete;
    ~ObjRef() { reset(); }

    void reset(Tcl_Obj *objPtr = nullptr) {
	if (objPtr) Tcl_IncrRefCount(objPtr);
	if (obj_) Tcl_DecrRefCount(obj_);
	obj_ = objPtr;
    }
    Tcl_Obj *get() const { return obj_; }
    explicit operator bool() const { return obj_ != nullptr; }

private:
    Tcl_Obj *obj_ = nullptr;
};

/* A new string object of a text; a null text gives an empty object. */
inline Tcl_Obj *newTextObj(const char *text) {
    return Tcl_NewStringObj(text != nullptr ? text : "", -1);
}
inline Tcl_Obj *newTextObj(const std::string &text) {
    return Tcl_NewStringObj(text.data(), static_cast<Tcl_Size>(text.size()));
}

/* A Tcl_DString, initialised here and freed at scope exit. */
class DString {
public:
    DString() { Tcl_DStringInit(&ds_); }
    DString(const DString &) = delete;
    DString &operator=(const DString &) = delete;
    ~DString() { Tcl_DStringFree(&ds_); }

    Tcl_DString *get() { return &ds_; }
    const char *value() { return Tcl_DStringValue(&ds_); }
    int length() { return Tcl_DStringLength(&ds_); }

private:
    Tcl_DString ds_;
};

/*
 * The per-call copy of a static option template, released with
 * vokilClearOptions when the guard goes. The template is never written.
 *
 *	static const VokilOptionEntry openOpts[] = {
 *	    {"-random", VOKIL_BOOLEAN, nullptr, nullptr, 0, {nullptr}},
 *	    {"-mode", VOKIL_OBJECT, nullptr, nullptr, 0, {nullptr}},
 *	    {nullptr, 0, nullptr, nullptr, 0, {nullptr}}};
 *	OptionTable opts(openOpts);
 *	if (opts.parse(interp, objc - 2, objv + 2) != TCL_OK) return TCL_ERROR;
 *	if (opts.given(1)) ... opts[1].val.objPtr ...
 */
template <std::size_t N>
class OptionTable {
public:
    explicit OptionTable(const VokilOptionEntry (&tmpl)[N]) {
	std::memcpy(rows_, tmpl, sizeof(rows_));
    }
    OptionTable(const OptionTable &) = delete;
    OptionTable &operator=(const OptionTable &) = delete;
    ~OptionTable() { vokilClearOptions(rows_); }

    /* TCL_OK, or TCL_ERROR with the parser's message. */
    int parse(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
	return vokilParseOptions(interp, objc, objv, rows_) == 0
		? TCL_OK : TCL_ERROR;
    }
    /*
     * The two forms of an information subcommand (word 2 names the thing
     * described), told apart by the word count. Exactly four words: the
     * fourth names one option, whose row is marked given with no
     * variable, so that its item becomes the result. Any other count:
     * option/variable-name pairs from the fourth word on. Every row of such
     * a table is a VOKIL_STRING row, its value the variable's name.
     * TCL_OK, or TCL_ERROR with the lookup's or the parser's message.
     */
    int parseInfoForm(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
	if (objc != 4) {
	    return parse(interp, objc - 2, objv + 2);
	}
	int index;
	if (vokilGetIndexFromObjStruct(interp, objv[3], rows_, stride(),
		"option", 1, &index) != 0) {
	    return TCL_ERROR;
	}
	assert(rows_[index].type == VOKIL_STRING);
	rows_[index].status = VOKIL_OPTION_GIVEN;
	rows_[index].val.strPtr = nullptr;
	return TCL_OK;
    }

    /*
     * Hands the item of row i (a new object, taken over) to the variable
     * the row names, in the caller's scope, or makes it the result when
     * the row names none. A variable that cannot be set is not reported.
     */
    void deliver(Tcl_Interp *interp, std::size_t i, Tcl_Obj *item) {
	ObjRef hold(item);
	if (rows_[i].val.strPtr != nullptr) {
	    Tcl_SetVar2Ex(interp, rows_[i].val.strPtr, nullptr, item, 0);
	} else {
	    Tcl_SetObjResult(interp, item);
	}
    }

    bool given(std::size_t i) const {
	return rows_[i].status == VOKIL_OPTION_GIVEN;
    }
    VokilOptionEntry &operator[](std::size_t i) { return rows_[i]; }
    VokilOptionEntry *get() { return rows_; }
    static constexpr int stride() { return sizeof(VokilOptionEntry); }

private:
    VokilOptionEntry rows_[N];
};

/* The per-call copy of a static substitution template. */
template <std::size_t N>
class SubstTable {
public:
    explicit SubstTable(const VokilSubstEntry (&tmpl)[N]) {
	std::memcpy(rows_, tmpl, sizeof(rows_));
    }
    VokilSubstEntry &operator[](std::size_t i) { return rows_[i]; }
    VokilSubstEntry *get() { return rows_; }

private:
    VokilSubstEntry rows_[N];
};

inline void releaseTarget(VokilTarget *p) { vokilTargetRelease(p); }

/*
 * A reference to an interpreter's delivery target (vokilTargetGet, which
 * hands out a new one), given back when the guard goes; any thread.
 */
using TargetRef = Owned<VokilTarget, releaseTarget>;

/*
 * Tcl_Preserve of a record (an interpreter, most often) for the guard's
 * lifetime: Tcl_Release on every way out.
 */
class Preserved {
public:
    explicit Preserved(ClientData data) : data_(data) { Tcl_Preserve(data_); }
    Preserved(const Preserved &) = delete;
    Preserved &operator=(const Preserved &) = delete;
    ~Preserved() { Tcl_Release(data_); }

private:
    ClientData data_;
};

/*
 * Holds the dispatch lock (vokilDispatchLock) for the guard's lifetime:
 * every call into GConf is made with it held.
 */
class DispatchLock {
public:
    DispatchLock() { vokilDispatchLock(); }
    DispatchLock(const DispatchLock &) = delete;
    DispatchLock &operator=(const DispatchLock &) = delete;
    ~DispatchLock() { vokilDispatchUnlock(); }
};

/*
 * The error report of the packages: the message alone as the result, and
 * errorCode the words given followed by the message and, when there is
 * one, the underlying library's own text. Each package names its errors
 * through its own wrapper of it ({VOKIL VFS ...}, {VOKIL GCONF ...}).
 *
 * Results:
 *	TCL_ERROR.
 */
inline int reportError(Tcl_Interp *interp,
	std::initializer_list<const char *> words, const char *message,
	Tcl_Size length = -1, const char *detail = nullptr,
	Tcl_Size detailLength = -1) noexcept {
    Tcl_Obj *code = Tcl_NewListObj(0, nullptr);
    for (const char *word : words) {
	Tcl_ListObjAppendElement(nullptr, code, Tcl_NewStringObj(word, -1));
    }
    Tcl_ListObjAppendElement(nullptr, code, Tcl_NewStringObj(message, length));
    if (detail != nullptr) {
	Tcl_ListObjAppendElement(nullptr, code,
		Tcl_NewStringObj(detail, detailLength));
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(message, length));
    Tcl_SetObjErrorCode(interp, code);
    return TCL_ERROR;
}

/*
 * The exception firewall: called from the catch (...) of a command
 * procedure's function-try-block (vokil::dispatch has one), it turns the
 * exception into an error result, errorCode {VOKIL INTERNAL message}. No
 * C++ exception unwinds through Tcl or GLib frames.
 *
 *	extern "C" int fooCmd(ClientData, Tcl_Interp *interp, int objc,
 *		Tcl_Obj *const objv[]) noexcept
 *	try { ... } catch (...) { return vokil::commandFailed(interp); }
 */
inline int commandFailed(Tcl_Interp *interp) noexcept {
    const char *what = "unexpected C++ exception";
    try {
	throw;
    } catch (const std::exception &e) {
	what = e.what();
    } catch (...) {
    }
    return reportError(interp, {"VOKIL", "INTERNAL"}, what);
}

} // namespace vokil

#endif /* VOKIL_GUARDS_H */
