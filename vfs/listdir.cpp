/*
 * listdir.cpp --
 *
 *	vokil::file listDir: the entries of a directory, as a list of names
 *	or through a script run once per entry after percent substitution.
 *	The listing prints fixed trace lines on standard output as it goes.
 */

#include <cstdio>
#include <cstring>

#include "vokilvfs.h"

#include "vokilguards.h"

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

void
closeDirectory(
    GnomeVFSDirectoryHandle *handle)	/* an open directory */
{
    (void) gnome_vfs_directory_close(handle);
}
using DirHandle = vokil::Owned<GnomeVFSDirectoryHandle, closeDirectory>;
using InfoRecord = vokil::Owned<GnomeVFSFileInfo, gnome_vfs_file_info_unref>;

/*
 * Trace lines go into C's buffer of standard output, which is flushed
 * whenever the listing hands control back to Tcl: before each -onMatch
 * script and on leaving the command (TraceFlush). So in a pipe or a file
 * the lines keep their place among what scripts write through Tcl's
 * channels, without a system call per line.
 */
void
trace(
    const char *line)		/* the whole line, newline included */
{
    std::fputs(line, stdout);
}

/*
 * One call per line: stdio locks the stream for each call, so lines that
 * listings in several threads write at once never mix.
 */
void
trace(
    const char *prefix,		/* the line's fixed start */
    const char *value)		/* the text that ends it */
{
    std::fprintf(stdout, "%s%s\n", prefix, value);
}

struct TraceFlush {
    TraceFlush() = default;
    TraceFlush(const TraceFlush &) = delete;
    TraceFlush &operator=(const TraceFlush &) = delete;
    ~TraceFlush() { std::fflush(stdout); }
};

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
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[])	/* the words of vokil::file */
{
    vokil::OptionTable opts(listDirOpts);
    Tcl_Obj *pattern = nullptr;
    const char *script = nullptr;

    if (objc < 3) {
	Tcl_WrongNumArgs(interp, 2, objv, "directory-name");
	return TCL_ERROR;
    }
    if (opts.parse(interp, objc - 2, objv + 2) != TCL_OK) {
	return TCL_ERROR;
    }
    if (opts.given(LISTDIR_MATCHNAME)) {
	pattern = opts[LISTDIR_MATCHNAME].val.objPtr;
    }
    if (opts.given(LISTDIR_ONMATCH)) {
	script = opts[LISTDIR_ONMATCH].val.strPtr;
    }

    TraceFlush flush;
    vokil::GText text(vokilMakeURI(interp, objv[2]));
    trace("vokilMakeURI ", Tcl_GetString(objv[2]));
    if (!text) {
	return TCL_ERROR;
    }

    /*
     * The entries are described as GNOME_VFS_FILE_INFO_DEFAULT describes
     * them (no MIME type, links not followed), but only when a script
     * reads the description: the names alone need no stat.
     */
    GnomeVFSFileInfoOptions infoOptions =
	    (script != nullptr && needsDescription(script))
	    ? GNOME_VFS_FILE_INFO_DEFAULT : GNOME_VFS_FILE_INFO_NAME_ONLY;
    GnomeVFSDirectoryHandle *rawDir = nullptr;
    GnomeVFSResult result = gnome_vfs_directory_open(&rawDir, text.get(),
	    infoOptions);
    trace("gnome_vfs_directory_open\n");
    text.reset();
    if (tstError(interp, result)) {
	return TCL_ERROR;
    }
    DirHandle dir(rawDir);

    vokil::ObjRef list;
    if (script == nullptr) {
	list.reset(Tcl_NewListObj(0, nullptr));
    }
    InfoRecord info(gnome_vfs_file_info_new());
    trace("gnome_vfs_file_info_new\n");

    while ((result = gnome_vfs_directory_read_next(dir.get(), info.get()))
	    == GNOME_VFS_OK) {
	vokil::ObjRef name(Tcl_NewStringObj(info->name, -1));
	int match = pattern ? Tcl_RegExpMatchObj(interp, name.get(), pattern)
		: 1;

	trace("gnome_vfs_directory_read_next\n");
	trace("info: ", info->name);
	if (match == 0) {
	    continue;
	}
	if (match < 0) {
	    return TCL_ERROR;
	}
	if (script == nullptr) {
	    if (Tcl_ListObjAppendElement(interp, list.get(), name.get())
		    != TCL_OK) {
		return TCL_ERROR;
	    }
	    continue;
	}

	trace("in command\n");
	std::fflush(stdout);
	vokil::SubstTable subst(entrySubst);
	vokil::ObjRef size(getFileSize(info.get()));
	subst[SUBST_N].val.strPtr = info->name;
	subst[SUBST_T].val.strPtr = const_cast<char *>(getFileType(info.get()));
	subst[SUBST_L].val.intValue = info->flags & GNOME_VFS_FILE_FLAGS_LOCAL;
	subst[SUBST_K].val.intValue =
		info->flags & GNOME_VFS_FILE_FLAGS_SYMLINK;
	subst[SUBST_KK].val.strPtr = info->symlink_name;
	subst[SUBST_M].val.strPtr = nullptr;
	subst[SUBST_S].val.objPtr = size.get();
	if (vokilPercentSubstAndEval(interp, subst.get(), script, 0)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
    }
    if (result != GNOME_VFS_ERROR_EOF) {
	tstError(interp, result);
	return TCL_ERROR;
    }
    if (list) {
	Tcl_SetObjResult(interp, list.get());
    }
    return TCL_OK;
}

} // namespace vokilvfs
