/*
 * transfer.cpp --
 *
 *	Copy, move and trash on GIO. A file is copied by g_file_copy, which
 *	goes server-side (or in the kernel) where the backend can; a tree is
 *	walked here, since GIO copies no directories: directories are made,
 *	files copied, links copied as links, and the directory's attributes
 *	copied once its entries are in. Before a tree is copied it is walked
 *	once to learn the bytes in all, so that progress reports can say how
 *	far the whole transfer is.
 *
 *	Every GIO call of a transfer shares one GCancellable; a progress sink
 *	that answers false cancels it, and the transfer ends with "Operation
 *	cancelled" at GIO's next look (between chunks).
 */

#include "transfer.h"

#include "pathtext.h"

namespace {

using giolayer::Result;
using giolayer::Status;
using vokil::GErrorSlot;
using vokil::GObj;

/* What a tree walk reads of an entry. */
const char entryAttributes[] = G_FILE_ATTRIBUTE_STANDARD_NAME ","
	G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE;

/* One transfer under way. */
struct Job {
    Job(const giolayer::TransferOptions &opts,
	    const giolayer::ProgressSink &sink)
	: options(opts), progress(sink) {}

    const giolayer::TransferOptions &options;
    const giolayer::ProgressSink &progress;
    GObj<GCancellable> cancellable{g_cancellable_new()};
    std::uint64_t total = 0;	/* bytes of the whole transfer */
    std::uint64_t finished = 0;	/* bytes of the files completed */
    std::string source;		/* the file being copied, as path text */
    std::string target;
    bool stopped = false;	/* the sink said stop */

    /* Hands the sink where the transfer stands; false once stopped. */
    bool report(std::uint64_t current, bool final) {
	if (stopped) {
	    return false;
	}
	giolayer::TransferProgress where{finished + current, total, source,
		target, final};
	bool go = false;
	try {
	    go = progress(where);
	} catch (...) {
	    /* No exception goes back through GIO; it stops the transfer. */
	}
	if (!go && !final) {
	    stopped = true;
	    g_cancellable_cancel(cancellable.get());
	}
	return go;
    }

    /* A failure of GIO, or the stop that made GIO give up. */
    Status failure(const GError *error) const {
	if (stopped) {
	    return Result::Cancelled;
	}
	return giolayer::statusFromGError(error);
    }

