/*
 * posixops.cpp --
 *
 *	A location's facts and changes in POSIX terms; see posixops.h.
 */

#include <algorithm>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "posixops.h"

#include "backend.h"
#include "paths.h"

namespace giolayer {

namespace {

/* What statOf and accessOf read. */
const char statAttributes[] = G_FILE_ATTRIBUTE_STANDARD_TYPE ","
	G_FILE_ATTRIBUTE_STANDARD_SIZE ","
	G_FILE_ATTRIBUTE_STANDARD_ALLOCATED_SIZE ",unix::*,"
	G_FILE_ATTRIBUTE_TIME_MODIFIED "," G_FILE_ATTRIBUTE_TIME_ACCESS ","
	G_FILE_ATTRIBUTE_TIME_CHANGED ",access::*";

/* The GFileInfo of a location, with the attributes asked for. */
Expected<GObj<GFileInfo>>
query(
    const Location &where,
    const char *attributes,
    bool followLinks)
{
    const Backend *backend = where.backend();
    // A location without a backend carries the reason in its own status, so that is handed on
    // instead of a new error.
    if (backend == nullptr) {
	return where.status();
    }
    GObj<GFile> file = backend->gfile();
    GObj<GFileInfo> info;
    Status status = backend->callOn(file.get(), [&](GError **error) {
	info.reset(g_file_query_info(file.get(), attributes, followLinks
		? G_FILE_QUERY_INFO_NONE : G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
		nullptr, error));
	return info != nullptr;
    }, false);
    if (!status) {
	return status;
    }
    if (!g_file_info_has_attribute(info.get(),
	    G_FILE_ATTRIBUTE_STANDARD_TYPE)) {
	/* GIO answers a refused stat with an info that has no type. */
	return Result::AccessDenied;
    }
    return info;
}

/* A boolean attribute, or the default where the backend does not say. */
bool
allowed(
    GFileInfo *info,
    const char *attribute,
    bool otherwise)
{
    return g_file_info_has_attribute(info, attribute)
	    ? g_file_info_get_attribute_boolean(info, attribute) != FALSE
	    : otherwise;
}

// The S_IFMT part of a mode for GIO's type. A mountable counts as a directory; shortcuts, special
// files and unknown types fall to the default and pass for regular files.
std::uint32_t
typeBits(GFileType type)
{
    switch (type) {
    case G_FILE_TYPE_DIRECTORY:
    case G_FILE_TYPE_MOUNTABLE:
	return S_IFDIR;
    case G_FILE_TYPE_SYMBOLIC_LINK:
	return S_IFLNK;
    default:
	return S_IFREG;
    }
}

/* Sets one attribute of the location's file. */
Status
setAttribute(
    const Location &where,
    const char *attribute,
    GFileAttributeType type,
    gpointer value)
{
    const Backend *backend = where.backend();
    if (backend == nullptr) {
	return where.status();
    }
    GObj<GFile> file = backend->gfile();
    return backend->callOn(file.get(), [&](GError **error) {
	return g_file_set_attribute(file.get(), attribute, type, value,
		G_FILE_QUERY_INFO_NONE, nullptr, error) != FALSE;
    }, false);
}

} // namespace

// Builds stat fields from whatever the backend reports. A missing attribute is never an error
// here: each field has a fallback, so a caller cannot tell a reported value from a substituted
// one. With followLinks false a link is described itself, as lstat does.
Expected<PosixStat>
statOf(const Location &where, bool followLinks)
{
    Expected<GObj<GFileInfo>> found = query(where, statAttributes,
	    followLinks);
    if (!found) {
	return found.status();
    }
    GFileInfo *info = found->get();
    auto u32 = [info](const char *attribute, std::uint32_t otherwise) {
	return g_file_info_has_attribute(info, attribute)
		? g_file_info_get_attribute_uint32(info, attribute) : otherwise;
    };
    auto u64 = [info](const char *attribute) -> std::uint64_t {
	return g_file_info_has_attribute(info, attribute)
		? g_file_info_get_attribute_uint64(info, attribute) : 0;
    };

    PosixStat st;
    GFileType type = g_file_info_get_file_type(info);
    if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_UNIX_MODE)) {
	st.mode = u32(G_FILE_ATTRIBUTE_UNIX_MODE, 0);
	// Permission bits may come without a file type; the type is then added from GIO's own, so 0644
	// on a regular file becomes 0100644. Callers can thus rely on the S_IFMT bits being set.
	if ((st.mode & S_IFMT) == 0) {
	    st.mode |= typeBits(type);
	}
    } else {
	// No Unix mode: one is made up from the access attributes, which speak for the current user
	// only. Read and execute are given to all three classes, write to the owner alone. Where the
	// backend says nothing, a directory gets 0444 + 0200 + 0111 = 0755 and a file 0644, since
	// execute defaults to yes only for directories.
	bool dir = typeBits(type) == S_IFDIR;
	st.mode = typeBits(type);
	if (allowed(info, G_FILE_ATTRIBUTE_ACCESS_CAN_READ, true)) {
	    st.mode |= 0444;
	}
	if (allowed(info, G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE, true)) {
	    st.mode |= 0200;
	}
	if (allowed(info, G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE, dir)) {
	    st.mode |= 0111;
	}
    }
    st.size = u64(G_FILE_ATTRIBUTE_STANDARD_SIZE);
    st.mtime = static_cast<std::int64_t>(u64(G_FILE_ATTRIBUTE_TIME_MODIFIED));
    // An unknown access or change time takes the modification time, not 0, which would read as
    // 1970.
    st.atime = g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_TIME_ACCESS)
	    ? static_cast<std::int64_t>(u64(G_FILE_ATTRIBUTE_TIME_ACCESS))
	    : st.mtime;
    st.ctime = g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_TIME_CHANGED)
	    ? static_cast<std::int64_t>(u64(G_FILE_ATTRIBUTE_TIME_CHANGED))
	    : st.mtime;
    st.uid = u32(G_FILE_ATTRIBUTE_UNIX_UID, 0);
    st.gid = u32(G_FILE_ATTRIBUTE_UNIX_GID, 0);
    st.nlink = u32(G_FILE_ATTRIBUTE_UNIX_NLINK, 1);
    st.ino = u64(G_FILE_ATTRIBUTE_UNIX_INODE);
    st.dev = u32(G_FILE_ATTRIBUTE_UNIX_DEVICE, 0);
    st.blksize = u32(G_FILE_ATTRIBUTE_UNIX_BLOCK_SIZE, 0);
    st.blocks = u64(G_FILE_ATTRIBUTE_UNIX_BLOCKS);
    return st;
}

