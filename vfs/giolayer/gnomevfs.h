/*
 * gnomevfs.h --
 *
 *	The subset of the GnomeVFS 2 file API that the VFS extension uses,
 *	implemented on GIO. Result codes, their description texts, file types,
 *	info fields, flags and open modes have GnomeVFS's names and values, so
 *	that the extension reads as GnomeVFS code and its scripts see the
 *	texts GnomeVFS gave.
 *
 *	Path text: a text that starts with a URI scheme (a letter, then
 *	letters, digits, "+", "-" or "."; then ":") is a URI; any other text
 *	is a local path, taken byte for byte (no %-decoding), and a relative
 *	one resolves against the current directory. A file: URI, or a local
 *	path, is served with POSIX calls so that errors keep their exact
 *	GnomeVFS results; every other scheme that GIO supports goes through
 *	GIO; an unknown scheme is an invalid URI.
 *
 *	Everything here is internal to the extension: the layer is a static
 *	library compiled with hidden visibility.
 */

#ifndef VOKIL_GIOLAYER_GNOMEVFS_H
#define VOKIL_GIOLAYER_GNOMEVFS_H

#include <glib.h>
#include <sys/types.h>
#include <time.h>

G_BEGIN_DECLS

#pragma GCC visibility push(hidden)

typedef enum {
    GNOME_VFS_OK,
    GNOME_VFS_ERROR_NOT_FOUND,
    GNOME_VFS_ERROR_GENERIC,
    GNOME_VFS_ERROR_INTERNAL,
    GNOME_VFS_ERROR_BAD_PARAMETERS,
    GNOME_VFS_ERROR_NOT_SUPPORTED,
    GNOME_VFS_ERROR_IO,
    GNOME_VFS_ERROR_CORRUPTED_DATA,
    GNOME_VFS_ERROR_WRONG_FORMAT,
    GNOME_VFS_ERROR_BAD_FILE,
    GNOME_VFS_ERROR_TOO_BIG,
    GNOME_VFS_ERROR_NO_SPACE,
    GNOME_VFS_ERROR_READ_ONLY,
    GNOME_VFS_ERROR_INVALID_URI,
    GNOME_VFS_ERROR_NOT_OPEN,
    GNOME_VFS_ERROR_INVALID_OPEN_MODE,
    GNOME_VFS_ERROR_ACCESS_DENIED,
    GNOME_VFS_ERROR_TOO_MANY_OPEN_FILES,
    GNOME_VFS_ERROR_EOF,
    GNOME_VFS_ERROR_NOT_A_DIRECTORY,
    GNOME_VFS_ERROR_IN_PROGRESS,
    GNOME_VFS_ERROR_INTERRUPTED,
    GNOME_VFS_ERROR_FILE_EXISTS,
    GNOME_VFS_ERROR_LOOP,
    GNOME_VFS_ERROR_NOT_PERMITTED,
    GNOME_VFS_ERROR_IS_DIRECTORY,
    GNOME_VFS_ERROR_NO_MEMORY,
    GNOME_VFS_ERROR_HOST_NOT_FOUND,
    GNOME_VFS_ERROR_INVALID_HOST_NAME,
    GNOME_VFS_ERROR_HOST_HAS_NO_ADDRESS,
    GNOME_VFS_ERROR_LOGIN_FAILED,
    GNOME_VFS_ERROR_CANCELLED,
    GNOME_VFS_ERROR_DIRECTORY_BUSY,
    GNOME_VFS_ERROR_DIRECTORY_NOT_EMPTY,
    GNOME_VFS_ERROR_TOO_MANY_LINKS,
    GNOME_VFS_ERROR_READ_ONLY_FILE_SYSTEM,
    GNOME_VFS_ERROR_NOT_SAME_FILE_SYSTEM,
    GNOME_VFS_ERROR_NAME_TOO_LONG,
    GNOME_VFS_ERROR_SERVICE_NOT_AVAILABLE,
    GNOME_VFS_ERROR_SERVICE_OBSOLETE,
    GNOME_VFS_ERROR_PROTOCOL_ERROR,
    GNOME_VFS_ERROR_NO_MASTER_BROWSER,
    GNOME_VFS_ERROR_NO_DEFAULT,
    GNOME_VFS_ERROR_NO_HANDLER,
    GNOME_VFS_ERROR_PARSE,
    GNOME_VFS_ERROR_LAUNCH,
    GNOME_VFS_ERROR_TIMEOUT,
    GNOME_VFS_ERROR_NAMESERVER,
    GNOME_VFS_ERROR_LOCKED,
    GNOME_VFS_ERROR_DEPRECATED_FUNCTION,
    GNOME_VFS_ERROR_INVALID_FILENAME,
    GNOME_VFS_ERROR_NOT_A_SYMBOLIC_LINK,
    GNOME_VFS_NUM_ERRORS
} GnomeVFSResult;

