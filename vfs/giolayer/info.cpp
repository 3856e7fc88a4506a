/*
 * info.cpp --
 *
 *	File information records and gnome_vfs_get_file_info. Local files are
 *	described from lstat (or stat when links are followed) exactly as
 *	GnomeVFS's file method did; other locations from a GFileInfo. The MIME
 *	type comes from GIO's content type in GnomeVFS's spelling.
 */

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "internal.h"

namespace {

using giolayer::GObj;
using giolayer::GText;

/* The fields a successful stat always fills in. */
constexpr guint statFields = GNOME_VFS_FILE_INFO_FIELDS_TYPE
	| GNOME_VFS_FILE_INFO_FIELDS_PERMISSIONS
	| GNOME_VFS_FILE_INFO_FIELDS_FLAGS
	| GNOME_VFS_FILE_INFO_FIELDS_DEVICE
	| GNOME_VFS_FILE_INFO_FIELDS_INODE
	| GNOME_VFS_FILE_INFO_FIELDS_LINK_COUNT
	| GNOME_VFS_FILE_INFO_FIELDS_SIZE
	| GNOME_VFS_FILE_INFO_FIELDS_BLOCK_COUNT
	| GNOME_VFS_FILE_INFO_FIELDS_IO_BLOCK_SIZE
	| GNOME_VFS_FILE_INFO_FIELDS_ATIME
	| GNOME_VFS_FILE_INFO_FIELDS_MTIME
	| GNOME_VFS_FILE_INFO_FIELDS_CTIME
	| GNOME_VFS_FILE_INFO_FIELDS_IDS;
static_assert(statFields == 0x8FFF, "the fields GnomeVFS set after a stat");

/*
 * GLib's symbolic-link limit is the kernel's: past 40 links a chain is a
 * loop.
 */
constexpr int maxLinkDepth = 40;

void
addFields(GnomeVFSFileInfo *info, guint fields)
{
    info->valid_fields = static_cast<GnomeVFSFileInfoFields>(
	    info->valid_fields | fields);
}

void
addFlags(GnomeVFSFileInfo *info, guint flags)
{
    info->flags = static_cast<GnomeVFSFileFlags>(info->flags | flags);
}

GnomeVFSFileType
typeFromMode(guint32 mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:	return GNOME_VFS_FILE_TYPE_REGULAR;
    case S_IFDIR:	return GNOME_VFS_FILE_TYPE_DIRECTORY;
    case S_IFIFO:	return GNOME_VFS_FILE_TYPE_FIFO;
    case S_IFSOCK:	return GNOME_VFS_FILE_TYPE_SOCKET;
    case S_IFCHR:	return GNOME_VFS_FILE_TYPE_CHARACTER_DEVICE;
    case S_IFBLK:	return GNOME_VFS_FILE_TYPE_BLOCK_DEVICE;
    case S_IFLNK:	return GNOME_VFS_FILE_TYPE_SYMBOLIC_LINK;
    default:		return GNOME_VFS_FILE_TYPE_UNKNOWN;
    }
}

/* For locations without unix::mode; the enums are numbered differently. */
GnomeVFSFileType
typeFromGFileType(GFileType type)
{
    switch (type) {
    case G_FILE_TYPE_REGULAR:		return GNOME_VFS_FILE_TYPE_REGULAR;
    case G_FILE_TYPE_DIRECTORY:		return GNOME_VFS_FILE_TYPE_DIRECTORY;
    case G_FILE_TYPE_SYMBOLIC_LINK:	return GNOME_VFS_FILE_TYPE_SYMBOLIC_LINK;
    default:				return GNOME_VFS_FILE_TYPE_UNKNOWN;
    }
}

/* GnomeVFS raised small block sizes to a page. */
guint
clampBlockSize(guint64 size)
{
    return (size > 0 && size < 4096) ? 4096 : static_cast<guint>(size);
}