// Answers access() from the access attributes, through links. Existence needs no test of its own:
// a missing file already fails in the query, so mode F_OK (0) succeeds once that has passed. What
// the backend leaves unsaid is allowed, except execute on anything but a directory.
Status
accessOf(const Location &where, int mode)
{
    Expected<GObj<GFileInfo>> found = query(where, G_FILE_ATTRIBUTE_STANDARD_TYPE
	    ",access::*", true);
    if (!found) {
	return found.status();
    }
    GFileInfo *info = found->get();
    bool dir = g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY;
    if (((mode & R_OK) && !allowed(info, G_FILE_ATTRIBUTE_ACCESS_CAN_READ,
		    true))
	    || ((mode & W_OK) && !allowed(info,
		    G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE, true))
	    || ((mode & X_OK) && !allowed(info,
		    G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE, dir))) {
	return Result::AccessDenied;
    }
    return Result::Ok;
}

Status
setMode(const Location &where, unsigned mode)
{
    // Only permission, set-id and sticky bits are sent; a full st_mode such as 0100644 is cut to
    // 0644. GIO takes the value by pointer, hence the local variable.
    guint32 value = mode & 07777;
    return setAttribute(where, G_FILE_ATTRIBUTE_UNIX_MODE,
	    G_FILE_ATTRIBUTE_TYPE_UINT32, &value);
}

Status
setTimes(const Location &where, std::int64_t atime, std::int64_t mtime)
{
    guint64 modified = static_cast<guint64>(mtime);
    // The modification time decides the outcome; when it cannot be set, the access time is left
    // untouched.
    Status status = setAttribute(where, G_FILE_ATTRIBUTE_TIME_MODIFIED,
	    G_FILE_ATTRIBUTE_TYPE_UINT64, &modified);
    if (!status) {
	return status;
    }
    /* Many backends keep no access time: that is no failure. */
    guint64 accessed = static_cast<guint64>(atime);
    (void) setAttribute(where, G_FILE_ATTRIBUTE_TIME_ACCESS,
	    G_FILE_ATTRIBUTE_TYPE_UINT64, &accessed);
    return Result::Ok;
}

// Deletes depth first and stops at the first failure, so what was removed before it stays removed.
Status
removeTree(const std::string &text)
{
    Location where = Location::fromText(text);
    Expected<Info> info = where.describe(DescribeOptions());
    if (!info) {
	return info.status();
    }
    if (info->type != FileType::Directory) {
	return where.remove();
    }
    /* The names first: a listing is not read while it changes. */
    std::vector<std::string> names;
    {
	// The reader lives only in this block, so the listing is closed before the first entry is
	// deleted.
	DescribeOptions nameOnly;
	nameOnly.nameOnly = true;
	Expected<std::unique_ptr<DirReader>> entries = where.list(nameOnly);
	if (!entries) {
	    return entries.status();
	}
	for (;;) {
	    Expected<Info> entry = entries.value()->next();
	    // The end of the listing arrives as a result too, so it must be told apart before the
	    // general failure check.
	    if (entry.result() == Result::Eof) {
		break;
	    }
	    if (!entry) {
		return entry.status();
	    }
	    names.push_back(entry->name);
	}
    }
    for (const std::string &name : names) {
	// The child is named by text again, so childText must escape it where the parent is a URI.
	Status status = removeTree(childText(text, name));
	if (!status) {
	    return status;
	}
    }
    return where.removeDirectory();
}

std::string
childText(const std::string &dirText, const std::string &name)
{
    if (schemeLength(dirText.c_str()) == 0) {
	return joinText(dirText, name.c_str());
    }
    GText escaped(g_uri_escape_string(name.c_str(),
	    G_URI_RESERVED_CHARS_ALLOWED_IN_PATH_ELEMENT, TRUE));
    return joinText(dirText, escaped.get());
}

std::vector<std::string>
gioSchemes()
{
    std::vector<std::string> schemes;
    const gchar *const *supported =
	    g_vfs_get_supported_uri_schemes(g_vfs_get_default());
    for (; supported != nullptr && *supported != nullptr; supported++) {
	if (std::strcmp(*supported, "file") != 0) {
	    schemes.emplace_back(*supported);
	}
    }
    std::sort(schemes.begin(), schemes.end());
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    schemes.erase(std::unique(schemes.begin(), schemes.end()), schemes.end());
    return schemes;
}

} // namespace giolayer
