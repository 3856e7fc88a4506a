/*
 * transfer.cpp --
 *
 *	Copy, move and trash on GIO, and between local paths on the local
 *	backend's own calls (localcopy.h). A tree is walked once before
 *	anything is written: each directory read whole and closed before the
 *	walk goes below it, so that depth costs no descriptors; the walk
 *	learns the entries and bytes in all, for the progress reports, and
 *	the copy then makes what it found, never what a listing made during
 *	the copy shows (a target reached again through the source, under a
 *	name that cannot be recognised, copies once and stops). Directories
 *	get their attributes last, deepest first, once their entries are in.
 *
 *	Nothing that was there is destroyed: a file that exists at the
 *	target is replaced by a temporary file written beside it and renamed
 *	over it once complete; a failure or a stop removes the temporary file
 *	only. Source and target that are one file are refused: one path, the
 *	same device and inode, or (between backends that give no inodes) a
 *	probe file made in the target's directory and seen in the source's.
 *
 *	Every GIO call of a transfer goes through the backend of the end it
 *	touches (Backend::callOn: a volume not mounted yet is mounted, a
 *	stale mount caught up with, no password in a message), and all share
 *	one GCancellable; a progress sink that answers false cancels it, and
 *	the transfer ends with "Operation cancelled" at the next look
 *	(between chunks, between entries).
 */

#include "transfer.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "backend.h"
#include "localcopy.h"
#include "paths.h"
#include "resultmap.h"

namespace giolayer {

namespace {

using GioCall = std::function<bool(GError **)>;

/* What a walk reads of an entry. */
const char entryAttributes[] = G_FILE_ATTRIBUTE_STANDARD_NAME ","
	G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE ","
	G_FILE_ATTRIBUTE_STANDARD_IS_SYMLINK "," G_FILE_ATTRIBUTE_ID_FILE;

/*
 * Directories of followed links a walk goes through where the backend
 * gives no identities: fewer than the 40 links a system resolves in one
 * path.
 */
constexpr int followedDepthLimit = 32;

constexpr std::size_t noParent = static_cast<std::size_t>(-1);

/* One end of a transfer. */
struct End : ServedLocation {
    bool local() const { return backend().localPath() != nullptr; }
    /* Only when local(). */
    const std::string &path() const { return *backend().localPath(); }
};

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

/* A GIO call of the layer's own through the backend of at, GIO's message
 * kept as the detail. */
Status
callThrough(
    const ServedLocation &at,
    GFile *file,
    const GioCall &gioCall,
    bool makingLinks)
{
    if (at.backend().localPath() == nullptr) {
	return at.backend().callOn(file, gioCall, makingLinks);
    }
    GErrorSlot err;
    if (gioCall(err.out())) {
	return {};
    }
    return statusFromGError(err.get(), makingLinks);
}

/* An entry of the source as the walk found it. */
struct Node {
    std::string rel;		/* path below the top; empty for the top */
    GFileType type;
    std::uint64_t size;
    std::size_t parent;		/* its directory's index, or noParent */
    bool followed;		/* the source was a link, followed */
    LocalStat st;		/* a local source's status */
};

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
    std::uint64_t filesTotal = 1;
    std::uint64_t filesDone = 0;
    std::string source;		/* the entry at hand, as shown */
    std::string target;
    bool between = false;	/* the report is one between entries */
    bool stopped = false;	/* the sink said stop */
    bool tree = false;		/* failures name their entry */
    std::string entry;		/* the entry a failure concerns */
    mode_t mask = currentUmask();	/* the umask, for local copies */

    bool bothLocal() const { return sourceEnd.local() && targetEnd.local(); }
    GCancellable *cancel() const { return cancellable.get(); }

