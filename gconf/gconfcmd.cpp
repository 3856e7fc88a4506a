/*
 * gconfcmd.cpp --
 *
 *	The command vokil::gconf: its subcommand words, the word counts that
 *	the dispatcher checks itself, the normalisation of the key word, the
 *	GConf client of a call, the subcommand version, and the report of a
 *	GConf error that every subcommand uses.
 */

#include <cstdio>
#include <cstring>
#include <string>

#include <gconf/gconf-enum-types.h>

#include "descriptors.h"
#include "vokilgconf.h"

namespace vokilgconf {

namespace {

static const char *const cmdWords[] = {
    "version", "sync", "getDirs", "getEntries", "getEntry", "get", "set",
    "unset", "onChanged", "associateSchema", nullptr
};
enum class Cmd {
    Version, Sync, GetDirs, GetEntries, GetEntry, Get, Set,
    Unset, OnChanged, AssociateSchema
};
static_assert(sizeof(cmdWords) / sizeof(cmdWords[0])
	== static_cast<int>(Cmd::AssociateSchema) + 2,
	"cmdWords and Cmd must list the same subcommands");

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
    static const char message[] = "Too many open files";
    Tcl_SetObjResult(interp, Tcl_NewStringObj(message, -1));
    Tcl_SetErrorCode(interp, "VOKIL", "GCONF", "TOO_MANY_OPEN_FILES",
	    message, static_cast<char *>(nullptr));
    return true;
}

} // namespace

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
    Tcl_SetObjResult(interp, Tcl_NewStringObj(error->message, -1));
    const char *word = errorWord(error);
    if (word != nullptr) {
	Tcl_SetErrorCode(interp, "VOKIL", "GCONF", word, error->message,
		static_cast<char *>(nullptr));
    } else {
	char code[TCL_INTEGER_SPACE];
	std::snprintf(code, sizeof(code), "%d", error->code);
	Tcl_SetErrorCode(interp, "VOKIL", "GCONF",
		g_quark_to_string(error->domain), code, error->message,
		static_cast<char *>(nullptr));
    }
    return TCL_ERROR;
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

/*
 *----------------------------------------------------------------------
 *
 * gconfCmd --
 *
 *	Implements the command
 *
 *	    vokil::gconf subCommand ?key? ?arg ...?
 *
 *	It checks the word counts that do not depend on the subcommand's
 *	options, makes a normalised copy of the key, takes a reference to
 *	GConf's default client for the call and hands both to the handler.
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
    ClientData,			/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[]) noexcept /* the words */
try {
    if (objc < 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "subCommand");
	return TCL_ERROR;
    }
    int index;
    if (Tcl_GetIndexFromObj(interp, objv[1], cmdWords, "subCommand",
	    TCL_EXACT, &index) != TCL_OK) {
	return TCL_ERROR;
    }
    Cmd cmd = static_cast<Cmd>(index);
    bool takesKey = cmd != Cmd::Version && cmd != Cmd::Sync;
    if (!takesKey && objc != 2) {
	Tcl_WrongNumArgs(interp, 2, objv, nullptr);
	return TCL_ERROR;
    }
    if (takesKey && objc < 3) {
	Tcl_WrongNumArgs(interp, 2, objv, "key");
	return TCL_ERROR;
    }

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
	static const char noClient[] =
		"no GConf client: is a D-Bus session running?";
	Tcl_SetResult(interp, const_cast<char *>(noClient), TCL_STATIC);
	Tcl_SetErrorCode(interp, "VOKIL", "GCONF", "NO_CLIENT", noClient,
		static_cast<char *>(nullptr));
	return TCL_ERROR;
    }

    switch (cmd) {
    case Cmd::Version:
	/* vokil::gconf version */
	Tcl_SetObjResult(interp, Tcl_NewStringObj(VOKIL_VERSION, -1));
	return TCL_OK;
    case Cmd::Sync:
	/* vokil::gconf sync */
	return syncChanges(interp, client.get());
    case Cmd::GetDirs:
    case Cmd::GetEntries:
    case Cmd::GetEntry:
	if (objc != 3) {
	    Tcl_WrongNumArgs(interp, 2, objv, "key");
	    return TCL_ERROR;
	}
	if (cmd == Cmd::GetDirs) {
	    /* vokil::gconf getDirs directory */
	    return getDirs(interp, client.get(), key.get());
	}
	if (cmd == Cmd::GetEntries) {
	    /* vokil::gconf getEntries directory */
	    return getEntries(interp, client.get(), key.get());
	}
	/* vokil::gconf getEntry key */
	return getEntry(interp, client.get(), key.get());
    case Cmd::Get:
	/* vokil::gconf get key ?-mode value|default|noDefault? */
	return get(interp, client.get(), key.get(), objc, objv);
    case Cmd::Set:
	/* vokil::gconf set key value ?-type typeWord? */
	return set(interp, client.get(), key.get(), objc, objv);
    case Cmd::Unset:
	/* vokil::gconf unset key ?-recursive boolean? */
	return unset(interp, client.get(), key.get(), objc, objv);
    case Cmd::OnChanged:
	/* vokil::gconf onChanged key command */
	return onChanged(interp, client.get(), key.get(), objc, objv);
    case Cmd::AssociateSchema:
	/* vokil::gconf associateSchema key schema-key */
	return associateSchema(interp, client.get(), key.get(), objc, objv);
    }
    return TCL_ERROR;
} catch (...) {
    return vokil::commandFailed(interp);
}

} // namespace vokilgconf