typedef enum {
    GNOME_VFS_FILE_TYPE_UNKNOWN,
    GNOME_VFS_FILE_TYPE_REGULAR,
    GNOME_VFS_FILE_TYPE_DIRECTORY,
    GNOME_VFS_FILE_TYPE_FIFO,
    GNOME_VFS_FILE_TYPE_SOCKET,
    GNOME_VFS_FILE_TYPE_CHARACTER_DEVICE,
    GNOME_VFS_FILE_TYPE_BLOCK_DEVICE,
    GNOME_VFS_FILE_TYPE_SYMBOLIC_LINK
} GnomeVFSFileType;

typedef enum {
    GNOME_VFS_FILE_FLAGS_NONE = 0,
    GNOME_VFS_FILE_FLAGS_SYMLINK = 1 << 0,
    GNOME_VFS_FILE_FLAGS_LOCAL = 1 << 1
} GnomeVFSFileFlags;

typedef enum {
    GNOME_VFS_FILE_INFO_FIELDS_NONE = 0,
    GNOME_VFS_FILE_INFO_FIELDS_TYPE = 1 << 0,
    GNOME_VFS_FILE_INFO_FIELDS_PERMISSIONS = 1 << 1,
    GNOME_VFS_FILE_INFO_FIELDS_FLAGS = 1 << 2,
    GNOME_VFS_FILE_INFO_FIELDS_DEVICE = 1 << 3,
    GNOME_VFS_FILE_INFO_FIELDS_INODE = 1 << 4,
    GNOME_VFS_FILE_INFO_FIELDS_LINK_COUNT = 1 << 5,
    GNOME_VFS_FILE_INFO_FIELDS_SIZE = 1 << 6,
    GNOME_VFS_FILE_INFO_FIELDS_BLOCK_COUNT = 1 << 7,
    GNOME_VFS_FILE_INFO_FIELDS_IO_BLOCK_SIZE = 1 << 8,
    GNOME_VFS_FILE_INFO_FIELDS_ATIME = 1 << 9,
    GNOME_VFS_FILE_INFO_FIELDS_MTIME = 1 << 10,
    GNOME_VFS_FILE_INFO_FIELDS_CTIME = 1 << 11,
    GNOME_VFS_FILE_INFO_FIELDS_SYMLINK_NAME = 1 << 12,
    GNOME_VFS_FILE_INFO_FIELDS_MIME_TYPE = 1 << 13,
    GNOME_VFS_FILE_INFO_FIELDS_ACCESS = 1 << 14,
    GNOME_VFS_FILE_INFO_FIELDS_IDS = 1 << 15,
    GNOME_VFS_FILE_INFO_FIELDS_ACL = 1 << 16,
    GNOME_VFS_FILE_INFO_FIELDS_SELINUX_CONTEXT = 1 << 17
} GnomeVFSFileInfoFields;

typedef enum {
    GNOME_VFS_FILE_INFO_DEFAULT = 0,
    GNOME_VFS_FILE_INFO_GET_MIME_TYPE = 1 << 0,
    GNOME_VFS_FILE_INFO_FORCE_FAST_MIME_TYPE = 1 << 1,
    GNOME_VFS_FILE_INFO_FORCE_SLOW_MIME_TYPE = 1 << 2,
    GNOME_VFS_FILE_INFO_FOLLOW_LINKS = 1 << 3,
    GNOME_VFS_FILE_INFO_GET_ACCESS_RIGHTS = 1 << 4,
    GNOME_VFS_FILE_INFO_NAME_ONLY = 1 << 5
} GnomeVFSFileInfoOptions;

typedef enum {
    GNOME_VFS_OPEN_NONE = 0,
    GNOME_VFS_OPEN_READ = 1 << 0,
    GNOME_VFS_OPEN_WRITE = 1 << 1,
    GNOME_VFS_OPEN_RANDOM = 1 << 2,
    GNOME_VFS_OPEN_TRUNCATE = 1 << 3
} GnomeVFSOpenMode;

typedef enum {
    GNOME_VFS_SEEK_START,
    GNOME_VFS_SEEK_CURRENT,
    GNOME_VFS_SEEK_END
} GnomeVFSSeekPosition;

typedef guint64 GnomeVFSFileSize;
typedef gint64 GnomeVFSFileOffset;

/*
 * What is known of one file. valid_fields says which fields hold facts;
 * name is always filled in.
 */
typedef struct GnomeVFSFileInfo {
    char *name;
    GnomeVFSFileInfoFields valid_fields;
    GnomeVFSFileType type;
    guint permissions;
    GnomeVFSFileFlags flags;
    dev_t device;
    guint64 inode;
    guint link_count;
    guint uid;
    guint gid;
    GnomeVFSFileSize size;
    GnomeVFSFileSize block_count;
    guint io_block_size;
    time_t atime;
    time_t mtime;
    time_t ctime;
    char *symlink_name;
    char *mime_type;
    guint refcount;
} GnomeVFSFileInfo;

