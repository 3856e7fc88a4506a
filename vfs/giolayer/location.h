/*
 * location.h --
 *
 *	Where a path text leads, and what can be done there. This is the one
 *	place where text becomes a location.
 *
 *	Path text: a text that starts with a URI scheme (a letter, then
 *	letters, digits, "+", "-" or "."; then ":") is a URI; any other text
 *	is a local path, taken byte for byte (no %-decoding), and a relative
 *	one resolves against the current directory. A file: URI, or a local
 *	path, is served by the local backend with POSIX calls, so that errors
 *	keep their exact results; every other scheme that GIO supports by the
 *	GIO backend; an unknown scheme, and "pipe:", is an invalid URI.
 *
 *	A password in a URI ("ftp://user:secret@host/") is kept apart from
 *	the location's text: GIO never sees it there, it only answers the
 *	password request of a mount, and shownText() leaves it out.
 *
 *	Everything here is internal to the extension: the layer is a static
 *	library compiled with hidden visibility.
 */

#ifndef VOKIL_GIOLAYER_LOCATION_H
#define VOKIL_GIOLAYER_LOCATION_H

#include <memory>
#include <string>

#include "file.h"
#include "info.h"
#include "result.h"

#pragma GCC visibility push(hidden)

namespace giolayer {

class Backend;

/*
 * Process-wide set-up (process.cpp), once the package loads.
 *
 * initialize readies the process for the layer: writing to a closed pipe
 * or socket gives a failure instead of ending the process. Safe to call
 * at every load.
 *
 * setDispatchLock names the lock that whoever dispatches GLib's default
 * main context holds while doing so (the base package's dispatch lock,
 * which also guards the libraries whose callbacks arrive there); the
 * layer dispatches that context under it too, when it catches up with
 * changed mounts. Set once; without it none is taken.
 */
void initialize();
void setDispatchLock(void (*lock)(), void (*unlock)());

/*
 * A path text fit to be shown (in a trace line, say): a URI without its
 * password, anything else as it is.
 */
std::string shownText(const std::string &text);

class Location {
public:
    /* The text taken as written. */
    static Location fromText(const std::string &text);
    /*
     * A script's path text, the one way from a script into the layer: a
     * leading "~" expanded to the home directory ("~user" to that
     * user's), a leading "." joined to the current directory as written,
     * anything else unchanged; then fromText. Fails only when a "." text
     * meets a current directory that is gone ("File not found").
     */
    static Expected<Location> fromScriptText(const std::string &text);

    /*
     * Whether the text is a location at all. A file: URI with a bad
     * escape is one where nothing can be found, as is a relative path
     * while the current directory is gone; text that is no URI is none.
     */
    bool isLocation() const;

    /* Whether something is there, without following a link. */
    bool exists() const;

    /* perm less the umask, where the backend keeps modes. */
    Status makeDirectory(unsigned perm) const;
    Status removeDirectory() const;
    /* A file or a link; a directory is IsDirectory. */
    Status remove() const;

    /*
     * The file itself, without following a link unless asked. Text that
     * is no location gives NotSupported, as the GnomeVFS call did.
     */
    Expected<Info> describe(DescribeOptions options) const;

    Expected<std::unique_ptr<DirReader>> list(DescribeOptions options) const;

    /*
     * An existing file. Writing without random access starts the file
     * anew; open never creates.
     */
    Expected<std::unique_ptr<File>> open(OpenMode mode) const;
    /*
     * A file made for writing: with exclusive an existing file is
     * FileExists, else it is truncated and keeps its mode. A new file
     * gets perm less the umask, where the backend keeps modes.
     */
    Expected<std::unique_ptr<File>> create(OpenMode mode, bool exclusive,
	    unsigned perm) const;

    /*
     * The text the location was made from, as the layer took it (a
     * script's "~" and "." expanded), its password included.
     */
    const std::string &text() const { return text_; }

    /* The backend that serves the location; null when it is none. */
    const Backend *backend() const { return backend_.get(); }
    /* Ok when a backend serves the location, else why none does. */
    const Status &status() const { return status_; }

private:
    Location(Status status, std::shared_ptr<const Backend> backend,
	    bool isLocation);
    /* fromText but for the text kept. */
    static Location served(const std::string &text);

    std::string text_;
    Status status_;			/* why there is no backend */
    std::shared_ptr<const Backend> backend_;
    bool isLocation_ = false;
};

} // namespace giolayer

#pragma GCC visibility pop

#endif /* VOKIL_GIOLAYER_LOCATION_H */
