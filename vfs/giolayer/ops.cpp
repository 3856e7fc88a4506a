/*
 * ops.cpp --
 *
 *	Initialisation and the operations on paths: existence, tilde
 *	expansion, making and removing directories, unlinking. Local paths
 *	get the POSIX call itself, so that errno gives GnomeVFS's exact
 *	result; other locations go through GFile.
 */

#include <cerrno>
#include <csignal>
#include <cstring>
#include <pwd.h>

#include <glib/gstdio.h>

#include "internal.h"

namespace {

using giolayer::GErrorSlot;
using giolayer::GObj;
using giolayer::Location;

/*
 * The type of a non-local location without following a link, or the
 * failure of finding it out. g_file_delete removes files and empty
 * directories alike, so unlink and rmdir look first.
 */
GnomeVFSResult
remoteType(GFile *file, GFileType *type)
{
    GErrorSlot err;
    GObj<GFileInfo> fileInfo(g_file_query_info(file,
	    G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
	    nullptr, err.out()));
    if (!fileInfo) {
	return giolayer::resultFromGError(err.get());
    }
    if (!g_file_info_has_attribute(fileInfo.get(),
	    G_FILE_ATTRIBUTE_STANDARD_TYPE)) {
	return GNOME_VFS_ERROR_ACCESS_DENIED;
    }
    *type = g_file_info_get_file_type(fileInfo.get());
    return GNOME_VFS_OK;
}

GnomeVFSResult
remoteDelete(GFile *file)
{
    GErrorSlot err;
    if (!g_file_delete(file, nullptr, err.out())) {
	return giolayer::resultFromGError(err.get());
    }
    return GNOME_VFS_OK;
}

} // namespace

gboolean
gnome_vfs_init(void)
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
    return TRUE;
}

gboolean
gnome_vfs_uri_exists(GnomeVFSURI *uri)
{
    if (uri == nullptr) {
	return FALSE;
    }
    const Location &where = uri->where;
    if (where.pathless) {
	return FALSE;
    }
    if (where.isLocal()) {
	/* A dangling link exists; a name we may not stat does not. */
	struct stat st;
	return lstat(where.path.c_str(), &st) == 0;
    }
    /* Not g_file_query_exists: it says yes where the stat was refused. */
    GFileType type;
    return remoteType(where.file.get(), &type) == GNOME_VFS_OK;
}

char *
gnome_vfs_expand_initial_tilde(const char *path)
{
    if (path == nullptr) {
	return nullptr;
    }
    if (path[0] != '~') {
	return g_strdup(path);
    }
    if (path[1] == '\0' || path[1] == '/') {
	return g_strconcat(g_get_home_dir(), path + 1, nullptr);
    }

    const char *rest = std::strchr(path, '/');
    std::size_t nameLength = rest ? rest - path - 1 : std::strlen(path) - 1;
    giolayer::GText user(g_strndup(path + 1, nameLength));
    struct passwd *entry = getpwnam(user.get());
    if (entry == nullptr || entry->pw_dir == nullptr) {
	return g_strdup(path);
    }
    return g_strconcat(entry->pw_dir, rest ? rest : "", nullptr);
}

GnomeVFSResult
gnome_vfs_make_directory(const char *text_uri, guint perm)
{
    Location where;
    GnomeVFSResult result = giolayer::locate(text_uri, where);
    if (result != GNOME_VFS_OK) {
	return result;
    }
    if (where.isLocal()) {
	return g_mkdir(where.path.c_str(), perm) == 0 ? GNOME_VFS_OK
		: giolayer::resultFromErrno(errno);
    }

    GErrorSlot err;
    if (!g_file_make_directory(where.file.get(), nullptr, err.out())) {
	return giolayer::resultFromGError(err.get(), true);
    }
    /*
     * GIO makes directories with 0777 less the umask; apply the requested
     * bits where the backend keeps Unix modes. Backends without them
     * ignored the permission under GnomeVFS too.
     */
    g_file_set_attribute_uint32(where.file.get(), G_FILE_ATTRIBUTE_UNIX_MODE,
	    perm & ~giolayer::currentUmask(), G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
	    nullptr, nullptr);
    return GNOME_VFS_OK;
}

GnomeVFSResult
gnome_vfs_remove_directory(const char *text_uri)
{
    Location where;
    GnomeVFSResult result = giolayer::locate(text_uri, where);
    if (result != GNOME_VFS_OK) {
	return result;
    }
    if (where.isLocal()) {
	return g_rmdir(where.path.c_str()) == 0 ? GNOME_VFS_OK
		: giolayer::resultFromErrno(errno);
    }

    GFileType type;
    result = remoteType(where.file.get(), &type);
    if (result != GNOME_VFS_OK) {
	return result;
    }
    if (type != G_FILE_TYPE_DIRECTORY) {
	return GNOME_VFS_ERROR_NOT_A_DIRECTORY;
    }
    return remoteDelete(where.file.get());
}

GnomeVFSResult
gnome_vfs_unlink(const char *text_uri)
{
    Location where;
    GnomeVFSResult result = giolayer::locate(text_uri, where);
    if (result != GNOME_VFS_OK) {
	return result;
    }
    if (where.isLocal()) {
	return g_unlink(where.path.c_str()) == 0 ? GNOME_VFS_OK
		: giolayer::resultFromErrno(errno);
    }

    GFileType type;
    result = remoteType(where.file.get(), &type);
    if (result != GNOME_VFS_OK) {
	return result;
    }
    if (type == G_FILE_TYPE_DIRECTORY) {
	return GNOME_VFS_ERROR_IS_DIRECTORY;
    }
    return remoteDelete(where.file.get());
}

void
gnome_vfs_list_deep_free(GList *list)
{
    g_list_free_full(list, g_free);
}
