/*
 * backend.h --
 *
 *	The two backends behind a Location: local paths served with POSIX
 *	calls, and every other scheme served by GIO. Internal to the layer;
 *	the commands see only Location.
 */

#ifndef VOKIL_GIOLAYER_BACKEND_H
#define VOKIL_GIOLAYER_BACKEND_H

#include <functional>
#include <memory>
#include <string>

#include <gio/gio.h>

#include "glibguards.h"
#include "location.h"

#pragma GCC visibility push(hidden)

namespace giolayer {

using vokil::GErrorSlot;
using vokil::GObj;
using vokil::GText;

class Backend {
public:
    virtual ~Backend() = default;

    virtual bool exists() const = 0;
    virtual Status makeDirectory(unsigned perm) const = 0;
    virtual Status removeDirectory() const = 0;
    virtual Status remove() const = 0;
    virtual Expected<Info> describe(DescribeOptions options) const = 0;
    virtual Expected<std::unique_ptr<DirReader>> list(
	    DescribeOptions options) const = 0;
    /* mode is valid: read or write at least. */
    virtual Expected<std::unique_ptr<File>> open(OpenMode mode) const = 0;
    /* mode.write is set. */
    virtual Expected<std::unique_ptr<File>> create(OpenMode mode,
	    bool exclusive, unsigned perm) const = 0;

    /* A new GFile for the location, for the layer's own GIO calls. */
    virtual GObj<GFile> gfile() const = 0;
    /* The local path; null for a location of the GIO backend. */
    virtual const std::string *localPath() const = 0;

    /*
     * A GIO call of the layer's own on file, the location's GFile or one
     * below it: call(error) makes it and answers whether it succeeded.
     * The GIO backend makes it through callGio, with the location's
     * password; the local backend makes it once, and its failures carry
     * no detail, as its POSIX calls' do not. makingLinks as for
     * statusFromGError.
     */
    virtual Status callOn(GFile *file,
	    const std::function<bool(GError **)> &call,
	    bool makingLinks) const = 0;
};

/*
 * A location that a backend serves, with its GFile: what the layer's own
 * GIO calls (transfers, monitors) work on.
 */
struct ServedLocation {
    Location location;
    GObj<GFile> file;

    const Backend &backend() const { return *location.backend(); }
};

/* The served location of a script's path text, or why there is none. */
Expected<ServedLocation> serveScriptText(const std::string &text);

/* A local path, absolute (it may end with a slash). */
std::shared_ptr<const Backend> localBackend(std::string path);

/*
 * A location of another scheme: the GFile of the URI without its
 * password, and the password apart (empty for none).
 */
std::shared_ptr<const Backend> gioBackend(GObj<GFile> file,
	std::string password);

/*
 * The one way the GIO backend calls GIO on a location: call(error) makes
 * the call and answers whether it succeeded. When GIO says the location
 * is not mounted, its volume is mounted (mountEnclosingVolume, with the
 * URI's password) and the call made once more, again while GVfs is still
 * unmounting an old backend of it (see mount.h); a mount that fails is
 * the call's failure. A failure's detail never holds the password.
 * makingLinks as for statusFromGError.
 */
Status callGio(GFile *file, const std::string &password,
	const std::function<bool(GError **)> &call, bool makingLinks = false);

} // namespace giolayer

#pragma GCC visibility pop

#endif /* VOKIL_GIOLAYER_BACKEND_H */
