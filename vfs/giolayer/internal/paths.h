/*
 * paths.h --
 *
 *	Pieces of path and URI text that the layer's files share. Internal
 *	to the layer.
 */

#ifndef VOKIL_GIOLAYER_PATHS_H
#define VOKIL_GIOLAYER_PATHS_H

#include <cstddef>
#include <string>

#include <sys/types.h>

#include "result.h"

#pragma GCC visibility push(hidden)

namespace giolayer {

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
Expected<std::string> absolutePath(const char *text);

/* "~" and "~/..." take the home directory, "~user..." that user's. */
std::string expandInitialTilde(const std::string &text);

/*
 * A script's path text as the layer takes it (Location::fromScriptText):
 * a leading "~" expanded to the home directory ("~user" to that user's),
 * a leading "." joined to the current directory as written, anything
 * else unchanged. Fails only when a "." text meets a current directory
 * that is gone.
 */
Expected<std::string> scriptPathText(const std::string &text);

/*
 * A URI split at its password: the text without ":password" in its
 * authority, and the password (empty for none).
 */
struct SplitUri {
    std::string uri;
    std::string password;
};
SplitUri splitPassword(const std::string &uri);

/*
 * A text (a message, a URI) with "***" where the password stood, also
 * %-escaped; the text as it is for an empty password.
 */
std::string withoutPassword(std::string text, const std::string &password);

/*
 * NameTooLong when the system refuses the local path as too long (the
 * whole path or one of its names), else Ok; asks the system itself.
 */
Status localNameFits(const std::string &path);

/*
 * Path text below a given text: base joined with a relative name, one
 * slash between them; the name alone when base is empty.
 */
std::string joinText(const std::string &base, const char *name);

/* The last non-empty segment of a path; "/" when there is none. */
std::string lastSegment(const std::string &path);

/* The process's umask, read without changing it. */
mode_t currentUmask();

} // namespace giolayer

#pragma GCC visibility pop

#endif /* VOKIL_GIOLAYER_PATHS_H */
