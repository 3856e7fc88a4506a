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
    {nullptr, 0, nullptr, nullptr, 0, {nullptr}}
};
const VokilOptionEntry moveOpts[] = {
    {"-overwrite", VOKIL_BOOLEAN, nullptr, nullptr, 0, {nullptr}},
    {"-progress", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {nullptr, 0, nullptr, nullptr, 0, {nullptr}}
};
enum { COPY_OVERWRITE, COPY_RECURSIVE, COPY_PROGRESS };
enum { MOVE_OVERWRITE, MOVE_PROGRESS };

/* Percent substitutions of -progress. */
const VokilSubstEntry progressSubst[] = {
    {'c', VOKIL_OBJECT, {nullptr}},	/* bytes done */
    {'t', VOKIL_OBJECT, {nullptr}},	/* bytes in all */
    {'s', VOKIL_STRING, {nullptr}},	/* the source being copied */
    {'d', VOKIL_STRING, {nullptr}},	/* its target */
    {0, 0, {nullptr}}
};
enum { SUBST_C, SUBST_T, SUBST_S, SUBST_D };

/* Microseconds between two runs of a progress script, at the least. */
constexpr gint64 progressInterval = 100000;

/*
 * The progress script of one transfer: run at the first report, then at
 * most once per interval while the bytes go, and once at the end. Keeps the completion that
 * stopped the transfer.
 */
struct ProgressScript {
    Tcl_Interp *interp;
    const char *script;		/* null: no -progress */
    gint64 last = 0;		/* when it last ran; 0: the first report
				 * runs it at once */
    int code = TCL_OK;		/* the completion that stopped the transfer,
				 * or the final run's */

    bool operator()(const giolayer::TransferProgress &where) {
	if (script == nullptr) {
	    return true;
	}
	gint64 now = g_get_monotonic_time();
	if (!where.final && last != 0 && now - last < progressInterval) {
	    return true;
	}
	last = now;
	vokil::SubstTable subst(progressSubst);
	vokil::ObjRef done(Tcl_NewWideIntObj(
		static_cast<Tcl_WideInt>(where.done)));
	vokil::ObjRef total(Tcl_NewWideIntObj(
		static_cast<Tcl_WideInt>(where.total)));
	subst[SUBST_C].val.objPtr = done.get();
	subst[SUBST_T].val.objPtr = total.get();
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
 * The command's answer once the layer is done: the script's completion
 * when it stopped the transfer (break: "Operation cancelled"; after the
 * end only an error counts), else the layer's failure, else empty.
 */
int
transferResult(
    Tcl_Interp *interp,
    const ProgressScript &progress,
    const giolayer::Status &status)
{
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
    return status.ok() ? TCL_OK : vokilvfs::fail(interp, status);
}

/*
 *----------------------------------------------------------------------
 *
 * transferCmd --
 *
 *	vokil::transfer copy source target ?-overwrite bool? ?-recursive bool?
 *		?-progress script?
 *	vokil::transfer move source target ?-overwrite bool?
 *		?-progress script?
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
    } else {
	options.overwrite = opts.given(COPY_OVERWRITE)
		&& opts[COPY_OVERWRITE].val.intValue;
	options.recursive = opts.given(COPY_RECURSIVE)
		&& opts[COPY_RECURSIVE].val.intValue;
	if (opts.given(COPY_PROGRESS)) {
	    progress.script = opts[COPY_PROGRESS].val.strPtr;
	}
    }

    /* The words may go while the script runs: the layer gets copies. */
    std::string source = vokilvfs::textToName(objv[2]);
    std::string target = vokilvfs::textToName(objv[3]);
    giolayer::ProgressSink sink = std::ref(progress);
    vokil::Preserved keep(interp);
    giolayer::Status status = moving
	    ? giolayer::move(source.c_str(), target.c_str(), options, sink)
	    : giolayer::copy(source.c_str(), target.c_str(), options, sink);
    return transferResult(interp, progress, status);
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
	    " ?-recursive bool? ?-progress script?"},
    {"move", transferRow<true>, 2, -1,
	    "source target ?-overwrite bool? ?-progress script?"},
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
