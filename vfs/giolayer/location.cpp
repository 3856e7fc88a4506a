/*
 * location.cpp --
 *
 *	From path text to location. A text that starts with a URI scheme is
 *	a URI; any other text is a local path, taken byte for byte, and a
 *	relative one is joined to the current directory as a shell would. A
 *	file: URI is decoded by GIO and then served as a local path; every
 *	other scheme that GIO supports goes to the GIO backend, its password
 *	kept apart. Each operation of a Location is its backend's.
 */

#include <atomic>
#include <cstring>

#include "backend.h"
#include "descriptors.h"
#include "paths.h"
#include "resultmap.h"

namespace giolayer {

namespace {

/* Whether the default GVfs serves the (lower-case) scheme. */
bool
schemeSupported(const std::string &scheme)
{
    const char *const *schemes =
	    g_vfs_get_supported_uri_schemes(g_vfs_get_default());
    for (; schemes && *schemes; schemes++) {
	if (scheme == *schemes) {
	    return true;
	}
    }
    return false;
}

/*
 * Whether the path part of a URI ends with a slash. GIO drops such a
 * slash, but "file:///d/file/" must still fail as a path through a
 * regular file does, so the slash is put back on the local path.
 */
bool
uriPathEndsInSlash(const char *uri)
{
    std::size_t end = std::strcspn(uri, "?#");
    return end > 0 && uri[end - 1] == '/';
}

/*
 * GIO's default VFS, which serves every URI, is made at its first use and
 * kept: made while no descriptor is left, it cannot reach the session's
 * VFS daemon and serves local files alone for the rest of the process.
 * So it is made only once descriptors are to be had.
 */
Status
readyDefaultVfs()
{
    static std::atomic<bool> made{false};
    if (made.load()) {
	return Result::Ok;
    }
    if (!vokil::descriptorsLeft()) {
	return Result::TooManyOpenFiles;
    }
    g_vfs_get_default();
    made.store(true);
    return Result::Ok;
}

} // namespace

std::string
shownText(const std::string &text)
{
    return splitPassword(text).uri;
}

Location::Location(Status status, std::shared_ptr<const Backend> backend,
	bool isLocation)
    : status_(std::move(status)), backend_(std::move(backend)),
      isLocation_(isLocation)
{
}

Location
Location::fromText(const std::string &text)
{
    Location where = served(text);
    where.text_ = text;
    return where;
}

Location
Location::served(const std::string &text)
{
    const char *c = text.c_str();
    if (*c == '\0') {
	return Location(Result::InvalidURI, nullptr, false);
    }

    std::size_t n = schemeLength(c);
    if (n == 0) {
	Expected<std::string> path = absolutePath(c);
	if (!path) {
	    return Location(path.status(), nullptr, true);
	}
	return Location(Result::Ok, localBackend(std::move(path.value())),
		true);
    }

    Status vfs = readyDefaultVfs();
    if (!vfs) {
	return Location(vfs, nullptr, true);
    }
    std::string scheme(c, n);
    for (char &ch : scheme) {
	ch = g_ascii_tolower(ch);
    }
    if (scheme == "pipe") {
	/* GnomeVFS refused it as unsafe: it ran a command. */
	return Location(Result::InvalidURI, nullptr, false);
    }

    if (scheme == "file") {
	GObj<GFile> file(g_file_new_for_uri(c));
	GText path(g_file_get_path(file.get()));
	if (!path) {
	    /* A bad %-escape or an escaped slash leaves GIO without a path. */
	    return Location(Result::InvalidURI, nullptr, true);
	}
	std::string local = path.get();
	if (uriPathEndsInSlash(c) && local.back() != '/') {
	    local += '/';
	}
	return Location(Result::Ok, localBackend(std::move(local)), true);
    }

    if (!schemeSupported(scheme) || !uriSafeForGio(c)) {
	return Location(Result::InvalidURI, nullptr, false);
    }
    SplitUri split = splitPassword(text);
    return Location(Result::Ok, gioBackend(GObj<GFile>(
	    g_file_new_for_uri(split.uri.c_str())), std::move(split.password)),
	    true);
}

Expected<Location>
Location::fromScriptText(const std::string &text)
{
    Expected<std::string> made = scriptPathText(text);
    if (!made) {
	return made.status();
    }
    return fromText(made.value());
}

Expected<ServedLocation>
serveScriptText(const std::string &text)
{
    Expected<Location> where = Location::fromScriptText(text);
    if (!where) {
	return where.status();
    }
    const Backend *backend = where->backend();
    if (backend == nullptr) {
	return where->status();
    }
    GObj<GFile> file = backend->gfile();
    return ServedLocation{std::move(where.value()), std::move(file)};
}

bool
Location::isLocation() const
{
    return isLocation_;
}

bool
Location::exists() const
{
    return backend_ && backend_->exists();
}

Status
Location::makeDirectory(unsigned perm) const
{
    return backend_ ? backend_->makeDirectory(perm) : status_;
}

Status
Location::removeDirectory() const
{
    return backend_ ? backend_->removeDirectory() : status_;
}

Status
Location::remove() const
{
    return backend_ ? backend_->remove() : status_;
}

Expected<Info>
Location::describe(DescribeOptions options) const
{
    if (backend_) {
	return backend_->describe(options);
    }
    /*
     * GnomeVFS gave NOT_SUPPORTED, not INVALID_URI, for text that is no
     * URI at all; a file: URI with a bad escape was a URI its file method
     * refused.
     */
    return isLocation_ ? status_ : Status(Result::NotSupported);
}

Expected<std::unique_ptr<DirReader>>
Location::list(DescribeOptions options) const
{
    if (!backend_) {
	return status_;
    }
    return backend_->list(options);
}

Expected<std::unique_ptr<File>>
Location::open(OpenMode mode) const
{
    if (!backend_) {
	return status_;
    }
    if (!mode.valid()) {
	return Result::InvalidOpenMode;
    }
    return backend_->open(mode);
}

Expected<std::unique_ptr<File>>
Location::create(OpenMode mode, bool exclusive, unsigned perm) const
{
    if (!backend_) {
	return status_;
    }
    if (!mode.write) {
	return Result::InvalidOpenMode;
    }
    return backend_->create(mode, exclusive, perm);
}

} // namespace giolayer
