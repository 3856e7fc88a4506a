/*
 * write.cpp --
 *
 *	The subcommands of vokil::gconf that change the database: set,
 *	unset (of one key or of a whole tree) and associateSchema.
 *
 *	Each of them has the daemon write the change to disk once the script
 *	lets the event loop run, or at exit (syncLater).
 */

#include <cstring>

#include "vokilgconf.h"

namespace vokilgconf {

namespace {

static const VokilOptionEntry setOpts[] = {
    {"-type", VOKIL_OBJECT, nullptr, nullptr, 0, {nullptr}},
    {nullptr, 0, nullptr, nullptr, 0, {nullptr}}
};
enum { SetOptType };

static const VokilOptionEntry unsetOpts[] = {
    {"-recursive", VOKIL_OBJECT, nullptr, nullptr, 0, {nullptr}},
    {nullptr, 0, nullptr, nullptr, 0, {nullptr}}
};
enum { UnsetOptRecursive };

/*
 * The root can only be a directory. The daemon refuses a value there,
 * but GConf's client passes that refusal on as a server it could not
 * contact (NO_SERVER); it is reported as the daemon meant it, IS_DIR.
 */
int
refuseRootKey(
    Tcl_Interp *interp)		/* receives the error */
{
    vokil::GErrorSlot err;
    g_set_error(err.out(), GCONF_ERROR, GCONF_ERROR_IS_DIR,
	    "Key operation on directory: The '/' name can only be a "
	    "directory, not a key");
    return reportGError(interp, err);
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * set --
 *
 *	Implements "vokil::gconf set key value ?-type typeWord?". Without
 *	-type the value is stored as a string. Options follow the value.
 *
 * Results:
 *	TCL_OK with an empty result, or an error; the key is left as it was
 *	when the value cannot be converted.
 *
 *----------------------------------------------------------------------
 */

int
set(
    Tcl_Interp *interp,		/* current interpreter */
    GConfClient *client,	/* the call's client */
    const char *key,		/* normalised key */
    int objc,			/* number of words */
    Tcl_Obj *const objv[])	/* the words */
{
    if (objc < 4) {
	Tcl_WrongNumArgs(interp, 2, objv, "key value");
	return TCL_ERROR;
    }
    /* The table holds the -type object until the conversion is done. */
    vokil::OptionTable opts(setOpts);
    if (opts.parse(interp, objc - 3, objv + 3) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_Obj *typeObj = opts.given(SetOptType)
	    ? opts[SetOptType].val.objPtr : nullptr;
    GConfValue *raw = nullptr;
    if (tcl2value(interp, typeObj, objv[3], 1, &raw, nullptr) != TCL_OK) {
	return TCL_ERROR;
    }
    ValuePtr value(raw);
    if (std::strcmp(key, "/") == 0) {
	return refuseRootKey(interp);
    }
    vokil::GErrorSlot err;
    gconf_client_set(client, key, value.get(), err.out());
    if (err) {
	return reportGError(interp, err);
    }
    syncLater();
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * unset --
 *
 *	Implements "vokil::gconf unset key ?-recursive boolean?". With a true
 *	value of -recursive, or any word that is not a boolean, the whole
 *	tree below the key goes; with a false value (0, false, no, off) only
 *	the key itself, as without the option, so that a caller who asks to
 *	keep the tree does not lose it.
 *
 * Results:
 *	TCL_OK with an empty result, or the first error.
 *
 *----------------------------------------------------------------------
 */

int
unset(
    Tcl_Interp *interp,		/* current interpreter */
    GConfClient *client,	/* the call's client */
    const char *key,		/* normalised key */
    int objc,			/* number of words */
    Tcl_Obj *const objv[])	/* the words; options follow the key */
{
    bool recursive = false;
    {
	vokil::OptionTable opts(unsetOpts);
	if (opts.parse(interp, objc - 2, objv + 2) != TCL_OK) {
	    return TCL_ERROR;
	}
	Tcl_Obj *flagObj = opts[UnsetOptRecursive].val.objPtr;
	if (opts.given(UnsetOptRecursive) && flagObj != nullptr) {
	    int flag;
	    recursive = Tcl_GetBooleanFromObj(nullptr, flagObj, &flag) != TCL_OK
		    || flag;
	}
    }
    if (recursive) {
	/*
	 * While watches keep the client, it may answer the listings below
	 * from what it cached earlier and miss keys that another process
	 * has added since; those would silently survive the removal.
	 */
	gconf_client_clear_cache(client);
	/* What goes before a failure stays gone, and is written too. */
	syncLater();
	return unsetRecursive(interp, client, key);
    }
    vokil::GErrorSlot err;
    gconf_client_unset(client, key, err.out());
    if (err) {
	return reportGError(interp, err);
    }
    syncLater();
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * unsetRecursive --
 *
 *	Removes a directory tree depth first: each subdirectory's tree, then
 *	the directory's entries, then the directory's own key. The first
 *	failure stops the removal; what was removed before it stays removed.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the GConf error.
 *
 *----------------------------------------------------------------------
 */

int
unsetRecursive(
    Tcl_Interp *interp,		/* current interpreter */
    GConfClient *client,	/* the call's client */
    const char *dir)		/* the directory, as GConf names it */
{
    {
	vokil::GErrorSlot err;
	DirList dirs;
	dirs.reset(gconf_client_all_dirs(client, dir, err.out()));
	if (err) {
	    return reportGError(interp, err);
	}
	for (GSList *l = dirs.get(); l; l = l->next) {
	    if (unsetRecursive(interp, client,
		    static_cast<const char *>(l->data)) != TCL_OK) {
		return TCL_ERROR;
	    }
	}
    }
    {
	vokil::GErrorSlot err;
	EntryList entries;
	entries.reset(gconf_client_all_entries(client, dir, err.out()));
	if (err) {
	    return reportGError(interp, err);
	}
	for (GSList *l = entries.get(); l; l = l->next) {
	    gconf_client_unset(client,
		    gconf_entry_get_key(static_cast<GConfEntry *>(l->data)),
		    err.out());
	    if (err) {
		return reportGError(interp, err);
	    }
	}
    }
    vokil::GErrorSlot err;
    gconf_client_unset(client, dir, err.out());
    if (err) {
	return reportGError(interp, err);
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * associateSchema --
 *
 *	Implements "vokil::gconf associateSchema key schema-key" through the
 *	default engine. The schema key is used exactly as written.
 *
 * Results:
 *	TCL_OK with an empty result, or the GConf error.
 *
 *----------------------------------------------------------------------
 */

int
associateSchema(
    Tcl_Interp *interp,		/* current interpreter */
    GConfClient *,		/* not used: the engine does the work */
    const char *key,		/* normalised key */
    int objc,			/* number of words */
    Tcl_Obj *const objv[])	/* the words */
{
    if (objc != 4) {
	Tcl_WrongNumArgs(interp, 2, objv, "key schema-key");
	return TCL_ERROR;
    }
    vokil::GErrorSlot err;
    {
	EnginePtr engine(gconf_engine_get_default());
	gconf_engine_associate_schema(engine.get(), key,
		Tcl_GetString(objv[3]), err.out());
    }
    if (err) {
	return reportGError(interp, err);
    }
    syncLater();
    return TCL_OK;
}

} // namespace vokilgconf