    GCancellable *cancel() const { return cancellable.get(); }
};

/* GIO's progress callback: one call per chunk copied. */
void
progressProc(
    goffset current,		/* bytes of this file copied */
    goffset,			/* bytes of this file; not used */
    gpointer data) noexcept	/* the Job */
{
    static_cast<Job *>(data)->report(static_cast<std::uint64_t>(current),
	    false);
}

/* Whether anything, a dangling link included, is at file. */
bool
present(
    GFile *file)
{
    return g_file_query_file_type(file, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
	    nullptr) != G_FILE_TYPE_UNKNOWN;
}

/* Whether target is source or lies below it. */
bool
inside(
    GFile *target,
    GFile *source)
{
    return g_file_equal(target, source) || g_file_has_prefix(target, source);
}

/*
 * Adds the bytes of the regular files below dir to job.total. Fails as
 * reading the tree would, before anything has been written.
 */
Status
measureTree(
    Job &job,
    GFile *dir)
{
    GErrorSlot err;
    GObj<GFileEnumerator> entries(g_file_enumerate_children(dir,
	    entryAttributes, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, job.cancel(),
	    err.out()));
    if (!entries) {
	return job.failure(err.get());
    }
    for (;;) {
	GObj<GFileInfo> info(g_file_enumerator_next_file(entries.get(),
		job.cancel(), err.out()));
	if (!info) {
	    break;
	}
	GFileType type = g_file_info_get_file_type(info.get());
	if (type == G_FILE_TYPE_DIRECTORY) {
	    GObj<GFile> child(g_file_get_child(dir,
		    g_file_info_get_name(info.get())));
	    Status status = measureTree(job, child.get());
	    if (!status) {
		return status;
	    }
	} else if (type == G_FILE_TYPE_REGULAR) {
	    job.total += static_cast<std::uint64_t>(
		    g_file_info_get_size(info.get()));
	}
    }
    if (err) {
	return job.failure(err.get());
    }
    return {};
}

/* How long a stopped copy to another backend looks for a late target. */
constexpr int lateChecks = 30;
constexpr gulong lateCheckMicroseconds = 100000;

/*
 * Removes what a failed copy wrote at target. A GVfs daemon may finish a
 * transfer that its client gave up (WebDAV's backend completes a cancelled
 * upload on its own, after the copy has returned): for a stopped copy to
 * such a location, a target that is not there yet is looked for a while
 * longer, and removed when it comes.
 */
void
removePartial(
    GFile *target,
    bool late)			/* the copy was stopped, to another backend */
{
    if (g_file_delete(target, nullptr, nullptr) || !late) {
	return;
    }
    for (int i = 0; i < lateChecks; i++) {
	g_usleep(lateCheckMicroseconds);
	if (present(target)) {
	    g_file_delete(target, nullptr, nullptr);
	    return;
	}
    }
}

/*
 * Copies one file (or link, with NOFOLLOW in flags). On failure, what was
 * written goes again, unless something was at the target before.
 */
Status
copyFile(
    Job &job,
    GFile *source,
    GFile *target,
    std::uint64_t size,		/* the source's size, for the progress */
    GFileCopyFlags flags)
{
    bool existed = present(target);
    if (job.options.overwrite) {
	flags = static_cast<GFileCopyFlags>(flags | G_FILE_COPY_OVERWRITE);
    }
    GErrorSlot err;
    if (!g_file_copy(source, target, flags, job.cancel(), progressProc, &job,
	    err.out())) {
	if (!existed) {
	    removePartial(target, job.stopped && !g_file_is_native(target));
	}
	return job.failure(err.get());
    }
    job.finished += size;
    return {};
}

/*
 * Copies the tree below source into target, made here, or merged into
 * when it is a directory already and overwriting is allowed. The texts
 * name source and target for the progress reports.
 */
Status
copyTree(
    Job &job,
    GFile *source,
    GFile *target,
    const std::string &sourceText,
    const std::string &targetText)
{
    GErrorSlot err;
    if (!g_file_make_directory(target, job.cancel(), err.out())) {
	bool merge = job.options.overwrite
		&& g_error_matches(err.get(), G_IO_ERROR, G_IO_ERROR_EXISTS)
		&& g_file_query_file_type(target,
			G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, job.cancel())
			== G_FILE_TYPE_DIRECTORY;
	if (!merge) {
	    return job.failure(err.get());
	}
	g_clear_error(err.out());
    }

    GObj<GFileEnumerator> entries(g_file_enumerate_children(source,
	    entryAttributes, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, job.cancel(),
	    err.out()));
    if (!entries) {
	return job.failure(err.get());
    }
    for (;;) {
	GObj<GFileInfo> info(g_file_enumerator_next_file(entries.get(),
		job.cancel(), err.out()));
	if (!info) {
	    break;
	}
	const char *name = g_file_info_get_name(info.get());
	GObj<GFile> from(g_file_get_child(source, name));
	GObj<GFile> to(g_file_get_child(target, name));
	std::string fromText = giolayer::joinText(sourceText, name);
	std::string toText = giolayer::joinText(targetText, name);
	Status status;
	if (g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY) {
	    status = copyTree(job, from.get(), to.get(), fromText, toText);
	} else {
	    job.source = fromText;
	    job.target = toText;
	    std::uint64_t size = g_file_info_get_file_type(info.get())
		    == G_FILE_TYPE_REGULAR ? static_cast<std::uint64_t>(
			    g_file_info_get_size(info.get())) : 0;
	    status = copyFile(job, from.get(), to.get(), size,
		    G_FILE_COPY_NOFOLLOW_SYMLINKS);
	}
	if (!status) {
	    return status;
	}
    }
    if (err) {
	return job.failure(err.get());
    }
    /* Last, so that a read-only directory could take its entries. */
    g_file_copy_attributes(source, target, G_FILE_COPY_NOFOLLOW_SYMLINKS,
	    job.cancel(), nullptr);
    return {};
}

/* Removes file, and below it first when it is a directory. */
Status
removeTree(
    GFile *file)
{
    GErrorSlot err;
    if (g_file_query_file_type(file, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
	    nullptr) == G_FILE_TYPE_DIRECTORY) {
	GObj<GFileEnumerator> entries(g_file_enumerate_children(file,
		G_FILE_ATTRIBUTE_STANDARD_NAME,
		G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, err.out()));
	if (!entries) {
	    return giolayer::statusFromGError(err.get());
	}
	for (;;) {
	    GObj<GFileInfo> info(g_file_enumerator_next_file(entries.get(),
		    nullptr, err.out()));
	    if (!info) {
		break;
	    }
	    GObj<GFile> child(g_file_get_child(file,
		    g_file_info_get_name(info.get())));
	    Status status = removeTree(child.get());
	    if (!status) {
		return status;
	    }
	}
	if (err) {
	    return giolayer::statusFromGError(err.get());
	}
    }
    if (!g_file_delete(file, nullptr, err.out())) {
	return giolayer::statusFromGError(err.get());
    }
    return {};
}

/*
 * Copies what source is (described by info) to target: a tree or one
 * file. flags say whether a link at the top is followed.
 */
Status
copyWhole(
    Job &job,
    GFile *source,
    GFile *target,
    GFileInfo *info,
    GFileCopyFlags flags)
{
    if (g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY) {
	Status status = measureTree(job, source);
	if (!status) {
	    return status;
	}
	/* Copies: the walk moves job.source and job.target on. */
	std::string sourceText = job.source;
	std::string targetText = job.target;
	return copyTree(job, source, target, sourceText, targetText);
    }
    std::uint64_t size = static_cast<std::uint64_t>(
	    g_file_info_get_size(info));
    job.total = size;
    return copyFile(job, source, target, size, flags);
}

/* The two ends of a transfer, or the failure to name them. */
struct Ends {
    GObj<GFile> source;
    GObj<GFile> target;
};

Status
resolve(
    const char *sourceText,
    const char *targetText,
    Ends &ends)
{
    auto source = giolayer::fileFromText(sourceText);
    if (!source) {
	return source.status();
    }
    auto target = giolayer::fileFromText(targetText);
    if (!target) {
	return target.status();
    }
    ends.source = std::move(*source);
    ends.target = std::move(*target);
    return {};
}

/* The report after a transfer that ended well, with the texts given. */
Status
finish(
    Job &job,
    const char *sourceText,
    const char *targetText)
{
    job.source = sourceText;
    job.target = targetText;
    job.finished = job.total;
    job.report(0, true);
    return {};
}

} // namespace