void
fillFromStat(GnomeVFSFileInfo *info, const struct stat &st)
{
    info->type = typeFromMode(st.st_mode);
    info->permissions = st.st_mode & 07777;
    info->device = st.st_dev;
    info->inode = st.st_ino;
    info->link_count = st.st_nlink;
    info->uid = st.st_uid;
    info->gid = st.st_gid;
    info->size = st.st_size;
    info->block_count = st.st_blocks;
    info->io_block_size = clampBlockSize(st.st_blksize);
    info->atime = st.st_atime;
    info->mtime = st.st_mtime;
    info->ctime = st.st_ctime;
    addFields(info, statFields);
}

/* The text of a symbolic link, unfollowed; null when readlink fails. */
char *
readLinkText(const std::string &path)
{
    std::vector<char> buffer(256);
    for (;;) {
	ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
	if (n < 0) {
	    return nullptr;
	}
	if (static_cast<std::size_t>(n) < buffer.size()) {
	    return g_strndup(buffer.data(), n);
	}
	buffer.resize(buffer.size() * 2);
    }
}

/* Collapses "//", "/./" and "dir/.." in an absolute path, lexically. */
std::string
canonicalPath(const std::string &path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
	std::size_t end = path.find('/', start);
	if (end == std::string::npos) {
	    end = path.size();
	}
	std::string part = path.substr(start, end - start);
	if (part == "..") {
	    if (!parts.empty()) {
		parts.pop_back();
	    }
	} else if (!part.empty() && part != ".") {
	    parts.push_back(part);
	}
	start = end + 1;
    }
    std::string result;
    for (const std::string &part : parts) {
	result += "/" + part;
    }
    return result.empty() ? "/" : result;
}

/* A link target made absolute against the link's directory. */
std::string
absoluteTarget(const std::string &link, const char *target)
{
    if (target[0] == '/') {
	return canonicalPath(target);
    }
    GText dir(g_path_get_dirname(link.c_str()));
    return canonicalPath(std::string(dir.get()) + "/" + target);
}

/*
 * Where a chain of links ends, as GnomeVFS reported it when following
 * links: every hop made absolute and canonical. A dangling link gives its
 * absolute target; a loop gives only the first hop. Null when the link
 * cannot be read.
 */
char *
finalLinkTarget(const std::string &path)
{
    std::string current = path;
    std::string first;
    for (int depth = 0; depth < maxLinkDepth; depth++) {
	GText text(readLinkText(current));
	if (!text) {
	    break;
	}
	std::string target = absoluteTarget(current, text.get());
	if (depth == 0) {
	    first = target;
	}
	struct stat st;
	if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
	    return g_strdup(target.c_str());
	}
	current = target;
    }
    return first.empty() ? nullptr : g_strdup(first.c_str());
}

/*
 * The MIME type in GnomeVFS's spelling for a GIO content type: GIO names
 * the special files inode/..., GnomeVFS x-directory/... and x-special/...
 */
char *
mimeFromContentType(const char *contentType)
{
    static const struct {
	const char *gio;
	const char *gnomeVfs;
    } specialTypes[] = {
	{"inode/directory", "x-directory/normal"},
	{"inode/symlink", "x-special/symlink"},
	{"inode/chardevice", "x-special/device-char"},
	{"inode/blockdevice", "x-special/device-block"},
	{"inode/fifo", "x-special/fifo"},
	{"inode/socket", "x-special/socket"},
    };

    GText mime(contentType ? g_content_type_get_mime_type(contentType)
	    : nullptr);
    if (!mime) {
	return g_strdup("application/octet-stream");
    }
    for (const auto &special : specialTypes) {
	if (std::strcmp(mime.get(), special.gio) == 0) {
	    return g_strdup(special.gnomeVfs);
	}
    }
    return mime.release();
}

const char *
contentTypeAttribute(GnomeVFSFileInfoOptions options)
{
    return (options & GNOME_VFS_FILE_INFO_FORCE_FAST_MIME_TYPE)
	    ? G_FILE_ATTRIBUTE_STANDARD_FAST_CONTENT_TYPE
	    : G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE;
}

