/*
 * watchdir.cpp --
 *
 *	The directory that GConf's client watches for the package, shared by
 *	every watch of every interpreter in the process.
 *
 *	A GConf client reports a change to a watch only when the key lies at
 *	or below a directory added to that client, so the package keeps one
 *	directory added, the remembered directory, and widens it with each
 *	new watch until every watched key lies below it. It only ever moves
 *	towards the root.
 *
 *	For notifications to keep arriving after the command that made a
 *	watch has returned, the package holds its own reference to the
 *	default client while it has the remembered directory added or any
 *	watch registered; once neither is the case, an idle callback drops
 *	it.
 *
 *	All of it is one record, used only with the dispatch lock held, like
 *	every call into GConf: each function here takes the lock (it is
 *	recursive) for the whole of its work.
 */

#include <cstring>

#include "vokilgconf.h"
#include "vokiltrace.h"

namespace vokilgconf {

namespace {

/* The process-wide state of the watched directory. */
struct WatchDirs {
    /* The directory watches need; null until the first watch. */
    char *remembered = nullptr;
    /*
     * The directory added to the kept client right now, or null. It
     * differs from the remembered one after a failed onChanged: the
     * earlier directory stays added, so that the earlier watches keep
     * receiving changes.
     */
    char *added = nullptr;
    /* The package's own reference to the default client, or null. */
    GConfClient *client = nullptr;
    /* Watch records not yet freed by GConf. */
    unsigned liveWatches = 0;
    /* An idle callback to drop the client is waiting. */
    bool releasePending = false;
};

/* Guarded by the dispatch lock. */
WatchDirs dirs;

/*
 * Drops the package's client reference once nothing needs it: no watch
 * record is left and the remembered directory need not stay added. Run
 * from an idle callback, never from inside GConf's own dispatch.
 */
gboolean
releaseClient(
    gpointer) noexcept
{
    vokil::DispatchLock lock;
    dirs.releasePending = false;
    if (dirs.liveWatches == 0 && dirs.client != nullptr) {
	if (dirs.added != nullptr) {
	    gconf_client_remove_dir(dirs.client, dirs.added, nullptr);
	    g_free(dirs.added);
	    dirs.added = nullptr;
	}
	g_object_unref(dirs.client);
	dirs.client = nullptr;
    }
    return G_SOURCE_REMOVE;
}

/*
 * Cuts the remembered directory one level: at its last slash, or after
 * it when it is the first character, so that the root is reached. A text
 * without any slash cannot be shortened: the root takes its place.
 * Returns false once the root has been reached.
 */
bool
shortenDir()
{
    char *slash = std::strrchr(dirs.remembered, '/');
    if (slash == nullptr) {
	g_free(dirs.remembered);
	dirs.remembered = g_strdup("/");
	return false;
    }
    if (slash == dirs.remembered) {
	slash[1] = '\0';
	return false;
    }
    *slash = '\0';
    return true;
}

/* An error of GConf after which the kept client may go. */
int
failed(
    Tcl_Interp *interp,
    const vokil::GErrorSlot &err)
{
    releaseClientLater();
    return reportGError(interp, err);
}

} // namespace

/* The client the watches are registered with, or null. */
GConfClient *
watchClient()
{
    vokil::DispatchLock lock;
    return dirs.client;
}

/* Keeps a reference to the call's client, unless one is kept already. */
void
keepClient(
    GConfClient *client)
{
    vokil::DispatchLock lock;
    if (dirs.client == nullptr) {
	dirs.client = GCONF_CLIENT(g_object_ref(client));
    }
}

/* Counts a watch record that GConf now holds. */
void
watchAdded()
{
    vokil::DispatchLock lock;
    dirs.liveWatches++;
}

/* GConf freed a watch record: the client may go once none is left. */
void
watchFreed()
{
    vokil::DispatchLock lock;
    dirs.liveWatches--;
    releaseClientLater();
}

/* Has the kept client dropped from an idle callback when nothing needs it. */
void
releaseClientLater()
{
    vokil::DispatchLock lock;
    if (dirs.liveWatches == 0 && dirs.client != nullptr
	    && !dirs.releasePending) {
	dirs.releasePending = true;
	g_idle_add(releaseClient, nullptr);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * widenDir --
 *
 *	Widens the remembered directory until the key lies at or below it;
 *	the first watch starts from the key itself, or from its parent when
 *	the key is not a directory.
 *
 * Results:
 *	Whether GConf takes the remembered directory as a valid one.
 *
 * Side effects:
 *	Prints the trace lines "gconf: key not valid: ..." (when GConf
 *	rejects the directory) and "gconf add_dir: ... for key ...".
 *
 *----------------------------------------------------------------------
 */

bool
widenDir(
    GConfClient *client,	/* the call's client */
    const char *key)		/* normalised key */
{
    vokil::DispatchLock lock;
    if (dirs.remembered == nullptr) {
	/* A key that is not a directory is watched from its parent. */
	dirs.remembered = g_strdup(key);
	vokil::GErrorSlot ignored;	/* a failure counts as "no" */
	if (std::strchr(dirs.remembered, '/') == nullptr
		|| !gconf_client_dir_exists(client, dirs.remembered,
			ignored.out())) {
	    shortenDir();
	}
    } else {
	while (!gconf_key_is_below(dirs.remembered, key) && shortenDir()) {
	}
    }

    char *why = nullptr;
    bool valid = gconf_valid_key(dirs.remembered, &why);
    if (!valid) {
	vokil::trace("gconf: key not valid: %s\n", why != nullptr ? why : "");
    }
    g_free(why);
    vokil::trace("gconf add_dir: %s for key %s\n", dirs.remembered, key);
    vokil::traceFlush();
    return valid;
}

/*
 *----------------------------------------------------------------------
 *
 * moveAddedDir --
 *
 *	Adds the remembered directory to the client in place of the one
 *	added before. The new directory is added before the earlier one is
 *	removed: when adding fails (the daemon is gone, say), the earlier
 *	directory stays added and GConf registers it again with the next
 *	daemon, so the earlier watches survive. Adding a directory twice
 *	only counts it twice, and GConf folds a directory below another into
 *	it. GConf refuses an invalid directory without an error; the earlier
 *	directory then stays added, and there is nothing new to remove
 *	later.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with GConf's error.
 *
 *----------------------------------------------------------------------
 */

int
moveAddedDir(
    Tcl_Interp *interp,		/* receives the error */
    GConfClient *client,	/* the call's client */
    bool valid)			/* what widenDir answered */
{
    vokil::DispatchLock lock;
    {
	vokil::GErrorSlot err;
	if (valid && dirs.added != nullptr
		&& std::strcmp(dirs.added, dirs.remembered) != 0) {
	    /*
	     * Adding a directory above the one added takes the latter's
	     * registration with the daemon away first, and GConf does not
	     * give it back when adding then fails. Ask the daemon something
	     * first, so that a daemon that cannot be reached changes
	     * nothing.
	     */
	    gconf_client_dir_exists(client, dirs.remembered, err.out());
	    if (err) {
		return failed(interp, err);
	    }
	}
	gconf_client_add_dir(client, dirs.remembered,
		GCONF_CLIENT_PRELOAD_NONE, err.out());
	if (err) {
	    return failed(interp, err);
	}
    }
    if (valid && dirs.added != nullptr) {
	vokil::GErrorSlot err;
	gconf_client_remove_dir(client, dirs.added, err.out());
	if (err) {
	    vokil::GErrorSlot ignored;
	    gconf_client_remove_dir(client, dirs.remembered, ignored.out());
	    return failed(interp, err);
	}
	g_free(dirs.added);
	dirs.added = nullptr;
    }
    if (valid) {
	dirs.added = g_strdup(dirs.remembered);
    }
    return TCL_OK;
}

} // namespace vokilgconf
