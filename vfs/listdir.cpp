/*
 * listdir.cpp --
 *
 *	vokil::file listDir: the entries of a directory, as a list of names
 *	or through a script run once per entry after percent substitution.
 *	The listing prints fixed trace lines on standard output as it goes.
 */

#include <cstdio>
#include <cstring>
#include <memory>

#include "vokilvfs.h"
#include "pathtext.h"

#include "vokilguards.h"
#include "vokiltrace.h"

namespace {

/* Options of listDir. */
const VokilOptionEntry listDirOpts[] = {
    {"-matchName", VOKIL_OBJECT, nullptr, nullptr, 0, {nullptr}},
    {"-onMatch", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {nullptr, 0, nullptr, nullptr, 0, {nullptr}}
};
enum { LISTDIR_MATCHNAME, LISTDIR_ONMATCH };

/* Percent substitutions of -onMatch, filled per entry. */
const VokilSubstEntry entrySubst[] = {
    {'n', VOKIL_STRING, {nullptr}},	/* name */
    {'t', VOKIL_STRING, {nullptr}},	/* type word */
    {'l', VOKIL_BOOLEAN, {nullptr}},	/* local flag */
    {'k', VOKIL_BOOLEAN, {nullptr}},	/* symbolic link flag */
    {'K', VOKIL_STRING, {nullptr}},	/* link target */
    {'m', VOKIL_STRING, {nullptr}},	/* always null */
    {'s', VOKIL_OBJECT, {nullptr}},	/* size */
    {0, 0, {nullptr}}
};
enum { SUBST_N, SUBST_T, SUBST_L, SUBST_K, SUBST_KK, SUBST_M, SUBST_S };

/*
 * Whether a -onMatch template uses a %-code that needs more of an entry
 * than its name (%t, %l, %k, %K, %s). A %% followed by one of those
 * letters is counted too, which only costs the stat that a literal
 * letter did not need.
 */
bool
needsDescription(
    const char *script)		/* the template */
{
    for (const char *p = std::strchr(script, '%'); p != nullptr;
	    p = std::strchr(p + 1, '%')) {
	if (p[1] != '\0' && std::strchr("tlkKs", p[1]) != nullptr) {
	    return true;
	}
    }
    return false;
}

/* What listDir was asked to do. */
struct Listing {
    Tcl_Obj *pattern = nullptr;		/* -matchName, or null */
    const char *script = nullptr;	/* -onMatch, or null */
    vokil::ObjRef names;		/* the names, without -onMatch */
};

/*
 * Whether an entry's name matches the pattern: 1 or 0, or -1 with the
 * regular expression's error in the interpreter.
 */
int
matches(
    Tcl_Interp *interp,		/* current interpreter */
    const Listing &listing,	/* the pattern, if any */
    Tcl_Obj *name)		/* the entry's name */
{
    return listing.pattern
	    ? Tcl_RegExpMatchObj(interp, name, listing.pattern) : 1;
}

/*
 * Runs the -onMatch script for one entry, each %-code replaced by the
 * entry's item (see entrySubst). Control goes back to Tcl, so what was
 * traced so far is written out first.
 */
int
runOnMatch(
    Tcl_Interp *interp,		/* current interpreter */
    const char *script,		/* the template */
    const giolayer::Info &info)	/* the entry */
{
    vokil::trace("in command\n");
    vokil::traceFlush();
    vokil::SubstTable subst(entrySubst);
    vokil::ObjRef size(vokilvfs::getFileSize(info));
    std::string nameText = vokilvfs::nameToText(info.name);
    std::string linkText = info.symlinkTarget
	    ? vokilvfs::nameToText(*info.symlinkTarget) : std::string();
    subst[SUBST_N].val.strPtr = const_cast<char *>(nameText.c_str());
    subst[SUBST_T].val.strPtr =
	    const_cast<char *>(vokilvfs::getFileType(info));
    subst[SUBST_L].val.intValue = info.flags && info.flags->local;
    subst[SUBST_K].val.intValue = info.flags && info.flags->symlink;
    subst[SUBST_KK].val.strPtr = info.symlinkTarget
	    ? const_cast<char *>(linkText.c_str()) : nullptr;
    subst[SUBST_M].val.strPtr = nullptr;
    subst[SUBST_S].val.objPtr = size.get();
    return vokilPercentSubstAndEval(interp, subst.get(), script, 0);
}

/*
 * Serves one entry: the name is matched, then appended to the names or
 * handed to the script. TCL_OK to go on with the next entry.
 */
int
serveEntry(
    Tcl_Interp *interp,		/* current interpreter */
    Listing &listing,		/* what was asked */
    const giolayer::Info &info)	/* the entry */
{
    vokil::ObjRef name(vokilvfs::newNameObj(info.name));
    int match = matches(interp, listing, name.get());

    vokil::trace("gnome_vfs_directory_read_next\n");
    vokil::trace("info: %s\n", info.name.c_str());
    if (match <= 0) {
	return match == 0 ? TCL_OK : TCL_ERROR;
    }
    if (listing.script == nullptr) {
	return Tcl_ListObjAppendElement(interp, listing.names.get(),
		name.get());
    }
    return runOnMatch(interp, listing.script, info);
}

} // anonymous namespace

namespace vokilvfs {

/*
 *----------------------------------------------------------------------
 *
 * listDir --
 *
 *	vokil::file listDir directory-name ?-matchName re? ?-onMatch script?
 *
 *	Without -onMatch, collects the names of the matching entries. With
 *	it, evaluates the script in the caller's scope once per matching
 *	entry, each %-code replaced by one quoted word (see entrySubst), and
 *	stops at the first completion code other than TCL_OK, break,
 *	continue and return included.
 *
 * Results:
 *	A standard Tcl result: the list of names, or with -onMatch what the
 *	last evaluation left. Any failure after the directory opened stops
 *	the reading at once and returns no list.
 *
 * Side effects:
 *	Prints the trace lines; whatever the script does.
 *
 *----------------------------------------------------------------------
 */

int
listDir(
    ClientData,			/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words: 3 or more */
    Tcl_Obj *const objv[])	/* the words of vokil::file */
{
    vokil::OptionTable opts(listDirOpts);
    Listing listing;

    if (opts.parse(interp, objc - 2, objv + 2) != TCL_OK) {
	return TCL_ERROR;
    }
    if (opts.given(LISTDIR_MATCHNAME)) {
	listing.pattern = opts[LISTDIR_MATCHNAME].val.objPtr;
    }
    if (opts.given(LISTDIR_ONMATCH)) {
	listing.script = opts[LISTDIR_ONMATCH].val.strPtr;
    }

    vokil::TraceFlush flush;
    std::optional<giolayer::Location> where = scriptLocation(interp, objv[2]);
    vokil::trace("vokilMakeURI %s\n",
	    giolayer::shownText(textToName(objv[2])).c_str());
    if (!where) {
	return TCL_ERROR;
    }

    /*
     * The entries are described without MIME type and without following
     * links, but only when a script reads the description: the names
     * alone need no stat.
     */
    giolayer::DescribeOptions options;
    options.nameOnly = listing.script == nullptr
	    || !needsDescription(listing.script);
    giolayer::Expected<std::unique_ptr<giolayer::DirReader>> dir =
	    where->list(options);
    vokil::trace("gnome_vfs_directory_open\n");
    if (!dir) {
	return fail(interp, dir.status());
    }

    if (listing.script == nullptr) {
	listing.names.reset(Tcl_NewListObj(0, nullptr));
    }
    vokil::trace("gnome_vfs_file_info_new\n");

    giolayer::Expected<giolayer::Info> entry = dir.value()->next();
    for (; entry; entry = dir.value()->next()) {
	if (serveEntry(interp, listing, entry.value()) != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    if (entry.result() != giolayer::Result::Eof) {
	return fail(interp, entry.status());
    }
    if (listing.names) {
	Tcl_SetObjResult(interp, listing.names.get());
    }
    return TCL_OK;
}

} // namespace vokilvfs