/* The MIME type of a local file, asked of GIO. */
char *
localMimeType(const std::string &path, GnomeVFSFileInfoOptions options)
{
    const char *attribute = contentTypeAttribute(options);
    GObj<GFile> file(g_file_new_for_path(path.c_str()));
    GObj<GFileInfo> fileInfo(g_file_query_info(file.get(), attribute,
	    giolayer::queryFlags(options), nullptr, nullptr));
    return mimeFromContentType(fileInfo
	    ? g_file_info_get_attribute_string(fileInfo.get(), attribute)
	    : nullptr);
}

} // namespace

namespace giolayer {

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

GnomeVFSResult
describeLocal(const std::string &path, const char *name,
	GnomeVFSFileInfo *info, GnomeVFSFileInfoOptions options)
{
    bool follow = (options & GNOME_VFS_FILE_INFO_FOLLOW_LINKS) != 0;
    struct stat st;

    if (lstat(path.c_str(), &st) != 0) {
	return resultFromErrno(errno);
    }
    bool isLink = S_ISLNK(st.st_mode);
    bool dangling = false;
    if (isLink && follow) {
	/*
	 * A link that cannot be followed (dangling, or a loop) is
	 * described by its lstat, as GnomeVFS did.
	 */
	struct stat target;
	if (stat(path.c_str(), &target) == 0) {
	    st = target;
	} else {
	    dangling = true;
	}
    }

    info->name = g_strdup(name);
    fillFromStat(info, st);
    info->flags = GNOME_VFS_FILE_FLAGS_LOCAL;
    if (isLink) {
	addFlags(info, GNOME_VFS_FILE_FLAGS_SYMLINK);
	info->symlink_name = follow ? finalLinkTarget(path)
		: readLinkText(path);
	if (info->symlink_name != nullptr) {
	    addFields(info, GNOME_VFS_FILE_INFO_FIELDS_SYMLINK_NAME);
	}
    }
    if (options & GNOME_VFS_FILE_INFO_GET_MIME_TYPE) {
	info->mime_type = dangling ? g_strdup("application/octet-stream")
		: localMimeType(path, options);
	addFields(info, GNOME_VFS_FILE_INFO_FIELDS_MIME_TYPE);
    }
    return GNOME_VFS_OK;
}

std::string
remoteAttributes(GnomeVFSFileInfoOptions options)
{
    std::string attributes = G_FILE_ATTRIBUTE_STANDARD_TYPE ","
	    G_FILE_ATTRIBUTE_STANDARD_NAME ","
	    G_FILE_ATTRIBUTE_STANDARD_SIZE ","
	    G_FILE_ATTRIBUTE_STANDARD_IS_SYMLINK ","
	    G_FILE_ATTRIBUTE_STANDARD_SYMLINK_TARGET ","
	    "unix::*,"
	    G_FILE_ATTRIBUTE_TIME_ACCESS ","
	    G_FILE_ATTRIBUTE_TIME_MODIFIED ","
	    G_FILE_ATTRIBUTE_TIME_CHANGED;
    if (options & GNOME_VFS_FILE_INFO_GET_MIME_TYPE) {
	attributes += ",";
	attributes += contentTypeAttribute(options);
    }
    return attributes;
}

GnomeVFSResult
describeRemote(GFileInfo *fileInfo, const char *name, GnomeVFSFileInfo *info,
	GnomeVFSFileInfoOptions options)
{
    if (!g_file_info_has_attribute(fileInfo, G_FILE_ATTRIBUTE_STANDARD_TYPE)) {
	return GNOME_VFS_ERROR_ACCESS_DENIED;
    }
    auto has = [fileInfo](const char *attribute) {
	return g_file_info_has_attribute(fileInfo, attribute);
    };
    auto u32 = [fileInfo](const char *attribute) {
	return g_file_info_get_attribute_uint32(fileInfo, attribute);
    };
    auto u64 = [fileInfo](const char *attribute) {
	return g_file_info_get_attribute_uint64(fileInfo, attribute);
    };

    info->name = g_strdup(name);
    addFields(info, GNOME_VFS_FILE_INFO_FIELDS_TYPE
	    | GNOME_VFS_FILE_INFO_FIELDS_FLAGS);
    if (has(G_FILE_ATTRIBUTE_UNIX_MODE)) {
	guint32 mode = u32(G_FILE_ATTRIBUTE_UNIX_MODE);
	info->type = typeFromMode(mode);
	info->permissions = mode & 07777;
	addFields(info, GNOME_VFS_FILE_INFO_FIELDS_PERMISSIONS);
    } else {
	info->type = typeFromGFileType(g_file_info_get_file_type(fileInfo));
    }
    if (has(G_FILE_ATTRIBUTE_UNIX_DEVICE)) {
	info->device = u32(G_FILE_ATTRIBUTE_UNIX_DEVICE);
	addFields(info, GNOME_VFS_FILE_INFO_FIELDS_DEVICE);
    }
    if (has(G_FILE_ATTRIBUTE_UNIX_INODE)) {
	info->inode = u64(G_FILE_ATTRIBUTE_UNIX_INODE);
	addFields(info, GNOME_VFS_FILE_INFO_FIELDS_INODE);
    }
    if (has(G_FILE_ATTRIBUTE_UNIX_NLINK)) {
	info->link_count = u32(G_FILE_ATTRIBUTE_UNIX_NLINK);
	addFields(info, GNOME_VFS_FILE_INFO_FIELDS_LINK_COUNT);
    }
    if (has(G_FILE_ATTRIBUTE_UNIX_UID) && has(G_FILE_ATTRIBUTE_UNIX_GID)) {
	info->uid = u32(G_FILE_ATTRIBUTE_UNIX_UID);
	info->gid = u32(G_FILE_ATTRIBUTE_UNIX_GID);
	addFields(info, GNOME_VFS_FILE_INFO_FIELDS_IDS);
    }
    if (has(G_FILE_ATTRIBUTE_STANDARD_SIZE)) {
	info->size = g_file_info_get_size(fileInfo);
	addFields(info, GNOME_VFS_FILE_INFO_FIELDS_SIZE);
    }
    if (has(G_FILE_ATTRIBUTE_UNIX_BLOCKS)) {
	info->block_count = u64(G_FILE_ATTRIBUTE_UNIX_BLOCKS);
	addFields(info, GNOME_VFS_FILE_INFO_FIELDS_BLOCK_COUNT);
    }
    if (has(G_FILE_ATTRIBUTE_UNIX_BLOCK_SIZE)) {
	info->io_block_size = clampBlockSize(u32(G_FILE_ATTRIBUTE_UNIX_BLOCK_SIZE));
	addFields(info, GNOME_VFS_FILE_INFO_FIELDS_IO_BLOCK_SIZE);
    }
    if (has(G_FILE_ATTRIBUTE_TIME_ACCESS)) {
	info->atime = u64(G_FILE_ATTRIBUTE_TIME_ACCESS);
	addFields(info, GNOME_VFS_FILE_INFO_FIELDS_ATIME);
    }
    if (has(G_FILE_ATTRIBUTE_TIME_MODIFIED)) {
	info->mtime = u64(G_FILE_ATTRIBUTE_TIME_MODIFIED);
	addFields(info, GNOME_VFS_FILE_INFO_FIELDS_MTIME);
    }
    if (has(G_FILE_ATTRIBUTE_TIME_CHANGED)) {
	info->ctime = u64(G_FILE_ATTRIBUTE_TIME_CHANGED);
	addFields(info, GNOME_VFS_FILE_INFO_FIELDS_CTIME);
    }
    if (g_file_info_get_is_symlink(fileInfo)) {
	addFlags(info, GNOME_VFS_FILE_FLAGS_SYMLINK);
	const char *target = g_file_info_get_symlink_target(fileInfo);
	if (target != nullptr) {
	    info->symlink_name = g_strdup(target);
	    addFields(info, GNOME_VFS_FILE_INFO_FIELDS_SYMLINK_NAME);
	}
    }
    if (options & GNOME_VFS_FILE_INFO_GET_MIME_TYPE) {
	/*
	 * Some backends (resource: among them) give directories and links
	 * no content type; their type still says what they are.
	 */
	const char *contentType = g_file_info_get_attribute_string(fileInfo,
		contentTypeAttribute(options));
	if (contentType == nullptr
		&& info->type == GNOME_VFS_FILE_TYPE_DIRECTORY) {
	    contentType = "inode/directory";
	} else if (contentType == nullptr
		&& info->type == GNOME_VFS_FILE_TYPE_SYMBOLIC_LINK) {
	    contentType = "inode/symlink";
	}
	info->mime_type = mimeFromContentType(contentType);
	addFields(info, GNOME_VFS_FILE_INFO_FIELDS_MIME_TYPE);
    }
    return GNOME_VFS_OK;
}

} // namespace giolayer

