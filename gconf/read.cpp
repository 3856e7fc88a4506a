/*
 * read.cpp --
 *
 *	The subcommands of vokil::gconf that read the database: get,
 *	getEntry, getEntries and getDirs.
 *
 *	Schemas and schema defaults are read for the environment's locale
 *	where GConf's own choice would differ (locale.cpp).
 *
 *	The default client caches what it reads, and while watches exist the
 *	package keeps that client alive; a cached value goes stale as soon as
 *	another process changes the key, unless the key happens to lie in a
 *	watched directory. Every read therefore empties the client's cache
 *	first, so that it answers with the database as it is now.
 */

#include <vector>

#include "vokilgconf.h"

namespace vokilgconf {

namespace {

static const VokilOptionEntry getOpts[] = {
    {"-mode", VOKIL_OBJECT, nullptr, nullptr, 0, {nullptr}},
    {nullptr, 0, nullptr, nullptr, 0, {nullptr}}
};
enum { GetOptMode };

static const char *const modeWords[] = {
    "value", "default", "noDefault", nullptr
};
enum class Mode { Value, Default, NoDefault };

/*
 * Whether what a listing gives for an entry depends on the locale: a
 * schema, or a schema's default standing in for a missing value. The
 * listing itself is read for GConf's own choice of locale.
 */
bool
hangsOnLocale(
    const GConfEntry *entry)
{
    const GConfValue *value = gconf_entry_get_value(entry);
    if (value != nullptr && value->type == GCONF_VALUE_SCHEMA) {
	return true;
    }
    return gconf_entry_get_schema_name(entry) != nullptr
	    && (value == nullptr || gconf_entry_get_is_default(entry));
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * get --
 *
 *	Implements "vokil::gconf get key ?-mode value|default|noDefault?":
 *	the key's value (its own or else its schema default), its schema
 *	default alone, or its own value alone.
 *
 * Results:
 *	The Tcl form of the value, empty when there is none or it has no
 *	Tcl form; or an error.
 *
 *----------------------------------------------------------------------
 */

int
get(
    Tcl_Interp *interp,		/* current interpreter */
    GConfClient *client,	/* the call's client */
    const char *key,		/* normalised key */
    int objc,			/* number of words */
    Tcl_Obj *const objv[])	/* the words; options follow the key */
{
    Mode mode = Mode::Value;
    {
	vokil::OptionTable opts(getOpts);
	if (opts.parse(interp, objc - 2, objv + 2) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (opts.given(GetOptMode)) {
	    int index;
	    if (Tcl_GetIndexFromObj(interp, opts[GetOptMode].val.objPtr,
		    modeWords, "mode", TCL_EXACT, &index) != TCL_OK) {
		return TCL_ERROR;
	    }
	    mode = static_cast<Mode>(index);
	}
    }

    if (checkKey(interp, key) != TCL_OK) {
	return TCL_ERROR;
    }
    gconf_client_clear_cache(client);
    vokil::GErrorSlot err;
    ValuePtr value;
    const char *locale = schemaLocale();
    switch (mode) {
    case Mode::Value:
	value.reset(locale != nullptr
		? readForLocale(client, key, locale, true, false, err.out())
		: gconf_client_get(client, key, err.out()));
	break;
    case Mode::Default:
	value.reset(locale != nullptr
		? readForLocale(client, key, locale, true, true, err.out())
		: gconf_client_get_default_from_schema(client, key, err.out()));
	break;
    case Mode::NoDefault:
	value.reset(locale != nullptr
		? readForLocale(client, key, locale, false, false, err.out())
		: gconf_client_get_without_default(client, key, err.out()));
	break;
    }
    if (err) {
	return reportGError(interp, err);
    }
    Tcl_Obj *resultPtr = value2Tcl(value.get());
    Tcl_SetObjResult(interp, resultPtr != nullptr ? resultPtr : Tcl_NewObj());
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * getEntry --
 *
 *	Implements "vokil::gconf getEntry key".
 *
 * Results:
 *	{key value typeWord isDir}: the entry as entry2Tcl gives it (the
 *	schema default standing in for a missing value), and 1 when the
 *	key also names an existing directory, 0 otherwise.
 *
 *----------------------------------------------------------------------
 */

int
getEntry(
    Tcl_Interp *interp,		/* current interpreter */
    GConfClient *client,	/* the call's client */
    const char *key)		/* normalised key */
{
    if (checkKey(interp, key) != TCL_OK) {
	return TCL_ERROR;
    }
    gconf_client_clear_cache(client);
    vokil::GErrorSlot err;
    const char *locale = schemaLocale();
    EntryPtr entry(locale != nullptr
	    ? entryForLocale(client, key, locale, err.out())
	    : gconf_client_get_entry(client, key, nullptr, TRUE, err.out()));
    if (err) {
	return reportGError(interp, err);
    }
    if (!entry) {
	/* GConf answers every valid key with an entry; be safe anyway. */
	entry.reset(gconf_entry_new(key, nullptr));
    }
    Tcl_Obj *listPtr = entry2Tcl(entry.get());
    vokil::GErrorSlot ignored;	/* a failure counts as "no directory" */
    gboolean isDir = gconf_client_dir_exists(client, key, ignored.out());
    Tcl_ListObjAppendElement(interp, listPtr, Tcl_NewBooleanObj(isDir));
    Tcl_SetObjResult(interp, listPtr);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * getEntries --
 *
 *	Implements "vokil::gconf getEntries directory".
 *
 * Results:
 *	A list of {key value typeWord}, one per entry in GConf's order;
 *	empty when the directory holds none.
 *
 *----------------------------------------------------------------------
 */

int
getEntries(
    Tcl_Interp *interp,		/* current interpreter */
    GConfClient *client,	/* the call's client */
    const char *key)		/* normalised directory */
{
    gconf_client_clear_cache(client);
    vokil::GErrorSlot err;
    EntryList entries;
    entries.reset(gconf_client_all_entries(client, key, err.out()));
    if (err) {
	return reportGError(interp, err);
    }
    if (entries.get() == nullptr) {
	return TCL_OK;
    }
    /* The elements first, then the list made of them in one piece. */
    std::vector<Tcl_Obj *> elems;
    elems.reserve(g_slist_length(entries.get()));
    TypeWords words;
    const char *locale = schemaLocale();
    for (GSList *l = entries.get(); l; l = l->next) {
	GConfEntry *entry = static_cast<GConfEntry *>(l->data);
	EntryPtr localised;
	if (locale != nullptr && hangsOnLocale(entry)) {
	    /* Read again for the locale; a failure keeps what was read. */
	    vokil::GErrorSlot ignored;
	    localised.reset(entryForLocale(client, gconf_entry_get_key(entry),
		    locale, ignored.out()));
	}
	elems.push_back(entry2Tcl(localised ? localised.get() : entry,
		&words));
    }
    Tcl_SetObjResult(interp, Tcl_NewListObj(static_cast<int>(elems.size()),
	    elems.data()));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * getDirs --
 *
 *	Implements "vokil::gconf getDirs directory".
 *
 * Results:
 *	The full names of the subdirectories, in GConf's order; empty when
 *	there are none.
 *
 *----------------------------------------------------------------------
 */

int
getDirs(
    Tcl_Interp *interp,		/* current interpreter */
    GConfClient *client,	/* the call's client */
    const char *key)		/* normalised directory */
{
    vokil::GErrorSlot err;
    DirList dirs;
    dirs.reset(gconf_client_all_dirs(client, key, err.out()));
    if (err) {
	return reportGError(interp, err);
    }
    if (dirs.get() == nullptr) {
	return TCL_OK;
    }
    Tcl_Obj *listPtr = Tcl_NewListObj(0, nullptr);
    for (GSList *l = dirs.get(); l; l = l->next) {
	Tcl_ListObjAppendElement(interp, listPtr,
		Tcl_NewStringObj(static_cast<const char *>(l->data), -1));
    }
    Tcl_SetObjResult(interp, listPtr);
    return TCL_OK;
}

} // namespace vokilgconf
