/*
 * vokiltclsh.c --
 *
 *	A plain tclsh, built with the same sanitizers as the libraries when
 *	VOKIL_SANITIZE is on. The sanitizer runtime then comes with the shell
 *	itself, so the tests need no LD_PRELOAD, and the programs the tests
 *	start (gconftool-2, dbus-daemon, child shells) run as they normally do;
 *	child shells started with [info nameofexecutable] are this one again.
 */

#include <tcl.h>

static int
AppInit(Tcl_Interp *interp)
{
    return Tcl_Init(interp);
}

int
main(int argc, char **argv)
{
    Tcl_Main(argc, argv, AppInit);
    return 0;
}
