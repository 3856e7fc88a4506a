/*
 * paths.cpp --
 *
 *	Pieces of path and URI text that the layer's files share: the scheme
 *	of a URI, absolute and home-relative paths, the password of a URI
 *	and the texts that must not show it, joined and last segments, and
 *	the process's umask.
 */

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "glibguards.h"
#include "paths.h"
#include "resultmap.h"

namespace giolayer {

using vokil::GText;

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

std::string
lastSegment(const std::string &path)
{
    std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) {
	return "/";
    }
    std::size_t start = path.rfind('/', end);
    start = (start == std::string::npos) ? 0 : start + 1;
    return path.substr(start, end + 1 - start);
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

} // namespace giolayer
