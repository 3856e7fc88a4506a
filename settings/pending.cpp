/* Subcommands still to be written refuse for now. */
#include "vokilsettings.h"
namespace vokilsettings {
// TCL_STATIC makes Tcl keep the pointer without copying or freeing it, which suits a string
// literal; the cast only meets Tcl_SetResult's non-const parameter.
#define PENDING(name) int name(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) \
    { Tcl_SetResult(interp, const_cast<char *>("not yet"), TCL_STATIC); return TCL_ERROR; }
PENDING(getCmd) PENDING(setCmd) PENDING(resetCmd) PENDING(writableCmd)
PENDING(describeCmd) PENDING(keysCmd) PENDING(childrenCmd) PENDING(schemasCmd)
PENDING(schemaDirCmd) PENDING(syncCmd) PENDING(batchCmd) PENDING(onChangedCmd)
PENDING(cancelCmd)
Tcl_Obj *toTcl(GVariant *) { return Tcl_NewObj(); }
// Refuses without writing through the GVariant pointer, so a caller must not read it after
// TCL_ERROR.
int fromTcl(Tcl_Interp *, Tcl_Obj *, const GVariantType *, GVariant **) { return TCL_ERROR; }
}
