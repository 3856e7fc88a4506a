/*
 * info.cpp --
 *
 *	Describing files. Local files are described from lstat (or stat when
 *	links are followed) exactly as GnomeVFS's file method did; other
 *	locations from a GFileInfo. The MIME type comes from GIO's content
 *	type in GnomeVFS's spelling. Also the table of type words.
 */

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "backend.h"
#include "describe.h"
#include "paths.h"
#include "resultmap.h"

namespace giolayer {

namespace {

/* Indexed by FileType. */
const char *const typeWords[] = {
    "unknown", "regular", "directory", "fifo", "socket", "charDevice",
    "blockDevice", "symbolicLink"
};
static_assert(sizeof(typeWords) / sizeof(typeWords[0])
	== static_cast<std::size_t>(FileType::SymbolicLink) + 1, "typeWords");


FileType
typeFromMode(guint32 mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:	return FileType::Regular;
    case S_IFDIR:	return FileType::Directory;
    case S_IFIFO:	return FileType::Fifo;
    case S_IFSOCK:	return FileType::Socket;
    case S_IFCHR:	return FileType::CharDevice;
    case S_IFBLK:	return FileType::BlockDevice;
    case S_IFLNK:	return FileType::SymbolicLink;
    default:		return FileType::Unknown;
    }
}

/* For locations without unix::mode; the enums are numbered differently. */
FileType
typeFromGFileType(GFileType type)
{
    switch (type) {
    case G_FILE_TYPE_REGULAR:		return FileType::Regular;
    case G_FILE_TYPE_DIRECTORY:		return FileType::Directory;
    case G_FILE_TYPE_SYMBOLIC_LINK:	return FileType::SymbolicLink;
    default:				return FileType::Unknown;
    }
}

/* The text of a symbolic link, unfollowed; none when readlink fails. */
std::optional<std::string>
readLinkText(const std::string &path)
{
    std::vector<char> buffer(256);
    for (;;) {
	ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
	if (n < 0) {
	    return std::nullopt;
	}
	if (static_cast<std::size_t>(n) < buffer.size()) {
	    return std::string(buffer.data(), n);
	}
	buffer.resize(buffer.size() * 2);
    }
}

/* The MIME type of a local file, asked of GIO. */
std::string
localMimeType(const std::string &path, DescribeOptions options)
{
    const char *attribute = G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE;
    GObj<GFile> file(g_file_new_for_path(path.c_str()));
    GObj<GFileInfo> fileInfo(g_file_query_info(file.get(), attribute,
	    queryFlags(options), nullptr, nullptr));
    return mimeFromContentType(fileInfo
	    ? g_file_info_get_attribute_string(fileInfo.get(), attribute)
	    : nullptr);
}

} // namespace

const char *
fileTypeWord(FileType type)
{
    auto index = static_cast<unsigned int>(type);
    if (index >= sizeof(typeWords) / sizeof(typeWords[0])) {
	return typeWords[0];
    }
    return typeWords[index];
}

std::string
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
	return "application/octet-stream";
    }
    for (const auto &special : specialTypes) {
	if (std::strcmp(mime.get(), special.gio) == 0) {
	    return special.gnomeVfs;
	}
    }
    return mime.get();
}

Expected<Info>
describeLocal(const std::string &path, const std::string &name,
	DescribeOptions options)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
	return resultFromErrno(errno);
    }
    bool isLink = S_ISLNK(st.st_mode);
    bool dangling = false;
    if (isLink && options.followLinks) {
	/* A link that cannot be followed is described by its lstat. */
	struct stat target;
	if (stat(path.c_str(), &target) == 0) {
	    st = target;
	} else {
	    dangling = true;
	}
    }

    Info info;
    info.name = name;
    info.type = typeFromMode(st.st_mode);
    info.flags = FileFlags{true, isLink};
    info.size = static_cast<std::uint64_t>(st.st_size);
    if (isLink) {
	info.symlinkTarget = readLinkText(path);
    }
    if (options.mimeType) {
	info.mimeType = dangling ? std::string("application/octet-stream")
		: localMimeType(path, options);
    }
    return info;
}

std::string
gioAttributes(DescribeOptions options)
{
    std::string attributes = G_FILE_ATTRIBUTE_STANDARD_TYPE ","
	    G_FILE_ATTRIBUTE_STANDARD_NAME ","
	    G_FILE_ATTRIBUTE_STANDARD_SIZE ","
	    G_FILE_ATTRIBUTE_STANDARD_IS_SYMLINK ","
	    G_FILE_ATTRIBUTE_STANDARD_SYMLINK_TARGET ","
	    G_FILE_ATTRIBUTE_UNIX_MODE;
    if (options.mimeType) {
	attributes += "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE
		"," G_FILE_ATTRIBUTE_STANDARD_FAST_CONTENT_TYPE;
    }
    return attributes;
}

Expected<Info>
describeGio(GFileInfo *fileInfo, const std::string &name,
	DescribeOptions options)
{
    if (!g_file_info_has_attribute(fileInfo, G_FILE_ATTRIBUTE_STANDARD_TYPE)) {
	return Result::AccessDenied;
    }

    Info info;
    info.name = name;
    if (g_file_info_has_attribute(fileInfo, G_FILE_ATTRIBUTE_UNIX_MODE)) {
	info.type = typeFromMode(g_file_info_get_attribute_uint32(fileInfo,
		G_FILE_ATTRIBUTE_UNIX_MODE));
    } else {
	info.type = typeFromGFileType(g_file_info_get_file_type(fileInfo));
    }
    bool isLink = g_file_info_get_is_symlink(fileInfo);
    info.flags = FileFlags{false, isLink};
    if (g_file_info_has_attribute(fileInfo, G_FILE_ATTRIBUTE_STANDARD_SIZE)) {
	info.size = static_cast<std::uint64_t>(g_file_info_get_size(fileInfo));
    }
    if (isLink) {
	const char *target = g_file_info_get_symlink_target(fileInfo);
	if (target != nullptr) {
	    info.symlinkTarget = std::string(target);
	}
    }
    if (options.mimeType) {
	/*
	 * Some backends (sftp, ftp) guess only from the name: they give the
	 * fast content type alone. Some (resource: among them) give
	 * directories and links no content type; their type still says what
	 * they are.
	 */
	const char *contentType = g_file_info_get_attribute_string(fileInfo,
		G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE);
	if (contentType == nullptr) {
	    contentType = g_file_info_get_attribute_string(fileInfo,
		    G_FILE_ATTRIBUTE_STANDARD_FAST_CONTENT_TYPE);
	}
	if (contentType == nullptr && info.type == FileType::Directory) {
	    contentType = "inode/directory";
	} else if (contentType == nullptr
		&& info.type == FileType::SymbolicLink) {
	    contentType = "inode/symlink";
	}
	info.mimeType = mimeFromContentType(contentType);
    }
    return info;
}

} // namespace giolayer
