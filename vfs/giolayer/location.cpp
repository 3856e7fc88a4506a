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
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::size_t
schemeLength(const char *text)
{
    if (!g_ascii_isalpha(text[0])) {
	return 0;
    }
    std::size_t n = 1;
    while (g_ascii_isalnum(text[n]) || text[n] == '+' || text[n] == '-'
	    || text[n] == '.') {
	n++;
    }
    return text[n] == ':' ? n : 0;
}

bool
uriSafeForGio(const char *text)
{
    std::size_t n = schemeLength(text);
    if (n != sizeof("resource") - 1
	    || g_ascii_strncasecmp(text, "resource", n) != 0) {
	return true;
    }
    /*
     * GIO's resource: handler unescapes the rest without checking the
     * answer, and a bad %-escape (or %00) leaves it reading a null
     * pointer. Such a text names no resource.
     */
    GText unescaped(g_uri_unescape_string(text + n + 1, nullptr));
    return unescaped != nullptr;
}

Expected<std::string>
absolutePath(const char *text)
{
    if (text[0] == '/') {
	return std::string(text);
    }
    /*
     * getcwd, not g_get_current_dir: that one answers "/" when the
     * current directory has been removed, which would send a relative
     * name to the root. A shell finds nothing there, and neither do we.
     */
    std::unique_ptr<char, void (*)(void *)> cwd(getcwd(nullptr, 0),
	    std::free);
    if (!cwd) {
	return resultFromErrno(errno);
    }
    return std::string(cwd.get()) + "/" + text;
}

std::string
expandInitialTilde(const std::string &text)
{
    if (text.empty() || text[0] != '~') {
	return text;
    }
    if (text.size() == 1 || text[1] == '/') {
	return g_get_home_dir() + text.substr(1);
    }
    std::size_t slash = text.find('/');
    std::string user = text.substr(1, slash == std::string::npos
	    ? std::string::npos : slash - 1);
    struct passwd *entry = getpwnam(user.c_str());
    if (entry == nullptr || entry->pw_dir == nullptr) {
	return text;
    }
    return entry->pw_dir + (slash == std::string::npos ? std::string()
	    : text.substr(slash));
}

SplitUri
splitPassword(const std::string &uri)
{
    std::size_t n = schemeLength(uri.c_str());
    if (n == 0 || uri.compare(n + 1, 2, "//") != 0) {
	return {uri, {}};
    }
    std::size_t start = n + 3;
    std::size_t end = uri.find_first_of("/?#", start);
    if (end == std::string::npos) {
	end = uri.size();
    }
    /* The user part ends at the authority's last "@". */
    std::size_t at = uri.rfind('@', end - 1);
    if (at == std::string::npos || at < start) {
	return {uri, {}};
    }
    std::size_t colon = uri.find(':', start);
    if (colon == std::string::npos || colon > at) {
	return {uri, {}};
    }
    std::string escaped = uri.substr(colon + 1, at - colon - 1);
    GText decoded(g_uri_unescape_string(escaped.c_str(), nullptr));
    return {uri.substr(0, colon) + uri.substr(at),
	    decoded ? std::string(decoded.get()) : escaped};
}

std::string
withoutPassword(std::string text, const std::string &password)
{
    if (password.empty()) {
	return text;
    }
    GText escaped(g_uri_escape_string(password.c_str(), nullptr, FALSE));
    for (const std::string &secret : {password, std::string(escaped.get())}) {
	for (std::size_t at = text.find(secret); at != std::string::npos;
		at = text.find(secret, at + 3)) {
	    text.replace(at, secret.size(), "***");
	}
    }
    return text;
}

Status
localNameFits(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 && errno == ENAMETOOLONG) {
	return Result::NameTooLong;
    }
    return Result::Ok;
}

std::string
joinText(const std::string &base, const char *name)
{
    if (base.empty()) {
	return name;
    }
    if (base.back() == '/') {
	return base + name;
    }
    return base + "/" + name;
}

mode_t
currentUmask()
{
    /*
     * Linux publishes the umask in /proc/self/status; umask() itself can
     * only be read by setting it, which would race with other threads.
     */
    FILE *status = std::fopen("/proc/self/status", "r");
    if (status != nullptr) {
	char line[256];
	unsigned int mask;
	while (std::fgets(line, sizeof(line), status) != nullptr) {
	    if (std::sscanf(line, "Umask: %o", &mask) == 1) {
		std::fclose(status);
		return static_cast<mode_t>(mask);
	    }
	}
	std::fclose(status);
    }
    mode_t mask = umask(022);
    umask(mask);
    return mask;
}

void
initialize()
{
    /*
     * Writing to a closed pipe or socket must give EPIPE, not end the
     * process. Done once, however often the package is loaded.
     */
    static gsize ignored = 0;
    if (g_once_init_enter(&ignored)) {
	signal(SIGPIPE, SIG_IGN);
	g_once_init_leave(&ignored, 1);
    }
}

Expected<std::string>
scriptPathText(const std::string &text)
{
    switch (text.empty() ? '\0' : text[0]) {
    case '~':
	return expandInitialTilde(text);
    case '.':
	/* Joined as written: "./x" is "<cwd>/./x". */
	return absolutePath(text.c_str());
    default:
	return text;
    }
}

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

std::string
Location::display() const
{
    if (!backend_) {
	return {};
    }
    if (const std::string *path = backend_->localPath()) {
	return *path;
    }
    GText uri(g_file_get_uri(backend_->gfile().get()));
    return uri ? uri.get() : "";
}

} // namespace giolayer
