/*
 * internal.h --
 *
 *	What the files of the GIO layer share: result mapping from errno and
 *	from GError, the resolution of a path text into a local path or a
 *	GFile, and the filling of GnomeVFSFileInfo records from a stat buffer
 *	or a GFileInfo. Nothing here leaves the layer.
 */

#ifndef VOKIL_GIOLAYER_INTERNAL_H
#define VOKIL_GIOLAYER_INTERNAL_H

#include <string>

#include <gio/gio.h>
#include <sys/stat.h>

#include "gnomevfs.h"
#include "vokilguards.h"

namespace giolayer {

using vokil::GErrorSlot;
using vokil::GObj;
using vokil::GText;

/*
 * Result mapping (result.cpp).
 */

/* The result GnomeVFS's file method gave for errno err. */
GnomeVFSResult resultFromErrno(int err);

/*
 * What a GError from GIO stands for. GIO folds ELOOP and EMLINK into one
 * code; makingLinks picks EMLINK's reading, right for mkdir and link
 * creation, where the other reading (a lookup loop) cannot arise.
 */
GnomeVFSResult resultFromGError(const GError *error, bool makingLinks = false);

/*
 * Locations (location.cpp).
 */

/*
 * Length of the URI scheme that starts text, without its ":"; 0 when the
 * text has none. A scheme is a letter followed by letters, digits, "+",
 * "-" or ".".
 */
std::size_t schemeLength(const char *text);

/*
 * Whether a URI text may be handed to GIO: false for the texts that GIO
 * itself cannot survive (a resource: URI with a bad %-escape).
 */
bool uriSafeForGio(const char *text);

/*
 * A local path made absolute: a relative one is joined to the current
 * directory, as a shell would. Fails with getcwd's errno mapped, when the
 * current directory is gone, rather than guessing a place.
 */
GnomeVFSResult absolutePath(const char *text, std::string &out);

/*
 * Where a path text leads: a local path served with POSIX calls, or a
 * GFile for every other scheme GIO supports.
 */
struct Location {
    std::string path;		/* the local path; empty when file is set */
    GObj<GFile> file;		/* a non-local location */
    bool pathless = false;	/* names nothing: a file: URI that decodes
				 * to no path, or a relative path while the
				 * current directory is gone */
    bool isLocal() const { return !file; }
};

/*
 * GNOME_VFS_OK with out filled in, or GNOME_VFS_ERROR_INVALID_URI. A
 * file: URI with a bad escape is still a URI, as in GnomeVFS, but names
 * nothing: out.pathless is set for it. So it is for a relative path when
 * the current directory cannot be found (it was removed); the result is
 * then that of getcwd's errno, GNOME_VFS_ERROR_NOT_FOUND as a rule.
 */
GnomeVFSResult locate(const char *text, Location &out);

/* The process's umask, read without changing it. */
mode_t currentUmask();

/*
 * File information (info.cpp).
 */

/* The last non-empty segment of a path; "/" when there is none. */
std::string lastSegment(const std::string &path);

/*
 * Describes the local path as get_file_info does, naming the record name.
 * The record must be cleared. Returns the errno-mapped result of lstat.
 */
GnomeVFSResult describeLocal(const std::string &path, const char *name,
	GnomeVFSFileInfo *info, GnomeVFSFileInfoOptions options);

/* The GIO attributes that describeRemote reads, for these options. */
std::string remoteAttributes(GnomeVFSFileInfoOptions options);

/*
 * Fills a cleared record from a GFileInfo that was queried with
 * remoteAttributes. GNOME_VFS_ERROR_ACCESS_DENIED when GIO could not stat
 * the file (it answers with an info that lacks standard::type).
 */
GnomeVFSResult describeRemote(GFileInfo *fileInfo, const char *name,
	GnomeVFSFileInfo *info, GnomeVFSFileInfoOptions options);

/* The query flags that match the options' FOLLOW_LINKS. */
inline GFileQueryInfoFlags queryFlags(GnomeVFSFileInfoOptions options) {
    return (options & GNOME_VFS_FILE_INFO_FOLLOW_LINKS)
	    ? G_FILE_QUERY_INFO_NONE : G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS;
}

} // namespace giolayer

/* A parsed location; the layer's own definition of the opaque type. */
struct GnomeVFSURI {
    giolayer::Location where;
};

#endif /* VOKIL_GIOLAYER_INTERNAL_H */
