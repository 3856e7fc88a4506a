/*
 * vokiltclsh.c --
 *
 *	A plain tclsh, built with the same sanitizers as the libraries when
 *	VOKIL_SANITIZE is on. The sanitizer runtime then comes with the shell
 *	itself, so the tests need no LD_PRELOAD, and the programs the tests
 *	start (gconftool-2, dbus-daemon, child shells) run as they normally do;
 *	child shells started with [info nameofexecutable] are this one again.
 *	VOKIL_TCL_LIBRARY names the script library of the Tcl it is built
 *	against (that of a Tcl unpacked in the checkout is nowhere Tcl looks
 *	by itself): the shell hands it to Tcl (and to further interpreters
 *	and child shells) as TCL_LIBRARY, unless the caller set one.
 */

#include <stdlib.h>
#include <tcl.h>

static int
AppInit(Tcl_Interp *interp)
{
    return Tcl_Init(interp);
}

int
main(int argc, char **argv)
{
#ifdef VOKIL_TCL_LIBRARY
    if (getenv("TCL_LIBRARY") == NULL) {
	setenv("TCL_LIBRARY", VOKIL_TCL_LIBRARY, 1);
    }
#endif
    Tcl_Main(argc, argv, AppInit);
    return 0;
}
