/*
 * vokilinteger.h --
 *
 *	Reading an integer word against the range its use allows. Tcl's own
 *	readers wrap: Tcl_GetIntFromObj takes 4294967295 as -1, and Tcl 8.6's
 *	Tcl_GetWideIntFromObj takes 2^63 as -2^63; a count, a mode or a value
 *	read that way would be another one than the script wrote. Here every
 *	integer is compared as the number it is written as, of any size.
 *
 *	Header only, like vokilguards.h: each package compiles it against
 *	its own stub table.
 */

#ifndef VOKIL_INTEGER_H
#define VOKIL_INTEGER_H

#include <cstring>
#include <string>

#include <tcl.h>

namespace vokil {

/* Where an integer word lies against a range. */
enum class IntegerFit {
    Inside,			/* the value is stored */
    Below,			/* an integer below the range */
    Above,			/* an integer above it */
    NotInteger			/* no integer: Tcl's message is left */
};

/*
 * readInteger --
 *	Reads objPtr as an integer from min to max, both included. Inside:
 *	*valuePtr is set. Below and Above leave the interpreter alone for the
 *	caller's own message; NotInteger leaves Tcl's own ("expected integer
 *	but got ...", with Tcl's errorCode) in interp, when one is given.
 */
inline IntegerFit
readInteger(
    Tcl_Interp *interp,
    Tcl_Obj *objPtr,
    Tcl_WideInt min,
    Tcl_WideInt max,
    Tcl_WideInt *valuePtr)
{
    Tcl_WideInt wide;
    double approx;
    if (Tcl_GetWideIntFromObj(nullptr, objPtr, &wide) == TCL_OK) {
	/*
	 * The sign of the value's double tells a wrapped 64-bit reading
	 * (Tcl 8.6 takes integers below 2^64 and folds them) from the
	 * number written.
	 */
	if (Tcl_GetDoubleFromObj(nullptr, objPtr, &approx) == TCL_OK
		&& (wide < 0) != (approx < 0) && approx != 0) {
	    return approx < 0 ? IntegerFit::Below : IntegerFit::Above;
	}
	if (wide < min) {
	    return IntegerFit::Below;
	}
	if (wide > max) {
	    return IntegerFit::Above;
	}
	*valuePtr = wide;
	return IntegerFit::Inside;
    }
    /* An integer beyond 64 bits is read by Tcl as a big number. */
    if (objPtr->typePtr != nullptr
	    && std::strcmp(objPtr->typePtr->name, "bignum") == 0
	    && Tcl_GetDoubleFromObj(nullptr, objPtr, &approx) == TCL_OK) {
	return approx < 0 ? IntegerFit::Below : IntegerFit::Above;
    }
    if (interp != nullptr) {
	int ignored;
	if (Tcl_GetIntFromObj(interp, objPtr, &ignored) == TCL_OK
		|| (objPtr->typePtr != nullptr
		    && std::strcmp(objPtr->typePtr->name, "double") == 0
		    && Tcl_GetDoubleFromObj(nullptr, objPtr, &approx)
			!= TCL_OK)) {
	    /*
	     * Tcl 8.6 calls a NaN (the one double that Tcl refuses to read
	     * as one) too large an integer; it is none.
	     */
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "expected integer but got \"%s\"", Tcl_GetString(objPtr)));
	    Tcl_SetErrorCode(interp, "TCL", "VALUE", "NUMBER",
		    static_cast<char *>(nullptr));
	}
    }
    return IntegerFit::NotInteger;
}

/*
 * integerRangeError --
 *	The message of an integer outside its range, for callers without one
 *	of their own: 'integer "text" out of range: must be from min to max',
 *	errorCode {VOKIL package OUT_OF_RANGE message}. Returns TCL_ERROR.
 */
inline int
integerRangeError(
    Tcl_Interp *interp,
    const char *package,	/* VFS, GCONF */
    Tcl_Obj *objPtr,
    Tcl_WideInt min,
    Tcl_WideInt max)
{
    Tcl_Obj *msgPtr = Tcl_ObjPrintf(
	    "integer \"%s\" out of range: must be from %s to %s",
	    Tcl_GetString(objPtr), std::to_string(min).c_str(),
	    std::to_string(max).c_str());
    Tcl_SetObjResult(interp, msgPtr);
    Tcl_SetErrorCode(interp, "VOKIL", package, "OUT_OF_RANGE",
	    Tcl_GetString(msgPtr), static_cast<char *>(nullptr));
    return TCL_ERROR;
}

} // namespace vokil

#endif /* VOKIL_INTEGER_H */
