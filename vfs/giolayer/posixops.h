/*
 * posixops.h --
 *
 *	What a filesystem in POSIX terms (a Tcl filesystem) asks of a
 *	location beyond location.h: the facts that stat gives, access
 *	checks, modes and times, and the names below a directory as path
 *	text. Every call reaches GIO through the location's backend, so a
 *	location that is not mounted yet is mounted first, and no message
 *	holds the URI's password. Includes neither tcl.h nor GIO's headers.
 */

#ifndef VOKIL_GIOLAYER_POSIXOPS_H
#define VOKIL_GIOLAYER_POSIXOPS_H

#include <cstdint>
#include <string>
#include <vector>

#include "location.h"

#pragma GCC visibility push(hidden)

namespace giolayer {

/* A file as stat(2) describes it; what a backend does not keep is 0. */
struct PosixStat {
    std::uint32_t mode = 0;	/* type bits and permission bits */
    std::uint64_t size = 0;
    std::int64_t atime = 0;
    std::int64_t mtime = 0;
    std::int64_t ctime = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint32_t nlink = 1;
    std::uint64_t ino = 0;
    std::uint64_t dev = 0;
    std::uint32_t blksize = 0;
    std::uint64_t blocks = 0;
};

/*
 * The file, or with followLinks the file a link leads to. Where the
 * backend keeps no Unix mode (dav, ftp), the permission bits are made
 * from what the backend says may be done: read 0444, write 0200,
 * execute (a directory's search) 0111; a backend that says nothing
 * gives 0644 for a file and 0755 for a directory.
 */
Expected<PosixStat> statOf(const Location &where, bool followLinks);

/*
 * Whether mode (R_OK, W_OK, X_OK or'ed, or F_OK) is allowed: Ok, or
 * AccessDenied, or why the file could not be looked at. What a backend
 * does not say counts as allowed for reading and writing, and for
 * executing a directory.
 */
Status accessOf(const Location &where, int mode);

/* Sets the permission bits (07777 at most). */
Status setMode(const Location &where, unsigned mode);

/* Sets the times of last access and last change, in seconds. */
Status setTimes(const Location &where, std::int64_t atime,
	std::int64_t mtime);

/*
 * Removes what is at the location, below it first when it is a
 * directory; a link is removed as the link it is.
 */
Status removeTree(const std::string &text);

/*
 * The path text of name below the directory text: for a URI, name
 * %-escaped as a URI's path segment wants it (UTF-8 kept as it is).
 */
std::string childText(const std::string &dirText, const std::string &name);

/* The URI schemes that GIO's VFS serves, "file" left out, sorted. */
std::vector<std::string> gioSchemes();

} // namespace giolayer

#pragma GCC visibility pop

#endif /* VOKIL_GIOLAYER_POSIXOPS_H */
