/*
 * localcopy.h --
 *
 *	The local backend's own calls for transfers between local paths:
 *	POSIX calls, so that walking, copying and removing a tree costs no
 *	round trip to GVfs's metadata service per file, and a sparse file
 *	keeps its holes. Every failure carries the system's reason and the
 *	path as its detail. Internal to the layer.
 */

#ifndef VOKIL_GIOLAYER_LOCALCOPY_H
#define VOKIL_GIOLAYER_LOCALCOPY_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "result.h"

#pragma GCC visibility push(hidden)

namespace giolayer {

/* What stat(2) or lstat(2) said of a path. */
struct LocalStat {
    struct stat st;
    bool directory() const { return S_ISDIR(st.st_mode); }
    bool regular() const { return S_ISREG(st.st_mode); }
    bool link() const { return S_ISLNK(st.st_mode); }
};

/* The path's status, following a link at its end when follow is set. */
Expected<LocalStat> localStat(const std::string &path, bool follow);

/* The names in a directory, all read and the directory closed again. */
Expected<std::vector<std::string>> localNames(const std::string &dir);

/* Makes a directory (mode 0777 less the umask). */
Status localMakeDirectory(const std::string &path);

/* Removes a file, a link or (directory set) an empty directory. */
Status localRemove(const std::string &path, bool directory);

/* rename(2): to is replaced when it is there. */
Status localRename(const std::string &from, const std::string &to);

/* Makes to a link with from's target text. */
Status localCopyLink(const std::string &from, const std::string &to);

/*
 * Copies the regular file from (described by st) to to, which must not
 * be there yet: the data only, holes kept as holes. With preserve the
 * copy gets from's permissions exactly, else 0666 less the umask (mask,
 * the process's); it gets from's times either way. chunk(bytes of the file done) is called
 * after each mebibyte and at the end; answering false stops the copy,
 * which then fails with Cancelled. A failed copy removes to again.
 */
Status localCopyFile(const std::string &from, const LocalStat &st,
	const std::string &to, bool preserve, mode_t mask,
	const std::function<bool(std::uint64_t)> &chunk);

/*
 * Gives the directory to st's times, and with preserve st's permissions
 * exactly.
 */
Status localCopyDirectoryAttributes(const LocalStat &st,
	const std::string &to, bool preserve);

/* The path with every link resolved; the path itself when it is gone. */
std::string localRealPath(const std::string &path);

} // namespace giolayer

#pragma GCC visibility pop

#endif /* VOKIL_GIOLAYER_LOCALCOPY_H */
