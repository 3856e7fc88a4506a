/*
 * directory.cpp --
 *
 *	Directory listing. A local directory is read with opendir/readdir in
 *	the order the system yields, without "." and ".."; each entry is
 *	described as gnome_vfs_get_file_info would describe it, or with
 *	GNOME_VFS_FILE_INFO_NAME_ONLY given only named, with no stat. Other
 *	locations are enumerated by GIO. The end is GNOME_VFS_ERROR_EOF, and
 *	stays so on further reads; a local directory removed while it is
 *	read ends with GNOME_VFS_ERROR_NOT_FOUND instead.
 */

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "internal.h"

struct GnomeVFSDirectoryHandle {
    GnomeVFSFileInfoOptions options;
    bool atEnd = false;
    /* A local directory. */
    std::string path;
    DIR *dir = nullptr;
    /* Any other location. */
    giolayer::GObj<GFileEnumerator> enumerator;

    ~GnomeVFSDirectoryHandle() {
	if (dir != nullptr) {
	    closedir(dir);
	}
	if (enumerator) {
	    g_file_enumerator_close(enumerator.get(), nullptr, nullptr);
	}
    }
};

namespace {

GnomeVFSResult
readLocal(GnomeVFSDirectoryHandle *handle, GnomeVFSFileInfo *info)
{
    struct dirent *entry;
    do {
	errno = 0;
	entry = readdir(handle->dir);
	if (entry == nullptr) {
	    if (errno != 0) {
		return giolayer::resultFromErrno(errno);
	    }
	    /*
	     * A directory removed while it is read ends early, as if there
	     * were nothing more in it; the rest of its entries are gone with
	     * it. That is no complete listing, so say what happened.
	     */
	    struct stat st;
	    if (fstat(dirfd(handle->dir), &st) == 0 && st.st_nlink == 0) {
		return GNOME_VFS_ERROR_NOT_FOUND;
	    }
	    handle->atEnd = true;
	    return GNOME_VFS_ERROR_EOF;
	}
    } while (std::strcmp(entry->d_name, ".") == 0
	    || std::strcmp(entry->d_name, "..") == 0);

    if (handle->options & GNOME_VFS_FILE_INFO_NAME_ONLY) {
	info->name = g_strdup(entry->d_name);
	return GNOME_VFS_OK;
    }
    std::string path = handle->path;
    if (path.back() != '/') {
	path += '/';
    }
    path += entry->d_name;
    if (giolayer::describeLocal(path, entry->d_name, info, handle->options)
	    != GNOME_VFS_OK) {
	/* An entry that cannot be described still comes, with its name. */
	gnome_vfs_file_info_clear(info);
	info->name = g_strdup(entry->d_name);
    }
    return GNOME_VFS_OK;
}

GnomeVFSResult
readRemote(GnomeVFSDirectoryHandle *handle, GnomeVFSFileInfo *info)
{
    giolayer::GErrorSlot err;
    giolayer::GObj<GFileInfo> fileInfo(g_file_enumerator_next_file(
	    handle->enumerator.get(), nullptr, err.out()));
    if (!fileInfo) {
	if (err) {
	    return giolayer::resultFromGError(err.get());
	}
	handle->atEnd = true;
	return GNOME_VFS_ERROR_EOF;
    }
    const char *name = g_file_info_get_name(fileInfo.get());
    if (name == nullptr) {
	name = "";
    }
    if (handle->options & GNOME_VFS_FILE_INFO_NAME_ONLY) {
	info->name = g_strdup(name);
	return GNOME_VFS_OK;
    }
    if (giolayer::describeRemote(fileInfo.get(), name, info, handle->options)
	    != GNOME_VFS_OK) {
	gnome_vfs_file_info_clear(info);
	info->name = g_strdup(name);
    }
    return GNOME_VFS_OK;
}

} // namespace

GnomeVFSResult
gnome_vfs_directory_open(GnomeVFSDirectoryHandle **handle,
	const char *text_uri, GnomeVFSFileInfoOptions options)
{
    if (handle == nullptr) {
	return GNOME_VFS_ERROR_BAD_PARAMETERS;
    }
    *handle = nullptr;

    giolayer::Location where;
    GnomeVFSResult result = giolayer::locate(text_uri, where);
    if (result != GNOME_VFS_OK) {
	return result;
    }

    auto opened = std::make_unique<GnomeVFSDirectoryHandle>();
    opened->options = options;
    if (where.isLocal()) {
	opened->dir = opendir(where.path.c_str());
	if (opened->dir == nullptr) {
	    return giolayer::resultFromErrno(errno);
	}
	opened->path = std::move(where.path);
    } else {
	giolayer::GErrorSlot err;
	std::string attributes = (options & GNOME_VFS_FILE_INFO_NAME_ONLY)
		? G_FILE_ATTRIBUTE_STANDARD_NAME
		: giolayer::remoteAttributes(options);
	opened->enumerator.reset(g_file_enumerate_children(where.file.get(),
		attributes.c_str(),
		giolayer::queryFlags(options), nullptr, err.out()));
	if (!opened->enumerator) {
	    return giolayer::resultFromGError(err.get());
	}
    }
    *handle = opened.release();
    return GNOME_VFS_OK;
}

GnomeVFSResult
gnome_vfs_directory_read_next(GnomeVFSDirectoryHandle *handle,
	GnomeVFSFileInfo *info)
{
    if (handle == nullptr || info == nullptr) {
	return GNOME_VFS_ERROR_BAD_PARAMETERS;
    }
    gnome_vfs_file_info_clear(info);
    if (handle->atEnd) {
	return GNOME_VFS_ERROR_EOF;
    }
    return handle->dir != nullptr ? readLocal(handle, info)
	    : readRemote(handle, info);
}

GnomeVFSResult
gnome_vfs_directory_close(GnomeVFSDirectoryHandle *handle)
{
    if (handle == nullptr) {
	return GNOME_VFS_ERROR_BAD_PARAMETERS;
    }
    delete handle;
    return GNOME_VFS_OK;
}
