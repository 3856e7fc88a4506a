/*
 * gconfcmd.cpp --
 *
 *	The command vokil::gconf: its subcommand rows, the word counts that
 *	the rows check, the normalisation of the key word, the GConf client
 *	of a call, the subcommand version, and the error report that every
 *	subcommand uses.
 */

#include <cstdio>
#include <cstring>
#include <string>

#include <gconf/gconf-enum-types.h>

#include "descriptors.h"
#include "vokilgconf.h"
#include "vokilcommand.h"

namespace vokilgconf {

namespace {

/*
 *----------------------------------------------------------------------
 *
 * normaliseKey --
 *
 *	Drops one trailing slash from a key, unless the slash is the key's
 *	only character: /apps/x/ becomes /apps/x, /apps// becomes /apps/,
 *	and the root stays a lone slash. Nothing else is checked; GConf
 *	judges the key when it is used.
 *
 *----------------------------------------------------------------------
 */

void
normaliseKey(
    char *key)			/* the caller's copy, cut in place */
{
    char *slash = std::strrchr(key, '/');
    if (slash != nullptr && slash[1] == '\0' && slash != key) {
	*slash = '\0';
    }
}

/*
 * A key holding the character NUL, which Tcl keeps as the bytes C0 80:
 * GConf would name those bytes in its refusal, each subcommand its own
 * way. It is refused here as GConf refuses any invalid character, with
 * the NUL shown as \0.
 */
int
checkKeyText(
    Tcl_Interp *interp,		/* receives the error */
    const char *key)		/* the key word's text */
{
    static const char nul[] = "\xC0\x80";
    if (std::strstr(key, nul) == nullptr) {
	return TCL_OK;
    }
    std::string shown;
    for (const char *p = key; *p != '\0'; p++) {
	if (std::strncmp(p, nul, 2) == 0) {
	    shown += "\\0";
	    p++;
	} else {
	    shown += *p;
	}
    }
    vokil::GErrorSlot err;
    g_set_error(err.out(), GCONF_ERROR, GCONF_ERROR_BAD_KEY,
	    "Bad key or directory name: \"%s\": '\\0' is an invalid "
	    "character in key/directory names", shown.c_str());
    return reportGError(interp, err);
}

/* The name of a GConfError code without its prefix, such as BAD_KEY. */
const char *
errorWord(
    const GError *error)
{
    static const char prefix[] = "GCONF_ERROR_";
    if (error->domain != GCONF_ERROR) {
	return nullptr;
    }
    GEnumClass *klass = static_cast<GEnumClass *>(
	    g_type_class_ref(GCONF_TYPE_ERROR));
    GEnumValue *v = g_enum_get_value(klass, error->code);
    const char *word = nullptr;
    if (v != nullptr && std::strncmp(v->value_name, prefix,
	    sizeof(prefix) - 1) == 0) {
	/* The class stays registered, so the name outlives the unref. */
	word = v->value_name + sizeof(prefix) - 1;
    }
    g_type_class_unref(klass);
    return word;
}

/*
 * GConf's client reports that it cannot reach the D-Bus daemon, "No D-BUS
 * daemon running", also when it failed only for want of a descriptor.
 * That case is told as what it is: "Too many open files", errorCode
 * {VOKIL GCONF TOO_MANY_OPEN_FILES message}, as the file commands do.
 */
bool
descriptorsFailed(
    Tcl_Interp *interp,		/* receives the message */
    const GError *error)	/* what GConf reported */
{
    if (!g_error_matches(error, GCONF_ERROR, GCONF_ERROR_NO_SERVER)
	    || vokil::descriptorsLeft()) {
	return false;
    }
    fail(interp, "TOO_MANY_OPEN_FILES", "Too many open files");
    return true;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * fail --
 *
 *	The error convention of the package: the message alone as the
 *	result and errorCode {VOKIL GCONF word message}.
 *
 * Results:
 *	TCL_ERROR.
 *
 *----------------------------------------------------------------------
 */

int
fail(
    Tcl_Interp *interp,		/* receives message and errorCode */
    const char *word,		/* the kind of failure */
    const char *message)	/* the result */
{
    return vokil::reportError(interp, {"VOKIL", "GCONF", word}, message);
}

/*
 *----------------------------------------------------------------------
 *
 * reportGError --
 *
 *	The error report of every subcommand after a GConf call that left a
 *	GError: the message alone becomes the interpreter result (copied),
 *	and errorCode becomes {VOKIL GCONF word message}, the word naming
 *	GConf's error code (BAD_KEY, NO_PERMISSION, ...), or
 *	{VOKIL GCONF domain number message} for an error from elsewhere.
 *
 * Results:
 *	TCL_ERROR. The slot frees the GError when it goes.
 *
 *----------------------------------------------------------------------
 */

int
reportGError(
    Tcl_Interp *interp,			/* receives the message */
    const vokil::GErrorSlot &err)	/* holds the error */
{
    const GError *error = err.get();
    if (descriptorsFailed(interp, error)) {
	return TCL_ERROR;
    }
    const char *word = errorWord(error);
    if (word != nullptr) {
	return fail(interp, word, error->message);
    }
    char code[TCL_INTEGER_SPACE];
    std::snprintf(code, sizeof(code), "%d", error->code);
    return vokil::reportError(interp, {"VOKIL", "GCONF",
	    g_quark_to_string(error->domain), code}, error->message);
}

/*
 *----------------------------------------------------------------------
 *
 * checkKey --
 *
 *	GConf's client aborts the whole process when gconf_client_get and
 *	its relatives are handed a key without any slash, instead of failing
 *	the call. Those callers check the key here first and report what
 *	GConf reports for every other invalid key.
 *
 * Results:
 *	TCL_OK for a valid key; otherwise TCL_ERROR with the message
 *	'Bad key or directory name: "key": reason' and errorCode
 *	{VOKIL GCONF BAD_KEY message}.
 *
 *----------------------------------------------------------------------
 */

int
checkKey(
    Tcl_Interp *interp,		/* receives the error */
    const char *key)		/* the key about to be read */
{
    char *why = nullptr;
    if (gconf_valid_key(key, &why)) {
	return TCL_OK;
    }
    vokil::GText reason(why);
    vokil::GErrorSlot err;
    g_set_error(err.out(), GCONF_ERROR, GCONF_ERROR_BAD_KEY,
	    "Bad key or directory name: \"%s\": %s", key,
	    reason ? reason.get() : "");
    return reportGError(interp, err);
}

namespace {

/*
 * A subcommand's handler, called with the normalised copy of the key (or
 * null for a subcommand without one) and GConf's default client.
 */
using Handler = int (*)(Tcl_Interp *interp, GConfClient *client,
	const char *key, int objc, Tcl_Obj *const objv[]);

/*
 *----------------------------------------------------------------------
 *
 * withClient --
 *
 *	The row function of every subcommand: makes a normalised copy of the
 *	key (the word after the subcommand, when the row takes one), takes a
 *	reference to GConf's default client for the call and hands both to
 *	the handler H. Only the key is counted by the row: the handlers
 *	check the words that depend on their options themselves.
 *
 * Results:
 *	The handler's, or TCL_ERROR with errorCode {VOKIL GCONF NO_CLIENT
 *	message} when there is no client.
 *
 *----------------------------------------------------------------------
 */

template <Handler H, bool takesKey>
int
withClient(
    ClientData,			/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[])	/* the words */
{
    vokil::GText key;
    if (takesKey) {
	key.reset(g_strdup(Tcl_GetString(objv[2])));
	normaliseKey(key.get());
	if (checkKeyText(interp, key.get()) != TCL_OK) {
	    return TCL_ERROR;
	}
    }

    /*
     * GConf is not thread-safe: the whole call, from taking the client on,
     * is made under the dispatch lock, which also covers GConf's own work
     * when a thread dispatches GLib's default context.
     */
    vokil::DispatchLock lock;

    /*
     * The default client is shared: while watches exist, the watch code
     * holds a reference of its own, and this one is only the call's.
     */
    ClientPtr client(gconf_client_get_default());
    if (!client) {
	return fail(interp, "NO_CLIENT",
		"no GConf client: is a D-Bus session running?");
    }
    return H(interp, client.get(), key.get(), objc, objv);
}

/* vokil::gconf version */
int
versionCmd(
    Tcl_Interp *interp, GConfClient *, const char *, int, Tcl_Obj *const [])
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(VOKIL_VERSION, -1));
    return TCL_OK;
}

/* vokil::gconf sync */
int
syncCmd(
    Tcl_Interp *interp, GConfClient *client, const char *, int,
    Tcl_Obj *const [])
{
    return syncChanges(interp, client);
}

/*
 * vokil::gconf getDirs directory
 * vokil::gconf getEntries directory
 * vokil::gconf getEntry key
 */
template <int (*F)(Tcl_Interp *, GConfClient *, const char *)>
int
keyOnly(
    Tcl_Interp *interp, GConfClient *client, const char *key, int,
    Tcl_Obj *const [])
{
    return F(interp, client, key);
}

/*
 * The subcommands of vokil::gconf. The rows count the key alone; the
 * handlers of get, set, unset, onChanged and associateSchema check the
 * words after it once the client is taken.
 *
 *	get key ?-mode value|default|noDefault?
 *	set key value ?-type typeWord?
 *	unset key ?-recursive boolean?
 *	onChanged key command
 *	associateSchema key schema-key
 */
const vokil::Subcommand gconfSubcommands[] = {
    {"version", withClient<versionCmd, false>, 0, 0, nullptr},
    {"sync", withClient<syncCmd, false>, 0, 0, nullptr},
    {"getDirs", withClient<keyOnly<getDirs>, true>, 1, 1, "key"},
    {"getEntries", withClient<keyOnly<getEntries>, true>, 1, 1, "key"},
    {"getEntry", withClient<keyOnly<getEntry>, true>, 1, 1, "key"},
    {"get", withClient<get, true>, 1, -1, "key"},
    {"set", withClient<set, true>, 1, -1, "key"},
    {"unset", withClient<unset, true>, 1, -1, "key"},
    {"onChanged", withClient<onChanged, true>, 1, -1, "key"},
    {"associateSchema", withClient<associateSchema, true>, 1, -1, "key"},
    {nullptr, nullptr, 0, 0, nullptr}
};

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * gconfCmd --
 *
 *	Implements the command
 *
 *	    vokil::gconf subCommand ?key? ?arg ...?
 *
 * Results:
 *	A standard Tcl result.
 *
 * Side effects:
 *	Those of the subcommand.
 *
 *----------------------------------------------------------------------
 */

int
gconfCmd(
    ClientData clientData,	/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[]) noexcept /* the words */
{
    return vokil::dispatch(clientData, interp, objc, objv, gconfSubcommands);
}

} // namespace vokilgconf
