/*
 * transfercmd.cpp --
 *
 *	The vokil::transfer command: copy and move between any locations,
 *	with a progress script, and trash. The transfer runs in the calling
 *	thread; the progress script runs inside the command, in the caller's
 *	scope, as a loop body does: break stops the transfer, continue goes
 *	on, any other completion but ok stops it and becomes the command's.
 */

#include "vokilvfs.h"
#include "pathtext.h"

#include "transfer.h"
#include "vokilcommand.h"

namespace {

/* Options of copy and of move. */
const VokilOptionEntry copyOpts[] = {
    {"-overwrite", VOKIL_BOOLEAN, nullptr, nullptr, 0, {nullptr}},
    {"-recursive", VOKIL_BOOLEAN, nullptr, nullptr, 0, {nullptr}},
    {"-progress", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {"-preserve", VOKIL_BOOLEAN, nullptr, nullptr, 0, {nullptr}},
    {"-followLinks", VOKIL_BOOLEAN, nullptr, nullptr, 0, {nullptr}},
    {nullptr, 0, nullptr, nullptr, 0, {nullptr}}
};
const VokilOptionEntry moveOpts[] = {
    {"-overwrite", VOKIL_BOOLEAN, nullptr, nullptr, 0, {nullptr}},
    {"-progress", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {"-preserve", VOKIL_BOOLEAN, nullptr, nullptr, 0, {nullptr}},
    {nullptr, 0, nullptr, nullptr, 0, {nullptr}}
};
enum {
    COPY_OVERWRITE, COPY_RECURSIVE, COPY_PROGRESS, COPY_PRESERVE,
    COPY_FOLLOW_LINKS
};
enum { MOVE_OVERWRITE, MOVE_PROGRESS, MOVE_PRESERVE };

/* Percent substitutions of -progress. */
const VokilSubstEntry progressSubst[] = {
    {'c', VOKIL_OBJECT, {nullptr}},	/* bytes done */
    {'t', VOKIL_OBJECT, {nullptr}},	/* bytes in all */
    {'s', VOKIL_STRING, {nullptr}},	/* the source being copied */
    {'d', VOKIL_STRING, {nullptr}},	/* its target */
    {'f', VOKIL_OBJECT, {nullptr}},	/* entries done */
    {'F', VOKIL_OBJECT, {nullptr}},	/* entries in all */
    {0, 0, {nullptr}}
};
enum { SUBST_C, SUBST_T, SUBST_S, SUBST_D, SUBST_f, SUBST_F };

/* Microseconds between two runs of a progress script, at the least. */
constexpr gint64 progressInterval = 100000;

/*
 * The progress script of one transfer: run at the first report of bytes
 * copied, then at most once per interval, and once at the end. A report
 * between entries (the walk before a tree's copy, directories made,
 * sources removed) runs it only once an interval has passed since the
 * transfer began, so that a quick tree leaves the first run to the
 * bytes, with the totals known. Keeps the completion that stopped the
 * transfer.
 */
struct ProgressScript {
    Tcl_Interp *interp;
    const char *script;		/* null: no -progress, and no reports */
    gint64 last = 0;		/* when it last ran; 0: the first report
				 * of the copy runs it at once */
    gint64 start = g_get_monotonic_time();
    int code = TCL_OK;		/* the completion that stopped the transfer,
				 * or the final run's */

    bool operator()(const giolayer::TransferProgress &where) {
	gint64 now = g_get_monotonic_time();
	gint64 since = last != 0 ? last : where.between ? start : 0;
	if (!where.final && since != 0 && now - since < progressInterval) {
	    return true;
	}
	last = now;
	vokil::SubstTable subst(progressSubst);
	vokil::ObjRef done(Tcl_NewWideIntObj(
		static_cast<Tcl_WideInt>(where.done)));
	vokil::ObjRef total(Tcl_NewWideIntObj(
		static_cast<Tcl_WideInt>(where.total)));
	vokil::ObjRef filesDone(Tcl_NewWideIntObj(
		static_cast<Tcl_WideInt>(where.filesDone)));
	vokil::ObjRef filesTotal(Tcl_NewWideIntObj(
		static_cast<Tcl_WideInt>(where.filesTotal)));
	subst[SUBST_C].val.objPtr = done.get();
	subst[SUBST_T].val.objPtr = total.get();
	subst[SUBST_f].val.objPtr = filesDone.get();
	subst[SUBST_F].val.objPtr = filesTotal.get();
	std::string source = vokilvfs::nameToText(where.source);
	std::string target = vokilvfs::nameToText(where.target);
	subst[SUBST_S].val.strPtr = const_cast<char *>(source.c_str());
	subst[SUBST_D].val.strPtr = const_cast<char *>(target.c_str());
	int result = vokilPercentSubstAndEval(interp, subst.get(), script, 0);
	if (result == TCL_OK || result == TCL_CONTINUE) {
	    return true;
	}
	code = result;
	return false;
    }
};

/*
 * A failure of the layer that concerns an entry of a tree: the entry's
 * path (as %s shows it) goes last in errorCode, after the detail (empty
 * when there is none), and into errorInfo.
 */
int
failAtEntry(
    Tcl_Interp *interp,
    const giolayer::Status &status,
    const std::string &entry)	/* the entry's name text */
{
    vokilvfs::fail(interp, status);
    std::string text = vokilvfs::nameToText(entry);
    vokil::ObjRef options(Tcl_GetReturnOptions(interp, TCL_ERROR));
    vokil::ObjRef key(Tcl_NewStringObj("-errorcode", -1));
    Tcl_Obj *code = nullptr;
    Tcl_DictObjGet(nullptr, options.get(), key.get(), &code);
    Tcl_Obj *named = code != nullptr ? Tcl_DuplicateObj(code)
	    : Tcl_NewListObj(0, nullptr);
    if (status.detail().empty()) {
	Tcl_ListObjAppendElement(nullptr, named, Tcl_NewObj());
    }
    Tcl_ListObjAppendElement(nullptr, named, Tcl_NewStringObj(text.data(),
	    static_cast<int>(text.size())));
    Tcl_SetObjErrorCode(interp, named);
    std::string info = "\n    (at \"" + text + "\")";
    Tcl_AddErrorInfo(interp, info.c_str());
    return TCL_ERROR;
}

/*
 * The command's answer once the layer is done: the script's completion
 * when it stopped the transfer (break: "Operation cancelled"; after the
 * end only an error counts), else the layer's failure, else empty.
 */
int
transferResult(
    Tcl_Interp *interp,
    const ProgressScript &progress,
    const giolayer::TransferOutcome &outcome)
{
    const giolayer::Status &status = outcome.status;
    if (progress.code == TCL_BREAK) {
	if (status.ok()) {
	    /* A break in the final run: there was nothing left to stop. */
	    Tcl_ResetResult(interp);
	    return TCL_OK;
	}
	Tcl_ResetResult(interp);
	return vokilvfs::fail(interp,
		giolayer::Status(giolayer::Result::Cancelled));
    }
    if (progress.code != TCL_OK) {
	if (progress.code == TCL_ERROR) {
	    Tcl_AddErrorInfo(interp, "\n    (\"-progress\" script)");
	}
	return progress.code;
    }
    Tcl_ResetResult(interp);
    if (status.ok()) {
	return TCL_OK;
    }
    if (!outcome.entry.empty()) {
	return failAtEntry(interp, status, outcome.entry);
    }
    return vokilvfs::fail(interp, status);
}

/*
 *----------------------------------------------------------------------
 *
 * transferCmd --
 *
 *	vokil::transfer copy source target ?-overwrite bool? ?-recursive bool?
 *		?-progress script? ?-preserve bool? ?-followLinks bool?
 *	vokil::transfer move source target ?-overwrite bool?
 *		?-progress script? ?-preserve bool?
 *
 * Results:
 *	TCL_OK with an empty result; TCL_ERROR with the file layer's
 *	description ("Operation cancelled" after a break in the script); or
 *	the completion of the progress script that stopped the transfer.
 *
 * Side effects:
 *	Copies, or moves; runs the progress script.
 *
 *----------------------------------------------------------------------
 */

template <std::size_t N>
int
transferCmd(
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words: 4 or more */
    Tcl_Obj *const objv[],	/* the words of vokil::transfer */
    const VokilOptionEntry (&table)[N],	/* copyOpts or moveOpts */
    bool moving)		/* move rather than copy */
{
    vokil::OptionTable opts(table);
    if (opts.parse(interp, objc - 3, objv + 3) != TCL_OK) {
	return TCL_ERROR;
    }
    giolayer::TransferOptions options;
    ProgressScript progress{interp, nullptr};
    if (moving) {
	options.overwrite = opts.given(MOVE_OVERWRITE)
		&& opts[MOVE_OVERWRITE].val.intValue;
	if (opts.given(MOVE_PROGRESS)) {
	    progress.script = opts[MOVE_PROGRESS].val.strPtr;
	}
	options.preserve = !opts.given(MOVE_PRESERVE)
		|| opts[MOVE_PRESERVE].val.intValue;
    } else {
	options.overwrite = opts.given(COPY_OVERWRITE)
		&& opts[COPY_OVERWRITE].val.intValue;
	options.recursive = opts.given(COPY_RECURSIVE)
		&& opts[COPY_RECURSIVE].val.intValue;
	if (opts.given(COPY_PROGRESS)) {
	    progress.script = opts[COPY_PROGRESS].val.strPtr;
	}
	options.preserve = !opts.given(COPY_PRESERVE)
		|| opts[COPY_PRESERVE].val.intValue;
	options.followLinks = opts.given(COPY_FOLLOW_LINKS)
		&& opts[COPY_FOLLOW_LINKS].val.intValue;
    }

    /* The words may go while the script runs: the layer gets copies. */
    std::string source = vokilvfs::textToName(objv[2]);
    std::string target = vokilvfs::textToName(objv[3]);
    /* Without a script the layer is asked for no reports at all. */
    giolayer::ProgressSink sink;
    if (progress.script != nullptr) {
	sink = std::ref(progress);
    }
    vokil::Preserved keep(interp);
    giolayer::TransferOutcome outcome = moving
	    ? giolayer::move(source.c_str(), target.c_str(), options, sink)
	    : giolayer::copy(source.c_str(), target.c_str(), options, sink);
    return transferResult(interp, progress, outcome);
}

/* The rows of move (moving true) and copy. */
template <bool moving>
int
transferRow(
    ClientData,			/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[])	/* the words of vokil::transfer */
{
    return moving ? transferCmd(interp, objc, objv, moveOpts, true)
	    : transferCmd(interp, objc, objv, copyOpts, false);
}

/* vokil::transfer trash path */
int
trashCmd(
    ClientData,			/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int,			/* number of words: 3 */
    Tcl_Obj *const objv[])	/* the words of vokil::transfer */
{
    giolayer::Status status =
	    giolayer::trash(vokilvfs::textToName(objv[2]).c_str());
    return status.ok() ? TCL_OK : vokilvfs::fail(interp, status);
}

/* The subcommands of vokil::transfer and the words that may follow. */
const vokil::Subcommand transferSubcommands[] = {
    {"copy", transferRow<false>, 2, -1, "source target ?-overwrite bool?"
	    " ?-recursive bool? ?-progress script? ?-preserve bool?"
	    " ?-followLinks bool?"},
    {"move", transferRow<true>, 2, -1,
	    "source target ?-overwrite bool? ?-progress script?"
	    " ?-preserve bool?"},
    {"trash", trashCmd, 1, 1, "path"},
    {nullptr, nullptr, 0, 0, nullptr}
};

} // anonymous namespace

/*
 *----------------------------------------------------------------------
 *
 * vokilTransferCmd --
 *
 *	vokil::transfer subCommand ?arg ...?
 *	Looks the subcommand up (whole words only) and serves it.
 *
 * Results:
 *	A standard Tcl result.
 *
 * Side effects:
 *	Whatever the subcommand does to the file systems.
 *
 *----------------------------------------------------------------------
 */

extern "C" int
vokilTransferCmd(
    ClientData clientData,	/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[]) noexcept	/* the words */
{
    return vokil::dispatch(clientData, interp, objc, objv,
	    transferSubcommands, "subCommand ?arg ...?");
}