GnomeVFSFileInfo *
gnome_vfs_file_info_new(void)
{
    GnomeVFSFileInfo *info = g_new0(GnomeVFSFileInfo, 1);
    info->refcount = 1;
    return info;
}

void
gnome_vfs_file_info_ref(GnomeVFSFileInfo *info)
{
    if (info != nullptr) {
	info->refcount++;
    }
}

void
gnome_vfs_file_info_unref(GnomeVFSFileInfo *info)
{
    if (info == nullptr || info->refcount == 0) {
	return;
    }
    if (--info->refcount == 0) {
	gnome_vfs_file_info_clear(info);
	g_free(info);
    }
}

void
gnome_vfs_file_info_clear(GnomeVFSFileInfo *info)
{
    if (info == nullptr) {
	return;
    }
    guint refcount = info->refcount;
    g_free(info->name);
    g_free(info->symlink_name);
    g_free(info->mime_type);
    std::memset(info, 0, sizeof(*info));
    info->refcount = refcount;
}

const char *
gnome_vfs_file_info_get_mime_type(GnomeVFSFileInfo *info)
{
    return info != nullptr ? info->mime_type : nullptr;
}

GnomeVFSResult
gnome_vfs_get_file_info(const char *text_uri, GnomeVFSFileInfo *info,
	GnomeVFSFileInfoOptions options)
{
    if (info == nullptr) {
	return GNOME_VFS_ERROR_BAD_PARAMETERS;
    }

    /*
     * Start from a clean record, flags included: a record reused after a
     * symbolic link must not keep its SYMLINK bit.
     */
    gnome_vfs_file_info_clear(info);

    giolayer::Location where;
    GnomeVFSResult located = giolayer::locate(text_uri, where);
    if (located != GNOME_VFS_OK) {
	/*
	 * GnomeVFS gave NOT_SUPPORTED, not INVALID_URI, for text that is no
	 * URI at all; a file: URI with a bad escape was a URI its file
	 * method refused.
	 */
	return (located == GNOME_VFS_ERROR_INVALID_URI && !where.pathless)
		? GNOME_VFS_ERROR_NOT_SUPPORTED : located;
    }
    if (where.isLocal()) {
	return giolayer::describeLocal(where.path,
		giolayer::lastSegment(where.path).c_str(), info, options);
    }

    giolayer::GErrorSlot err;
    GObj<GFileInfo> fileInfo(g_file_query_info(where.file.get(),
	    giolayer::remoteAttributes(options).c_str(),
	    giolayer::queryFlags(options), nullptr, err.out()));
    if (!fileInfo) {
	return giolayer::resultFromGError(err.get());
    }
    GText base(g_file_get_basename(where.file.get()));
    return giolayer::describeRemote(fileInfo.get(), base ? base.get() : "/",
	    info, options);
}