typedef struct GnomeVFSURI GnomeVFSURI;
typedef struct GnomeVFSHandle GnomeVFSHandle;
typedef struct GnomeVFSDirectoryHandle GnomeVFSDirectoryHandle;

/* Always succeeds; safe to call at every load. */
gboolean gnome_vfs_init(void);

/* The English description of a result; "Unknown error" outside the enum. */
const char *gnome_vfs_result_to_string(GnomeVFSResult result);
/*
 * The enum name of a result without its "GNOME_VFS_ERROR_" prefix, such as
 * "NOT_FOUND" ("OK" for GNOME_VFS_OK); "UNKNOWN" outside the enum. Not a
 * GnomeVFS call: it gives scripts a stable word for each kind of failure.
 */
const char *gnome_vfs_result_name(GnomeVFSResult result);

/*
 * A parsed location; null for a null or empty text, the scheme "pipe", or
 * a scheme that GIO does not serve. A file: URI with a bad escape gives a
 * location where nothing exists.
 */
GnomeVFSURI *gnome_vfs_uri_new(const char *text_uri);
void gnome_vfs_uri_unref(GnomeVFSURI *uri);
/* TRUE when the location can be described without following a link. */
gboolean gnome_vfs_uri_exists(GnomeVFSURI *uri);

/* "~" and "~/..." take the home directory, "~user..." that user's. */
char *gnome_vfs_expand_initial_tilde(const char *path);

GnomeVFSResult gnome_vfs_make_directory(const char *text_uri, guint perm);
GnomeVFSResult gnome_vfs_remove_directory(const char *text_uri);
GnomeVFSResult gnome_vfs_unlink(const char *text_uri);

GnomeVFSFileInfo *gnome_vfs_file_info_new(void);
void gnome_vfs_file_info_ref(GnomeVFSFileInfo *info);
void gnome_vfs_file_info_unref(GnomeVFSFileInfo *info);
/* Frees the texts and zeroes every field but the reference count. */
void gnome_vfs_file_info_clear(GnomeVFSFileInfo *info);
const char *gnome_vfs_file_info_get_mime_type(GnomeVFSFileInfo *info);

/*
 * Resets the record, then describes the file without following a link
 * unless FOLLOW_LINKS is given. Text that names no location gives
 * GNOME_VFS_ERROR_NOT_SUPPORTED, as GnomeVFS did.
 */
GnomeVFSResult gnome_vfs_get_file_info(const char *text_uri,
	GnomeVFSFileInfo *info, GnomeVFSFileInfoOptions options);

/* Entries come without "." and ".."; the end is GNOME_VFS_ERROR_EOF. */
GnomeVFSResult gnome_vfs_directory_open(GnomeVFSDirectoryHandle **handle,
	const char *text_uri, GnomeVFSFileInfoOptions options);
GnomeVFSResult gnome_vfs_directory_read_next(GnomeVFSDirectoryHandle *handle,
	GnomeVFSFileInfo *info);
GnomeVFSResult gnome_vfs_directory_close(GnomeVFSDirectoryHandle *handle);

GnomeVFSResult gnome_vfs_open(GnomeVFSHandle **handle, const char *text_uri,
	GnomeVFSOpenMode open_mode);
GnomeVFSResult gnome_vfs_create(GnomeVFSHandle **handle,
	const char *text_uri, GnomeVFSOpenMode open_mode, gboolean exclusive,
	guint perm);
/* A read of n > 0 bytes that finds the end gives GNOME_VFS_ERROR_EOF. */
GnomeVFSResult gnome_vfs_read(GnomeVFSHandle *handle, gpointer buffer,
	GnomeVFSFileSize bytes, GnomeVFSFileSize *bytes_read);
GnomeVFSResult gnome_vfs_write(GnomeVFSHandle *handle, gconstpointer buffer,
	GnomeVFSFileSize bytes, GnomeVFSFileSize *bytes_written);
GnomeVFSResult gnome_vfs_seek(GnomeVFSHandle *handle,
	GnomeVFSSeekPosition whence, GnomeVFSFileOffset offset);
GnomeVFSResult gnome_vfs_tell(GnomeVFSHandle *handle,
	GnomeVFSFileSize *offset_return);
/* Frees the handle even when closing fails. */
GnomeVFSResult gnome_vfs_close(GnomeVFSHandle *handle);

/* Frees a list of g_malloc'd texts together with its cells. */
void gnome_vfs_list_deep_free(GList *list);

#pragma GCC visibility pop

G_END_DECLS

#endif /* VOKIL_GIOLAYER_GNOMEVFS_H */
