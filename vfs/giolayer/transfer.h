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
    const std::string &source;	/* the file being copied, as path text: the
				 * source given (a URI without its
				 * password), or for a tree that joined
				 * with the file's relative name */
    const std::string &target;	/* where it goes, likewise */
    bool final;			/* the one report after the transfer ended
				 * well */
};

/*
 * Called in the transferring thread as the bytes go, as often as the
 * backend reports (each chunk), and once more with final set at the end.
 * Answering false stops the transfer: it then ends with "Operation
 * cancelled". The answer to the final report is not looked at.
 */
using ProgressSink = std::function<bool(const TransferProgress &)>;

struct TransferOptions {
    bool overwrite = false;	/* replace an existing target (and merge
				 * trees into an existing directory) */
    bool recursive = false;	/* copy a directory with all below it */
};

/*
 * Copies source (path text) to target. An existing target without
 * overwrite is "File exists" and nothing is touched. A directory needs
 * recursive ("Is a directory" otherwise); a tree keeps its symbolic links
 * as links and its empty directories. The top source is followed when it
 * is a link. A failed or stopped copy removes what it wrote of the file
 * it was copying, unless that file was there before (GIO then keeps the
 * old one when stopped); files completed before stay. Copying a
 * directory into itself is "Invalid parameters".
 */
Status copy(const char *source, const char *target,
	const TransferOptions &options, const ProgressSink &progress);

/*
 * Moves source to target: a rename where the backend can, otherwise a
 * copy as above (trees too) after which the source is removed, only once
 * the copy is complete. options.recursive is not looked at.
 */
Status move(const char *source, const char *target,
	const TransferOptions &options, const ProgressSink &progress);

/* Moves path to the trash; "Unsupported operation" where it has none. */
Status trash(const char *path);

} // namespace giolayer

#pragma GCC visibility pop

#endif /* VOKIL_GIOLAYER_TRANSFER_H */
