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
 *	Every GIO call of a transfer goes through the backend of the end it
 *	touches (Backend::callOn: a volume not mounted yet is mounted, a
 *	stale mount caught up with, no password in a message), and all share
 *	one GCancellable; a progress sink that answers false cancels it, and
 *	the transfer ends with "Operation cancelled" at GIO's next look
 *	(between chunks).
 */

#include "transfer.h"

#include "backend.h"
#include "paths.h"

namespace giolayer {

namespace {

using GioCall = std::function<bool(GError **)>;

/* What a tree walk reads of an entry. */
const char entryAttributes[] = G_FILE_ATTRIBUTE_STANDARD_NAME ","
	G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE;

/* One end of a transfer. */
struct End : ServedLocation {
    bool local() const { return backend().localPath() != nullptr; }
};

/* The two ends that a transfer's path texts name, or why there are none. */
struct Ends {
    End source;
    End target;
};

Expected<Ends>
endsOf(
    const char *sourceText,
    const char *targetText)
{
    Expected<ServedLocation> source = serveScriptText(sourceText);
    if (!source) {
	return source.status();
    }
    Expected<ServedLocation> target = serveScriptText(targetText);
    if (!target) {
	return target.status();
    }
    return Ends{{std::move(source.value())}, {std::move(target.value())}};
}

/* One transfer under way. */
struct Job {
    Job(const Ends &ends, const char *sourceText, const char *targetText,
	    const TransferOptions &opts, const ProgressSink &sink)
	: sourceEnd(ends.source), targetEnd(ends.target), options(opts),
	  progress(sink), sourceShown(shownText(sourceText)),
	  targetShown(shownText(targetText)), source(sourceShown),
	  target(targetShown) {}

    const End &sourceEnd;
    const End &targetEnd;
    const TransferOptions &options;
    const ProgressSink &progress;
    /* The texts given, as the reports show them: without a password. */
    const std::string sourceShown;
    const std::string targetShown;
    GObj<GCancellable> cancellable{g_cancellable_new()};
    std::uint64_t total = 0;	/* bytes of the whole transfer */
    std::uint64_t finished = 0;	/* bytes of the files completed */
    std::string source;		/* the file being copied, as shown */
    std::string target;
    bool stopped = false;	/* the sink said stop */
    int gioCode = 0;		/* G_IO_ERROR code of the last failed call,
				 * -1 for another domain */

