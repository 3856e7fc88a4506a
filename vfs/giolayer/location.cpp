/*
 * location.cpp --
 *
 *	From path text to location. A text that starts with a URI scheme is
 *	a URI; any other text is a local path, taken byte for byte, and a
 *	relative one is joined to the current directory as a shell would. A
 *	file: URI is decoded by GIO and then served as a local path; every
 *	other scheme that GIO supports stays a GFile.
 */

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"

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

} // namespace

namespace giolayer {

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

GnomeVFSResult
absolutePath(const char *text, std::string &out)
{
    if (text[0] == '/') {
	out = text;
	return GNOME_VFS_OK;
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
    out = std::string(cwd.get()) + "/" + text;
    return GNOME_VFS_OK;
}

GnomeVFSResult
locate(const char *text, Location &out)
{
    if (text == nullptr || *text == '\0') {
	return GNOME_VFS_ERROR_INVALID_URI;
    }

    std::size_t n = schemeLength(text);
    if (n == 0) {
	GnomeVFSResult result = absolutePath(text, out.path);
	out.pathless = result != GNOME_VFS_OK;
	return result;
    }

    std::string scheme(text, n);
    for (char &c : scheme) {
	c = g_ascii_tolower(c);
    }
    if (scheme == "pipe") {
	/* GnomeVFS refused it as unsafe: it ran a command. */
	return GNOME_VFS_ERROR_INVALID_URI;
    }

    if (scheme == "file") {
	GObj<GFile> file(g_file_new_for_uri(text));
	GText path(g_file_get_path(file.get()));
	if (!path) {
	    /* A bad %-escape or an escaped slash leaves GIO without a path. */
	    out.pathless = true;
	    return GNOME_VFS_ERROR_INVALID_URI;
	}
	out.path = path.get();
	if (uriPathEndsInSlash(text) && out.path.back() != '/') {
	    out.path += '/';
	}
	return GNOME_VFS_OK;
    }

    if (!schemeSupported(scheme)) {
	return GNOME_VFS_ERROR_INVALID_URI;
    }
    if (!uriSafeForGio(text)) {
	return GNOME_VFS_ERROR_INVALID_URI;
    }
    out.file.reset(g_file_new_for_uri(text));
    return GNOME_VFS_OK;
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

} // namespace giolayer

GnomeVFSURI *
gnome_vfs_uri_new(const char *text_uri)
{
    giolayer::Location where;
    if (giolayer::locate(text_uri, where) != GNOME_VFS_OK && !where.pathless) {
	return nullptr;
    }
    return new GnomeVFSURI{std::move(where)};
}

void
gnome_vfs_uri_unref(GnomeVFSURI *uri)
{
    delete uri;
}
