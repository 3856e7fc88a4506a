/*
 * describe.h --
 *
 *	Filling an Info: from a local path (POSIX calls, as GnomeVFS's file
 *	method described a file) and from a GFileInfo (every other scheme).
 *	Internal to the layer.
 */

#ifndef VOKIL_GIOLAYER_DESCRIBE_H
#define VOKIL_GIOLAYER_DESCRIBE_H

#include <string>

#include <gio/gio.h>

#include "info.h"
#include "result.h"

#pragma GCC visibility push(hidden)

namespace giolayer {

/*
 * The MIME type in GnomeVFS's spelling for a GIO content type (GIO's
 * inode/... types are x-directory/... and x-special/...);
 * application/octet-stream for none.
 */
std::string mimeFromContentType(const char *contentType);

/*
 * Describes the local path, naming the record name. Fails with the
 * errno-mapped result of lstat.
 */
Expected<Info> describeLocal(const std::string &path, const std::string &name,
	DescribeOptions options);

/* The GIO attributes that describeGio reads, for these options. */
std::string gioAttributes(DescribeOptions options);

/*
 * Fills a record from a GFileInfo that was queried with gioAttributes.
 * AccessDenied when GIO could not stat the file (it answers with an info
 * that lacks standard::type).
 */
Expected<Info> describeGio(GFileInfo *fileInfo, const std::string &name,
	DescribeOptions options);

/* The query flags that match the options' followLinks. */
inline GFileQueryInfoFlags
queryFlags(DescribeOptions options)
{
    return options.followLinks ? G_FILE_QUERY_INFO_NONE
	    : G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS;
}

} // namespace giolayer

#pragma GCC visibility pop

#endif /* VOKIL_GIOLAYER_DESCRIBE_H */
