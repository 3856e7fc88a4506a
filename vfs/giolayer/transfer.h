/*
 * transfer.h --
 *
 *	Copying, moving and trashing files and trees between any locations
 *	that GIO reaches, with progress reports that may stop the transfer.
 *	Includes neither tcl.h nor GIO's headers.
 */

#ifndef VOKIL_GIOLAYER_TRANSFER_H
#define VOKIL_GIOLAYER_TRANSFER_H

#include <cstdint>
#include <functional>
#include <string>

#include "result.h"

#pragma GCC visibility push(hidden)

namespace giolayer {

/* Where a transfer stands. */
struct TransferProgress {
    std::uint64_t done;		/* bytes copied so far, over the transfer */
    std::uint64_t total;	/* bytes of the whole transfer */
    std::uint64_t filesDone;	/* entries handled: files, links and
				 * directories, the top one included */
    std::uint64_t filesTotal;	/* entries in all (while the tree is walked
				 * before the copy: found so far) */
    const std::string &source;	/* the file being copied, as path text: the
				 * source given (a URI without its
				 * password), or for a tree that joined
				 * with the file's relative name */
    const std::string &target;	/* where it goes, likewise */
    bool final;			/* the one report after the transfer ended
				 * well */
    bool between;		/* a report between entries (walking the
				 * tree, making directories, removing), not
				 * of bytes copied */
};

/*
 * Called in the transferring thread as the bytes go, as often as the
 * backend reports (each chunk), after each entry of a tree walked, made
 * or removed, and once more with final set at the end.
 * Answering false stops the transfer: it then ends with "Operation
 * cancelled". The answer to the final report is not looked at. An empty
 * sink asks for no reports (nor, then, for GIO's per-chunk progress,
 * which between processes costs a message per chunk).
 */
using ProgressSink = std::function<bool(const TransferProgress &)>;

struct TransferOptions {
    bool overwrite = false;	/* replace an existing target (and merge
				 * trees into an existing directory) */
    bool recursive = false;	/* copy a directory with all below it */
    bool preserve = true;	/* keep permissions (times are kept always) */
    bool followLinks = false;	/* copy what links below the top lead to */
};

/*
 * What a transfer answers: its status, and for a failure that concerns
 * an entry of a tree the path text of that entry (as the progress
 * reports show it), else empty.
 */
struct TransferOutcome {
    Status status;
    std::string entry;
};

/*
 * Copies source (path text) to target. An existing target without
 * overwrite is "File exists" and nothing is touched; with overwrite a
 * file there is replaced through a temporary file beside it, renamed
 * over it once the copy is complete (a failed or stopped copy removes
 * the temporary file, and the old file stays as it was). A directory
 * needs recursive ("Is a directory" otherwise); the tree is walked once
 * first, its directories read whole and closed before going below them,
 * and what that walk found is copied. Links below the top are copied as
 * links, unless followLinks (a loop of links is then "Too many levels of
 * symbolic links"). The top source is followed when it is a link.
 * Source and target that are one file, and a directory copied into
 * itself (links resolved), are "Invalid parameters".
 */
TransferOutcome copy(const char *source, const char *target,
	const TransferOptions &options, const ProgressSink &progress);

/*
 * Moves source to target: a rename where the backend can, otherwise a
 * copy as above (trees too, links as links) after which the source is
 * removed, only once the copy is complete. options.recursive and
 * options.followLinks are not looked at.
 */
TransferOutcome move(const char *source, const char *target,
	const TransferOptions &options, const ProgressSink &progress);

/* Moves path to the trash; "Unsupported operation" where it has none. */
Status trash(const char *path);

} // namespace giolayer

#pragma GCC visibility pop

#endif /* VOKIL_GIOLAYER_TRANSFER_H */