    /* Hands the sink where the transfer stands; false once stopped. */
    bool report(std::uint64_t current, bool final) {
	if (stopped) {
	    return false;
	}
	TransferProgress where{finished + current, total, source, target,
		final};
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

    /*
     * The one way a transfer calls GIO: on file, of the end at, through
     * its backend. A failure after the sink said stop is "Operation
     * cancelled"; the two failures of copy and move that GnomeVFS named
     * otherwise are folded in here: a directory copied without recursion
     * is "Is a directory", a directory merged into another "File
     * exists".
     */
    Status call(const End &at, GFile *file, const GioCall &gioCall,
	    bool makingLinks = false) {
	gioCode = 0;
	Status status = at.backend().callOn(file, [&](GError **error) {
	    if (gioCall(error)) {
		return true;
	    }
	    gioCode = *error != nullptr && (*error)->domain == G_IO_ERROR
		    ? (*error)->code : -1;
	    return false;
	}, makingLinks);
	if (status.ok()) {
	    return status;
	}
	if (stopped) {
	    return Result::Cancelled;
	}
	switch (gioCode) {
	case G_IO_ERROR_WOULD_RECURSE:
	    return Status(Result::IsDirectory, status.detail());
	case G_IO_ERROR_WOULD_MERGE:
	    return Status(Result::FileExists, status.detail());
	default:
	    return status;
	}
    }

    /*
     * The end that a call touching both is made through: the one that
     * is not local, the target when neither is.
     */
    const End &remoteEnd() const {
	return targetEnd.local() ? sourceEnd : targetEnd;
    }

    /* What is at file, of the end at, without following a link. */
    Expected<GObj<GFileInfo>> query(const End &at, GFile *file,
	    GFileQueryInfoFlags flags) {
	GObj<GFileInfo> info;
	Status status = call(at, file, [&](GError **error) {
	    info.reset(g_file_query_info(file, entryAttributes, flags,
		    cancel(), error));
	    return info != nullptr;
	});
	if (!status) {
	    return status;
	}
	return info;
    }

    /*
     * Whether anything, a dangling link included, is at file, of the
     * end at; a failure other than finding nothing is returned as such.
     */
    Expected<bool> present(const End &at, GFile *file) {
	Expected<GObj<GFileInfo>> info = query(at, file,
		G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS);
	if (info) {
	    return true;
	}
	if (info.result() == Result::NotFound
		|| info.result() == Result::NotADirectory) {
	    return false;
	}
	return info.status();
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

/* Whether target is source or lies below it. */
bool
inside(
    GFile *target,
    GFile *source)
{
    return g_file_equal(target, source) || g_file_has_prefix(target, source);
}

/*
 * Calls each (GFileInfo *, returning a Status) for every entry of dir, a
 * directory of the end at, with the attributes asked for, in the order
 * GIO gives them. Stops at the first failure, of the listing or of each.
 */
template <class Each>
Status
forEachEntry(
    Job &job,
    const End &at,
    GFile *dir,
    const char *attributes,
    GCancellable *cancel,	/* the job's, or none */
    Each each)
{
    GObj<GFileEnumerator> entries;
    Status status = job.call(at, dir, [&](GError **error) {
	entries.reset(g_file_enumerate_children(dir, attributes,
		G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancel, error));
	return entries != nullptr;
    });
    while (status) {
	GObj<GFileInfo> info;
	status = job.call(at, dir, [&](GError **error) {
	    info.reset(g_file_enumerator_next_file(entries.get(), cancel,
		    error));
	    return info != nullptr || *error == nullptr;
	});
	if (!status || !info) {
	    break;
	}
	status = each(info.get());
    }
    return status;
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
    return forEachEntry(job, job.sourceEnd, dir, entryAttributes,
	    job.cancel(), [&](GFileInfo *info) {
	GFileType type = g_file_info_get_file_type(info);
	if (type == G_FILE_TYPE_DIRECTORY) {
	    GObj<GFile> child(g_file_get_child(dir,
		    g_file_info_get_name(info)));
	    return measureTree(job, child.get());
	}
	if (type == G_FILE_TYPE_REGULAR) {
	    job.total += static_cast<std::uint64_t>(
		    g_file_info_get_size(info));
	}
	return Status();
    });
}

/* How long a stopped copy to another backend looks for a late target. */
constexpr int lateChecks = 30;
constexpr gulong lateCheckMicroseconds = 100000;

/*
 * Removes what a failed copy wrote at target, a location just reached
 * (so mounted), with no cancellable: the job's may be cancelled. A GVfs
 * daemon may finish a transfer that its client gave up (WebDAV's backend
 * completes a cancelled upload on its own, after the copy has returned):
 * for a stopped copy to such a location, a target that is not there yet
 * is looked for a while longer, and removed when it comes.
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
	if (g_file_query_file_type(target, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
		nullptr) != G_FILE_TYPE_UNKNOWN) {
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
    bool existed,		/* something was at target before */
    std::uint64_t size,		/* the source's size, for the progress */
    GFileCopyFlags flags)
{
    if (job.options.overwrite) {
	flags = static_cast<GFileCopyFlags>(flags | G_FILE_COPY_OVERWRITE);
    }
    Status status = job.call(job.remoteEnd(), target, [&](GError **error) {
	return g_file_copy(source, target, flags, job.cancel(), progressProc,
		&job, error) != FALSE;
    });
    if (!status) {
	if (!existed) {
	    removePartial(target, job.stopped && !job.targetEnd.local());
	}
	return status;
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
    const End &from = job.sourceEnd;
    const End &to = job.targetEnd;
    Status status = job.call(to, target, [&](GError **error) {
	return g_file_make_directory(target, job.cancel(), error) != FALSE;
    }, true);
    if (!status) {
	bool merge = job.options.overwrite && job.gioCode == G_IO_ERROR_EXISTS
		&& g_file_query_file_type(target,
			G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, job.cancel())
			== G_FILE_TYPE_DIRECTORY;
	if (!merge) {
	    return status;
	}
    }

    status = forEachEntry(job, from, source, entryAttributes, job.cancel(),
	    [&](GFileInfo *info) {
	const char *name = g_file_info_get_name(info);
	GObj<GFile> child(g_file_get_child(source, name));
	GObj<GFile> copied(g_file_get_child(target, name));
	std::string childText = joinText(sourceText, name);
	std::string copiedText = joinText(targetText, name);
	GFileType type = g_file_info_get_file_type(info);
	if (type == G_FILE_TYPE_DIRECTORY) {
	    return copyTree(job, child.get(), copied.get(), childText,
		    copiedText);
	}
	job.source = childText;
	job.target = copiedText;
	Expected<bool> existed = job.present(to, copied.get());
	if (!existed) {
	    return existed.status();
	}
	std::uint64_t size = type == G_FILE_TYPE_REGULAR
		? static_cast<std::uint64_t>(g_file_info_get_size(info)) : 0;
	return copyFile(job, child.get(), copied.get(), *existed, size,
		G_FILE_COPY_NOFOLLOW_SYMLINKS);
    });
    if (!status) {
	return status;
    }
    /* Last, so that a read-only directory could take its entries. */
    (void) job.call(to, target, [&](GError **error) {
	return g_file_copy_attributes(source, target,
		G_FILE_COPY_NOFOLLOW_SYMLINKS, job.cancel(), error) != FALSE;
    });
    return {};
}

/*
 * Removes file, of the source end, and below it first when it is a
 * directory. No cancellable: the copy before it is complete.
 */
Status
removeTree(
    Job &job,
    GFile *file)
{
    const End &at = job.sourceEnd;
    if (g_file_query_file_type(file, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
	    nullptr) == G_FILE_TYPE_DIRECTORY) {
	Status status = forEachEntry(job, at, file,
		G_FILE_ATTRIBUTE_STANDARD_NAME, nullptr, [&](GFileInfo *info) {
	    GObj<GFile> child(g_file_get_child(file,
		    g_file_info_get_name(info)));
	    return removeTree(job, child.get());
	});
	if (!status) {
	    return status;
	}
    }
    return job.call(at, file, [&](GError **error) {
	return g_file_delete(file, nullptr, error) != FALSE;
    });
}

/*
 * Copies what the source end is (described by info) to the target end:
 * a tree or one file. flags say whether a link at the top is followed.
 */
Status
copyWhole(
    Job &job,
    GFileInfo *info,
    bool existed,		/* something is at the target */
    GFileCopyFlags flags)
{
    GFile *source = job.sourceEnd.file.get();
    GFile *target = job.targetEnd.file.get();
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
    return copyFile(job, source, target, existed, size, flags);
}

/* The report after a transfer that ended well, with the texts given. */
Status
finish(
    Job &job)
{
    job.source = job.sourceShown;
    job.target = job.targetShown;
    job.finished = job.total;
    job.report(0, true);
    return {};
}

/*
 * What copy and move learn first: what the source is (its top link
 * followed as asked), and whether the target is there already, which
 * without overwrite is "File exists". Looking at both ends mounts them.
 */
struct Found {
    GObj<GFileInfo> info;
    bool existed;
};

Expected<Found>
look(
    Job &job,
    GFileQueryInfoFlags follow)	/* how the top source is looked at */
{
    Expected<GObj<GFileInfo>> info = job.query(job.sourceEnd,
	    job.sourceEnd.file.get(), follow);
    if (!info) {
	return info.status();
    }
    Expected<bool> existed = job.present(job.targetEnd,
	    job.targetEnd.file.get());
    if (!existed) {
	return existed.status();
    }
    if (*existed && !job.options.overwrite) {
	return Status(Result::FileExists);
    }
    return Found{std::move(info.value()), *existed};
}

} // namespace

Status
copy(const char *sourceText, const char *targetText,
	const TransferOptions &options, const ProgressSink &progress)
{
    Expected<Ends> ends = endsOf(sourceText, targetText);
    if (!ends) {
	return ends.status();
    }
    const End &source = ends->source;
    const End &target = ends->target;
    Job job(*ends, sourceText, targetText, options, progress);

    /* The top source is followed, as cp does with a link it is given. */
    Expected<Found> found = look(job, G_FILE_QUERY_INFO_NONE);
    if (!found) {
	return found.status();
    }
    GFileInfo *info = found->info.get();
    if (g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY) {
	if (!options.recursive) {
	    return Result::IsDirectory;
	}
	if (inside(target.file.get(), source.file.get())) {
	    return Result::BadParameters;
	}
    }
    Status status = copyWhole(job, info, found->existed, G_FILE_COPY_NONE);
    if (!status) {
	return status;
    }
    return finish(job);
}

Status
move(const char *sourceText, const char *targetText,
	const TransferOptions &options, const ProgressSink &progress)
{
    Expected<Ends> ends = endsOf(sourceText, targetText);
    if (!ends) {
	return ends.status();
    }
    Job job(*ends, sourceText, targetText, options, progress);

    /* A link is moved as the link it is. */
    Expected<Found> found = look(job, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS);
    if (!found) {
	return found.status();
    }
    GFileInfo *info = found->info.get();
    GFile *source = ends->source.file.get();
    GFile *target = ends->target.file.get();
    bool directory = g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY;
    if (directory && inside(target, source)) {
	return Result::BadParameters;
    }

    GFileCopyFlags flags = static_cast<GFileCopyFlags>(
	    G_FILE_COPY_NOFOLLOW_SYMLINKS | G_FILE_COPY_NO_FALLBACK_FOR_MOVE
	    | (options.overwrite ? G_FILE_COPY_OVERWRITE : 0));
    if (!directory) {
	job.total = static_cast<std::uint64_t>(g_file_info_get_size(info));
    }
    /* A rename reports only at its end. */
    Status status = job.call(job.remoteEnd(), target, [&](GError **error) {
	return g_file_move(source, target, flags, job.cancel(), nullptr,
		nullptr, error) != FALSE;
    });
    if (status) {
	return finish(job);
    }
    job.total = 0;
    /*
     * No rename (another file system or backend, or a directory to merge
     * into): copy, and remove the source once the copy is complete.
     */
    if (job.gioCode != G_IO_ERROR_NOT_SUPPORTED
	    && job.gioCode != G_IO_ERROR_WOULD_RECURSE
	    && job.gioCode != G_IO_ERROR_WOULD_MERGE) {
	return status;
    }
    status = copyWhole(job, info, found->existed,
	    G_FILE_COPY_NOFOLLOW_SYMLINKS);
    if (!status) {
	return status;
    }
    status = removeTree(job, source);
    if (!status) {
	return status;
    }
    return finish(job);
}

Status
trash(const char *text)
{
    Expected<ServedLocation> at = serveScriptText(text);
    if (!at) {
	return at.status();
    }
    GFile *file = at->file.get();
    return at->backend().callOn(file, [&](GError **error) {
	return g_file_trash(file, nullptr, error) != FALSE;
    }, false);
}

} // namespace giolayer