    /* Hands the sink where the transfer stands; false once stopped. */
    bool report(std::uint64_t current, bool final) {
	if (stopped) {
	    return false;
	}
	if (!progress) {
	    return true;
	}
	TransferProgress where{finished + current, total, filesDone,
		filesTotal, source, target, final, between};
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

    /* A report between entries; Cancelled when the sink said stop. */
    Status step() {
	between = true;
	bool go = report(0, false);
	between = false;
	return go ? Status() : Status(Result::Cancelled);
    }

    /* status, naming the entry text within a tree. */
    Status failAt(Status status, const std::string &text) {
	if (stopped) {
	    status = Result::Cancelled;
	}
	if (!status.ok() && tree && entry.empty()
		&& status.result() != Result::Cancelled) {
	    entry = text;
	}
	return status;
    }

    /*
     * A GIO call on file, of the end at: every GIO call whose failure a
     * transfer reports goes through here (the status keeps GIO's code
     * for the callers that look at it; quiet calls, such as a type
     * looked up or a partial file removed, go straight). A failure
     * after the sink said stop is "Operation cancelled"; the two failures
     * of copy and move that GnomeVFS named otherwise are folded in here:
     * a directory copied without recursion is "Is a directory", a
     * directory merged into another "File exists".
     */
    Status call(const End &at, GFile *file, const GioCall &gioCall,
	    bool makingLinks = false) {
	Status status = callThrough(at, file, gioCall, makingLinks);
	if (status.ok()) {
	    return status;
	}
	if (stopped) {
	    return Result::Cancelled;
	}
	switch (status.gioCode()) {
	case G_IO_ERROR_WOULD_RECURSE:
	    return Status(Result::IsDirectory, status.detail(),
		    status.gioCode());
	case G_IO_ERROR_WOULD_MERGE:
	    return Status(Result::FileExists, status.detail(),
		    status.gioCode());
	default:
	    return status;
	}
    }

    /* The end that a call touching both is made through: the remote one. */
    const End &remoteEnd() const {
	return targetEnd.local() ? sourceEnd : targetEnd;
    }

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

    /* Whether anything, a dangling link included, is at file of at. */
    Expected<bool> present(const End &at, GFile *file,
	    const std::string &path) {
	Status status = at.local() ? localStat(path, false).status()
		: query(at, file, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS).status();
	if (status.result() == Result::NotFound
		|| status.result() == Result::NotADirectory) {
	    return false;
	}
	if (!status) {
	    return status;
	}
	return true;
    }

    /* Texts and places of the entry rel at either end. */
    std::string sourceText(const std::string &rel) const {
	return rel.empty() ? sourceShown : joinText(sourceShown, rel.c_str());
    }
    std::string targetText(const std::string &rel) const {
	return rel.empty() ? targetShown : joinText(targetShown, rel.c_str());
    }
};

/* The local path of rel below the end's top. */
std::string
pathAt(
    const End &at,
    const std::string &rel)
{
    return rel.empty() ? at.path() : joinText(at.path(), rel.c_str());
}

/* A new GFile of rel below the end's top. */
GObj<GFile>
fileAt(
    const End &at,
    const std::string &rel)
{
    if (rel.empty()) {
	return GObj<GFile>(G_FILE(g_object_ref(at.file.get())));
    }
    return GObj<GFile>(g_file_resolve_relative_path(at.file.get(),
	    rel.c_str()));
}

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

/* The text of path's last segment. */
std::string
baseName(GFile *file)
{
    GText name(g_file_get_basename(file));
    return name ? name.get() : "";
}

/* A name for a temporary file, unlikely to meet one that is there. */
std::string
temporaryName()
{
    char name[64];
    g_snprintf(name, sizeof name, ".vokil-%08x%08x.part", g_random_int(),
	    g_random_int());
    return name;
}

/* Where a file goes: its GFile, and its path when the end is local. */
struct Place {
    GObj<GFile> file;
    std::string path;
};

/* The place beside target named name; none beside a root. */
std::optional<Place>
besidePlace(
    const End &at,
    const Place &target,
    const std::string &name)
{
    GObj<GFile> parent(g_file_get_parent(target.file.get()));
    if (!parent) {
	return std::nullopt;
    }
    Place beside{GObj<GFile>(g_file_get_child(parent.get(), name.c_str())),
	    {}};
    if (at.local()) {
	GText path(g_file_get_path(beside.file.get()));
	beside.path = path ? path.get() : "";
    }
    return beside;
}

/* Removes what is at place of the target end, no cancellable, quietly. */
void
removeQuietly(
    const End &at,
    const Place &place)
{
    if (at.local()) {
	(void) localRemove(place.path, false);
    } else {
	(void) callThrough(at, place.file.get(), [&](GError **error) {
	    return g_file_delete(place.file.get(), nullptr, error) != FALSE;
	}, false);
    }
}

/* How long a stopped copy to another backend looks for a late target. */
constexpr int lateChecks = 30;
constexpr gulong lateCheckMicroseconds = 100000;

/*
 * Removes what a failed copy wrote at place, with no cancellable: the
 * job's may be cancelled. A GVfs daemon may finish a transfer that its
 * client gave up (WebDAV's backend completes a cancelled upload on its
 * own, after the copy has returned): for a stopped copy to such a
 * location, a file that is not there yet is looked for a while longer,
 * and removed when it comes.
 */
void
removePartial(
    const End &at,
    const Place &place,
    bool late)			/* the copy was stopped, to another backend */
{
    if (at.local()) {
	removeQuietly(at, place);
	return;
    }
    GFile *file = place.file.get();
    if (g_file_delete(file, nullptr, nullptr) || !late) {
	return;
    }
    for (int i = 0; i < lateChecks; i++) {
	g_usleep(lateCheckMicroseconds);
	if (g_file_query_file_type(file, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
		nullptr) != G_FILE_TYPE_UNKNOWN) {
	    g_file_delete(file, nullptr, nullptr);
	    return;
	}
    }
}

/* The flags of GIO's copy of node. */
GFileCopyFlags
copyFlags(
    const Job &job,
    const Node &node)
{
    int flags = node.followed ? G_FILE_COPY_NONE
	    : G_FILE_COPY_NOFOLLOW_SYMLINKS;
    if (!job.options.preserve) {
	flags |= G_FILE_COPY_TARGET_DEFAULT_PERMS;
    }
    return static_cast<GFileCopyFlags>(flags);
}

/*
 * Copies the file or link node to place, where nothing is (or, inPlace,
 * over what is there: only for a backend that cannot rename). A failed or
 * stopped copy removes what it wrote, one stopped after the last chunk
 * too; in place it leaves what the backend left.
 */
Status
copyTo(
    Job &job,
    const Node &node,
    const Place &place,
    bool inPlace = false)
{
    Status status;
    if (job.bothLocal() && node.type != G_FILE_TYPE_SPECIAL) {
	std::string from = pathAt(job.sourceEnd, node.rel);
	if (node.type == G_FILE_TYPE_SYMBOLIC_LINK) {
	    status = localCopyLink(from, place.path);
	} else {
	    status = localCopyFile(from, node.st, place.path,
		    job.options.preserve, job.mask, [&](std::uint64_t done) {
		return job.report(done, false);
	    });
	}
	if (status && job.stopped) {
	    removeQuietly(job.targetEnd, place);
	}
	return job.stopped ? Status(Result::Cancelled) : status;
    }
    GObj<GFile> from = fileAt(job.sourceEnd, node.rel);
    GFileCopyFlags flags = static_cast<GFileCopyFlags>(copyFlags(job, node)
	    | (inPlace ? G_FILE_COPY_OVERWRITE : 0));
    status = job.call(job.remoteEnd(), place.file.get(), [&](GError **error) {
	return g_file_copy(from.get(), place.file.get(), flags, job.cancel(),
		job.progress ? progressProc : nullptr, &job, error) != FALSE;
    });
    if (status && !job.stopped) {
	return status;
    }
    /* Never what another put there before the copy could. */
    if (!inPlace && status.gioCode() != G_IO_ERROR_EXISTS) {
	removePartial(job.targetEnd, place,
		job.stopped && !job.targetEnd.local());
    }
    return job.stopped ? Status(Result::Cancelled) : status;
}

/* Renames from over to, within the target end. */
Status
renameOver(
    Job &job,
    const Place &from,
    const Place &to)
{
    if (job.targetEnd.local()) {
	return localRename(from.path, to.path);
    }
    return job.call(job.targetEnd, to.file.get(), [&](GError **error) {
	return g_file_move(from.file.get(), to.file.get(),
		static_cast<GFileCopyFlags>(G_FILE_COPY_OVERWRITE
			| G_FILE_COPY_NOFOLLOW_SYMLINKS
			| G_FILE_COPY_NO_FALLBACK_FOR_MOVE),
		nullptr, nullptr, nullptr, error) != FALSE;
    });
}

/*
 * Copies the file or link node to place: straight there when nothing
 * was, else to a temporary file beside it that is renamed over it once
 * complete.
 */
Status
copyEntry(
    Job &job,
    const Node &node,
    const Place &place,
    bool existed)
{
    if (!existed) {
	return copyTo(job, node, place);
    }
    std::optional<Place> beside = besidePlace(job.targetEnd, place,
	    temporaryName());
    if (!beside) {
	return Status(Result::IsDirectory, "the target is a root");
    }
    const Place &temporary = *beside;
    Status status = copyTo(job, node, temporary);
    if (!status) {
	return status;
    }
    status = renameOver(job, temporary, place);
    if (!status) {
	removeQuietly(job.targetEnd, temporary);
	/* A backend that cannot rename: written in place, as GIO does. */
	if (!job.targetEnd.local()
		&& status.gioCode() == G_IO_ERROR_NOT_SUPPORTED) {
	    return copyTo(job, node, place, true);
	}
    }
    return status;
}

/* The entries of the directory node, read whole and closed again. */
Status
listEntries(
    Job &job,
    const Node &dir,
    std::size_t index,
    std::vector<Node> &entries)
{
    const End &at = job.sourceEnd;
    bool follow = job.options.followLinks;
    if (at.local()) {
	std::string path = pathAt(at, dir.rel);
	Expected<std::vector<std::string>> names = localNames(path);
	if (!names) {
	    return names.status();
	}
	for (const std::string &name : *names) {
	    Node node{joinText(dir.rel, name.c_str()), G_FILE_TYPE_UNKNOWN,
		    0, index, false, {}};
	    std::string child = joinText(path, name.c_str());
	    Expected<LocalStat> st = localStat(child, false);
	    if (st && follow && st->link()) {
		st = localStat(child, true);
		node.followed = true;
	    }
	    if (!st) {
		return job.failAt(st.status(), job.sourceText(node.rel));
	    }
	    node.st = *st;
	    node.type = st->directory() ? G_FILE_TYPE_DIRECTORY
		    : st->regular() ? G_FILE_TYPE_REGULAR
		    : st->link() ? G_FILE_TYPE_SYMBOLIC_LINK
		    : G_FILE_TYPE_SPECIAL;
	    node.size = st->regular()
		    ? static_cast<std::uint64_t>(st->st.st_size) : 0;
	    entries.push_back(std::move(node));
	}
	return {};
    }

    GObj<GFile> file = fileAt(at, dir.rel);
    GFileQueryInfoFlags flags = follow ? G_FILE_QUERY_INFO_NONE
	    : G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS;
    GObj<GFileEnumerator> list;
    Status status = job.call(at, file.get(), [&](GError **error) {
	list.reset(g_file_enumerate_children(file.get(), entryAttributes,
		flags, job.cancel(), error));
	return list != nullptr;
    });
    while (status) {
	GObj<GFileInfo> info;
	status = job.call(at, file.get(), [&](GError **error) {
	    info.reset(g_file_enumerator_next_file(list.get(), job.cancel(),
		    error));
	    return info != nullptr || *error == nullptr;
	});
	if (!status || !info) {
	    break;
	}
	std::string rel = joinText(dir.rel, g_file_info_get_name(info.get()));
	bool followed = follow && g_file_info_get_is_symlink(info.get());
	if (follow && g_file_info_get_file_type(info.get())
		== G_FILE_TYPE_SYMBOLIC_LINK) {
	    /* Some backends list a link as a link even when asked to follow. */
	    GObj<GFile> link = fileAt(at, rel);
	    Expected<GObj<GFileInfo>> led = job.query(at, link.get(),
		    G_FILE_QUERY_INFO_NONE);
	    if (led && g_file_info_get_file_type(led->get())
		    != G_FILE_TYPE_SYMBOLIC_LINK) {
		info = std::move(led.value());
	    } else {
		status = job.failAt(Status(Result::NotFound,
			"the link leads nowhere"), job.sourceText(rel));
		break;
	    }
	}
	GFileType type = g_file_info_get_file_type(info.get());
	entries.push_back(Node{rel, type, type == G_FILE_TYPE_REGULAR
		? static_cast<std::uint64_t>(g_file_info_get_size(info.get()))
		: 0, index, followed, {}});
    }
    if (list) {
	(void) g_file_enumerator_close(list.get(), nullptr, nullptr);
    }
    return status;
}

/* The identity of a local file: its device and inode. */
std::string
localIdOf(
    const LocalStat &st)
{
    return std::to_string(st.st.st_dev) + ":" + std::to_string(st.st.st_ino);
}

/* The same of a local path, followed or not; empty when it is not there. */
std::string
localId(
    const std::string &path,
    bool follow)
{
    Expected<LocalStat> st = localStat(path, follow);
    return st ? localIdOf(*st) : std::string();
}

/* GIO's identity of rel at the end, followed or not; empty for none. */
std::string
gioId(
    Job &job,
    const End &at,
    const std::string &rel,
    bool follow)
{
    GObj<GFile> file = fileAt(at, rel);
    Expected<GObj<GFileInfo>> info = job.query(at, file.get(),
	    follow ? G_FILE_QUERY_INFO_NONE
		    : G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS);
    if (!info) {
	return {};
    }
    const char *id = g_file_info_get_attribute_string(info->get(),
	    G_FILE_ATTRIBUTE_ID_FILE);
    return id != nullptr ? id : "";
}

/*
 * Walks the directory plan[index] and below, appending what it holds to
 * plan. seen: the identities of the directories above, where known; a
 * directory met again through a followed link is a loop.
 */
Status
walk(
    Job &job,
    std::vector<Node> &plan,
    std::size_t index,
    std::vector<std::string> &seen,
    int followedDepth)
{
    std::string rel = plan[index].rel;
    job.source = job.sourceText(rel);
    job.target = job.targetText(rel);
    Status status = job.step();
    if (!status) {
	return status;
    }
    std::vector<Node> entries;
    status = listEntries(job, plan[index], index, entries);
    if (!status) {
	return job.failAt(status, job.sourceText(rel));
    }
    std::size_t first = plan.size();
    for (Node &node : entries) {
	job.total += node.size;
	job.filesTotal++;
	plan.push_back(std::move(node));
    }
    std::size_t end = plan.size();
    for (std::size_t i = first; i < end; i++) {
	if (plan[i].type != G_FILE_TYPE_DIRECTORY) {
	    continue;
	}
	std::string id;
	if (job.options.followLinks) {
	    id = job.sourceEnd.local() ? localIdOf(plan[i].st)
		    : gioId(job, job.sourceEnd, plan[i].rel, true);
	    bool loop = id.empty()
		    ? plan[i].followed && followedDepth >= followedDepthLimit
		    : std::find(seen.begin(), seen.end(), id) != seen.end();
	    if (loop) {
		return job.failAt(Status(Result::Loop,
			"a link leads back to a directory above it"),
			job.sourceText(plan[i].rel));
	    }
	}
	seen.push_back(id);
	status = walk(job, plan, i, seen,
		followedDepth + (plan[i].followed ? 1 : 0));
	seen.pop_back();
	if (!status) {
	    return status;
	}
    }
    return {};
}

/* Makes the directory of node at place; merged tells it was there. */
Status
makeDirectory(
    Job &job,
    const Place &place,
    bool &merged)
{
    merged = false;
    Status status;
    if (job.targetEnd.local()) {
	status = localMakeDirectory(place.path);
	if (!status && status.result() == Result::FileExists) {
	    Expected<LocalStat> st = localStat(place.path, false);
	    merged = job.options.overwrite && st && st->directory();
	}
    } else {
	status = job.call(job.targetEnd, place.file.get(), [&](GError **error) {
	    return g_file_make_directory(place.file.get(), job.cancel(),
		    error) != FALSE;
	}, true);
	if (!status && status.gioCode() == G_IO_ERROR_EXISTS) {
	    merged = job.options.overwrite
		    && g_file_query_file_type(place.file.get(),
			    G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, job.cancel())
			    == G_FILE_TYPE_DIRECTORY;
	}
    }
    return merged ? Status() : status;
}

/* The place of rel at the target end. */
Place
targetPlace(
    const Job &job,
    const std::string &rel)
{
    return Place{fileAt(job.targetEnd, rel),
	    job.targetEnd.local() ? pathAt(job.targetEnd, rel) : std::string()};
}

/* Gives the directory node's copy its source's attributes. */
Status
copyAttributes(
    Job &job,
    const Node &node)
{
    Place place = targetPlace(job, node.rel);
    if (job.bothLocal()) {
	return localCopyDirectoryAttributes(node.st, place.path,
		job.options.preserve);
    }
    GObj<GFile> from = fileAt(job.sourceEnd, node.rel);
    (void) job.call(job.targetEnd, place.file.get(), [&](GError **error) {
	return g_file_copy_attributes(from.get(), place.file.get(),
		copyFlags(job, node), job.cancel(), error) != FALSE;
    });
    return {};
}

/*
 * Copies what plan holds to the target end. topExisted: something was
 * at the target before.
 */
Status
copyPlan(
    Job &job,
    const std::vector<Node> &plan,
    bool topExisted)
{
    /* Directories made here: nothing was below them before. */
    std::vector<char> made(plan.size(), 0);
    for (std::size_t i = 0; i < plan.size(); i++) {
	const Node &node = plan[i];
	job.source = job.sourceText(node.rel);
	job.target = job.targetText(node.rel);
	Place place = targetPlace(job, node.rel);
	Status status;
	if (node.type == G_FILE_TYPE_DIRECTORY) {
	    bool merged = false;
	    status = makeDirectory(job, place, merged);
	    if (!status) {
		return job.failAt(status, job.target);
	    }
	    made[i] = !merged;
	} else {
	    bool existed = i == 0 ? topExisted : false;
	    if (i > 0 && !made[node.parent]) {
		Expected<bool> there = job.present(job.targetEnd,
			place.file.get(), place.path);
		if (!there) {
		    return job.failAt(there.status(), job.target);
		}
		existed = *there;
	    }
	    status = copyEntry(job, node, place, existed);
	    if (!status) {
		return job.failAt(status, job.source);
	    }
	    job.finished += node.size;
	}
	job.filesDone++;
	status = job.step();
	if (!status) {
	    return status;
	}
    }
    /* Last, deepest first, so that a read-only directory took its entries. */
    for (std::size_t i = plan.size(); i-- > 0;) {
	if (plan[i].type == G_FILE_TYPE_DIRECTORY) {
	    Status status = copyAttributes(job, plan[i]);
	    if (!status) {
		return job.failAt(status, job.targetText(plan[i].rel));
	    }
	}
    }
    return {};
}

/* Removes what plan holds at the source end, deepest first. */
Status
removePlan(
    Job &job,
    const std::vector<Node> &plan)
{
    for (std::size_t i = plan.size(); i-- > 0;) {
	const Node &node = plan[i];
	job.source = job.sourceText(node.rel);
	bool directory = node.type == G_FILE_TYPE_DIRECTORY;
	Status status;
	if (job.sourceEnd.local()) {
	    status = localRemove(pathAt(job.sourceEnd, node.rel), directory);
	} else {
	    GObj<GFile> file = fileAt(job.sourceEnd, node.rel);
	    status = job.call(job.sourceEnd, file.get(), [&](GError **error) {
		return g_file_delete(file.get(), nullptr, error) != FALSE;
	    });
	}
	if (!status) {
	    return job.failAt(status, job.source);
	}
	status = job.step();
	if (!status) {
	    return status;
	}
    }
    return {};
}

/*
 * The top node of the source: what info says, and for a local source
 * its status (followed as the info was).
 */
Expected<Node>
topNode(
    Job &job,
    GFileInfo *info,
    bool followed)
{
    GFileType type = g_file_info_get_file_type(info);
    Node top{{}, type, type == G_FILE_TYPE_REGULAR
	    ? static_cast<std::uint64_t>(g_file_info_get_size(info)) : 0,
	    noParent, followed, {}};
    if (job.sourceEnd.local()) {
	Expected<LocalStat> st = localStat(job.sourceEnd.path(), followed);
	if (!st) {
	    return st.status();
	}
	top.st = *st;
    }
    return top;
}

/* Walks the source (a tree when the top is a directory) into a plan. */
Expected<std::vector<Node>>
planOf(
    Job &job,
    Node top)
{
    std::vector<Node> plan;
    job.total = top.size;
    bool directory = top.type == G_FILE_TYPE_DIRECTORY;
    plan.push_back(std::move(top));
    if (directory) {
	job.tree = true;
	std::vector<std::string> seen;
	if (job.options.followLinks) {
	    seen.push_back(job.sourceEnd.local() ? localIdOf(plan[0].st)
		    : gioId(job, job.sourceEnd, {}, true));
	}
	Status status = walk(job, plan, 0, seen, 0);
	if (!status) {
	    return status;
	}
    }
    return plan;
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

/*
 * Walks the source, its top described by found (followed as said), and
 * copies what the walk found, which stays in plan.
 */
Status
copyWalked(
    Job &job,
    const Found &found,
    bool followed,
    std::vector<Node> &plan)
{
    Expected<Node> top = topNode(job, found.info.get(), followed);
    if (!top) {
	return top.status();
    }
    Expected<std::vector<Node>> walked = planOf(job, std::move(top.value()));
    if (!walked) {
	return walked.status();
    }
    plan = std::move(walked.value());
    return copyPlan(job, plan, found.existed);
}

/* The report after a transfer that ended well, with the texts given. */
TransferOutcome
finish(
    Job &job)
{
    job.source = job.sourceShown;
    job.target = job.targetShown;
    job.finished = job.total;
    job.filesDone = job.filesTotal;
    job.report(0, true);
    return {};
}

TransferOutcome
failed(
    const Job &job,
    Status status)
{
    return {std::move(status), job.entry};
}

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
    const End &to = job.targetEnd;
    Expected<bool> existed = job.present(to, to.file.get(),
	    to.local() ? to.path() : std::string());
    if (!existed) {
	return existed.status();
    }
    if (*existed && !job.options.overwrite) {
	return Status(Result::FileExists, "the target exists");
    }
    return Found{std::move(info.value()), *existed};
}

/*
 * Whether a file made in the target's directory dir shows in the
 * source's directory near: the two are one directory under two names.
 * Answers false when it cannot tell.
 */
bool
oneDirectory(
    Job &job,
    GFile *targetDir,
    GFile *sourceDir)
{
    std::string name = temporaryName();
    GObj<GFile> probe(g_file_get_child(targetDir, name.c_str()));
    Status made = callThrough(job.targetEnd, probe.get(), [&](GError **error) {
	GObj<GFileOutputStream> out(g_file_create(probe.get(),
		G_FILE_CREATE_NONE, nullptr, error));
	return out && g_output_stream_close(G_OUTPUT_STREAM(out.get()),
		nullptr, error);
    }, false);
    if (!made) {
	return false;
    }
    GObj<GFile> seen(g_file_get_child(sourceDir, name.c_str()));
    Status there = callThrough(job.sourceEnd, seen.get(), [&](GError **error) {
	GObj<GFileInfo> info(g_file_query_info(seen.get(),
		G_FILE_ATTRIBUTE_STANDARD_TYPE,
		G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, error));
	return info != nullptr;
    }, false);
    (void) callThrough(job.targetEnd, probe.get(), [&](GError **error) {
	return g_file_delete(probe.get(), nullptr, error) != FALSE;
    }, false);
    return there.ok();
}

/*
 * Whether source and an existing target are one file (or, for a
 * directory, one directory), so that writing one would destroy the
 * other. followSource: the source is read through a link at its top.
 */
bool
sameFile(
    Job &job,
    bool directory,
    bool followSource)
{
    GFile *source = job.sourceEnd.file.get();
    GFile *target = job.targetEnd.file.get();
    if (g_file_equal(source, target)) {
	return true;
    }
    if (job.bothLocal()) {
	const std::string &from = job.sourceEnd.path();
	const std::string &to = job.targetEnd.path();
	std::string read = localId(from, true);
	/* A copy reads through links; a move replaces what it names. */
	std::string written = localId(to, followSource);
	return !read.empty() && (read == written
		|| (!followSource && localId(from, false) == written));
    }
    std::string read = gioId(job, job.sourceEnd, {}, true);
    std::string written = gioId(job, job.targetEnd, {}, followSource);
    if (!read.empty() && !written.empty()) {
	return read == written;
    }
    if (directory) {
	return oneDirectory(job, target, source);
    }
    GObj<GFile> targetDir(g_file_get_parent(target));
    GObj<GFile> sourceDir(g_file_get_parent(source));
    return targetDir && sourceDir && baseName(source) == baseName(target)
	    && oneDirectory(job, targetDir.get(), sourceDir.get());
}

/* Whether the target lies in the source directory, or is it. */
bool
inside(
    Job &job)
{
    GFile *source = job.sourceEnd.file.get();
    GFile *target = job.targetEnd.file.get();
    if (g_file_equal(target, source) || g_file_has_prefix(target, source)) {
	return true;
    }
    if (!job.bothLocal()) {
	return false;
    }
    std::string from = localRealPath(job.sourceEnd.path());
    std::string to = localRealPath(job.targetEnd.path());
    if (from.back() != '/') {
	from += '/';
    }
    return to == from.substr(0, from.size() - 1)
	    || to.compare(0, from.size(), from) == 0;
}

/* Refusals common to copy and move before anything is written. */
Status
refusal(
    Job &job,
    const Found &found,
    bool directory,
    bool followSource,
    const char *into)		/* the detail of a tree into itself */
{
    if (found.existed && sameFile(job, directory, followSource)) {
	return Status(Result::BadParameters,
		"source and target are the same file");
    }
    if (directory && inside(job)) {
	return Status(Result::BadParameters, into);
    }
    return {};
}

} // namespace

TransferOutcome
copy(const char *sourceText, const char *targetText,
	const TransferOptions &options, const ProgressSink &progress)
{
    Expected<Ends> ends = endsOf(sourceText, targetText);
    if (!ends) {
	return {ends.status(), {}};
    }
    Job job(*ends, sourceText, targetText, options, progress);

    /* The top source is followed, as cp does with a link it is given. */
    Expected<Found> found = look(job, G_FILE_QUERY_INFO_NONE);
    if (!found) {
	return failed(job, found.status());
    }
    GFileInfo *info = found->info.get();
    bool directory = g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY;
    if (directory && !options.recursive) {
	return failed(job, Status(Result::IsDirectory,
		"a directory is copied only recursively"));
    }
    Status status = refusal(job, *found, directory, true,
	    "cannot copy a directory into itself");
    if (!status) {
	return failed(job, status);
    }
    std::vector<Node> plan;
    status = copyWalked(job, *found, true, plan);
    if (!status) {
	return failed(job, status);
    }
    return finish(job);
}

TransferOutcome
move(const char *sourceText, const char *targetText,
	const TransferOptions &options, const ProgressSink &progress)
{
    Expected<Ends> ends = endsOf(sourceText, targetText);
    if (!ends) {
	return {ends.status(), {}};
    }
    /* A move never follows links: they go as the links they are. */
    TransferOptions moving = options;
    moving.followLinks = false;
    Job job(*ends, sourceText, targetText, moving, progress);

    Expected<Found> found = look(job, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS);
    if (!found) {
	return failed(job, found.status());
    }
    GFileInfo *info = found->info.get();
    GFile *source = ends->source.file.get();
    GFile *target = ends->target.file.get();
    bool directory = g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY;
    Status status = refusal(job, *found, directory, false,
	    "cannot move a directory into itself");
    if (!status) {
	return failed(job, status);
    }

    GFileCopyFlags flags = static_cast<GFileCopyFlags>(
	    G_FILE_COPY_NOFOLLOW_SYMLINKS | G_FILE_COPY_NO_FALLBACK_FOR_MOVE
	    | (options.overwrite ? G_FILE_COPY_OVERWRITE : 0));
    if (!directory) {
	job.total = static_cast<std::uint64_t>(g_file_info_get_size(info));
    }
    /* A rename reports only at its end. */
    status = job.call(job.remoteEnd(), target, [&](GError **error) {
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
    if (status.gioCode() != G_IO_ERROR_NOT_SUPPORTED
	    && status.gioCode() != G_IO_ERROR_WOULD_RECURSE
	    && status.gioCode() != G_IO_ERROR_WOULD_MERGE) {
	return failed(job, status);
    }
    std::vector<Node> plan;
    status = copyWalked(job, *found, false, plan);
    if (!status) {
	return failed(job, status);
    }
    /* The source must not be what the copy just put in place. */
    if (job.bothLocal()) {
	std::string was = localId(job.sourceEnd.path(), false);
	if (!was.empty() && was == localId(job.targetEnd.path(), false)) {
	    return failed(job, Status(Result::BadParameters,
		    "source and target are the same file"));
	}
    }
    status = removePlan(job, plan);
    if (!status) {
	return failed(job, status);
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
    return callThrough(*at, file, [&](GError **error) {
	return g_file_trash(file, nullptr, error) != FALSE;
    }, false);
}

} // namespace giolayer