namespace giolayer {

Status
copy(const char *sourceText, const char *targetText,
	const TransferOptions &options, const ProgressSink &progress)
{
    Ends ends;
    Status status = resolve(sourceText, targetText, ends);
    if (!status) {
	return status;
    }
    Job job(options, progress);
    job.source = sourceText;
    job.target = targetText;

    /* The top source is followed, as cp does with a link it is given. */
    GErrorSlot err;
    GObj<GFileInfo> info(g_file_query_info(ends.source.get(),
	    entryAttributes, G_FILE_QUERY_INFO_NONE, job.cancel(), err.out()));
    if (!info) {
	return job.failure(err.get());
    }
    if (!options.overwrite && present(ends.target.get())) {
	return Result::FileExists;
    }
    if (g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY) {
	if (!options.recursive) {
	    return Result::IsDirectory;
	}
	if (inside(ends.target.get(), ends.source.get())) {
	    return Result::BadParameters;
	}
    }
    status = copyWhole(job, ends.source.get(), ends.target.get(), info.get(),
	    G_FILE_COPY_NONE);
    if (!status) {
	return status;
    }
    return finish(job, sourceText, targetText);
}

Status
move(const char *sourceText, const char *targetText,
	const TransferOptions &options, const ProgressSink &progress)
{
    Ends ends;
    Status status = resolve(sourceText, targetText, ends);
    if (!status) {
	return status;
    }
    Job job(options, progress);
    job.source = sourceText;
    job.target = targetText;

    /* A link is moved as the link it is. */
    GErrorSlot err;
    GObj<GFileInfo> info(g_file_query_info(ends.source.get(),
	    entryAttributes, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, job.cancel(),
	    err.out()));
    if (!info) {
	return job.failure(err.get());
    }
    if (!options.overwrite && present(ends.target.get())) {
	return Result::FileExists;
    }
    bool directory = g_file_info_get_file_type(info.get())
	    == G_FILE_TYPE_DIRECTORY;
    if (directory && inside(ends.target.get(), ends.source.get())) {
	return Result::BadParameters;
    }

    GFileCopyFlags flags = static_cast<GFileCopyFlags>(
	    G_FILE_COPY_NOFOLLOW_SYMLINKS | G_FILE_COPY_NO_FALLBACK_FOR_MOVE
	    | (options.overwrite ? G_FILE_COPY_OVERWRITE : 0));
    if (!directory) {
	job.total = static_cast<std::uint64_t>(g_file_info_get_size(info.get()));
    }
    /* A rename reports only at its end. */
    if (g_file_move(ends.source.get(), ends.target.get(), flags,
	    job.cancel(), nullptr, nullptr, err.out())) {
	return finish(job, sourceText, targetText);
    }
    job.total = 0;
    /*
     * No rename (another file system or backend, or a directory to merge
     * into): copy, and remove the source once the copy is complete.
     */
    if (!g_error_matches(err.get(), G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED)
	    && !g_error_matches(err.get(), G_IO_ERROR,
		    G_IO_ERROR_WOULD_RECURSE)
	    && !g_error_matches(err.get(), G_IO_ERROR,
		    G_IO_ERROR_WOULD_MERGE)) {
	return job.failure(err.get());
    }
    status = copyWhole(job, ends.source.get(), ends.target.get(), info.get(),
	    G_FILE_COPY_NOFOLLOW_SYMLINKS);
    if (!status) {
	return status;
    }
    status = removeTree(ends.source.get());
    if (!status) {
	return status;
    }
    return finish(job, sourceText, targetText);
}

Status
trash(const char *text)
{
    auto file = fileFromText(text);
    if (!file) {
	return file.status();
    }
    GErrorSlot err;
    if (!g_file_trash(file->get(), nullptr, err.out())) {
	return statusFromGError(err.get());
    }
    return {};
}

} // namespace giolayer
