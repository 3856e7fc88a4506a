/*
 * result.cpp --
 *
 *	Result codes: their English descriptions, their enum names, and the
 *	mapping of errno values and GIO errors onto them, as GnomeVFS's file
 *	method did it.
 */

#include <cerrno>

#include "internal.h"
#include "result.h"

namespace {

/* Indexed by GnomeVFSResult; the texts are GnomeVFS's, untranslated. */
const char *const resultTexts[] = {
    "No error",					/* OK */
    "File not found",				/* NOT_FOUND */
    "Generic error",				/* GENERIC */
    "Internal error",				/* INTERNAL */
    "Invalid parameters",			/* BAD_PARAMETERS */
    "Unsupported operation",			/* NOT_SUPPORTED */
    "I/O error",				/* IO */
    "Data corrupted",				/* CORRUPTED_DATA */
    "Format not valid",				/* WRONG_FORMAT */
    "Bad file handle",				/* BAD_FILE */
    "File too big",				/* TOO_BIG */
    "No space left on device",			/* NO_SPACE */
    "Read-only file system",			/* READ_ONLY */
    "Invalid URI",				/* INVALID_URI */
    "File not open",				/* NOT_OPEN */
    "Open mode not valid",			/* INVALID_OPEN_MODE */
    "Access denied",				/* ACCESS_DENIED */
    "Too many open files",			/* TOO_MANY_OPEN_FILES */
    "End of file",				/* EOF */
    "Not a directory",				/* NOT_A_DIRECTORY */
    "Operation in progress",			/* IN_PROGRESS */
    "Operation interrupted",			/* INTERRUPTED */
    "File exists",				/* FILE_EXISTS */
    "Looping links encountered",		/* LOOP */
    "Operation not permitted",			/* NOT_PERMITTED */
    "Is a directory",				/* IS_DIRECTORY */
    "Not enough memory",			/* NO_MEMORY */
    "Host not found",				/* HOST_NOT_FOUND */
    "Host name not valid",			/* INVALID_HOST_NAME */
    "Host has no address",			/* HOST_HAS_NO_ADDRESS */
    "Login failed",				/* LOGIN_FAILED */
    "Operation cancelled",			/* CANCELLED */
    "Directory busy",				/* DIRECTORY_BUSY */
    "Directory not empty",			/* DIRECTORY_NOT_EMPTY */
    "Too many links",				/* TOO_MANY_LINKS */
    "Read only file system",			/* READ_ONLY_FILE_SYSTEM */
    "Not on the same file system",		/* NOT_SAME_FILE_SYSTEM */
    "Name too long",				/* NAME_TOO_LONG */
    "Service not available",			/* SERVICE_NOT_AVAILABLE */
    "Request obsoletes service's data",		/* SERVICE_OBSOLETE */
    "Protocol error",				/* PROTOCOL_ERROR */
    "Could not find master browser",		/* NO_MASTER_BROWSER */
    "No default action associated",		/* NO_DEFAULT */
    "No handler for URL scheme",		/* NO_HANDLER */
    "Error parsing command line",		/* PARSE */
    "Error launching command",			/* LAUNCH */
    "Timeout reached",				/* TIMEOUT */
    "Nameserver error",				/* NAMESERVER */
    "The resource is locked",			/* LOCKED */
    "Function call deprecated",			/* DEPRECATED_FUNCTION */
    "Invalid filename",				/* INVALID_FILENAME */
    "Not a symbolic link",			/* NOT_A_SYMBOLIC_LINK */
};
static_assert(sizeof(resultTexts) / sizeof(resultTexts[0])
	== GNOME_VFS_NUM_ERRORS, "one text per result");

/*
 * Indexed by GnomeVFSResult: the enum names without "GNOME_VFS_ERROR_"
 * (or "GNOME_VFS_" for OK), the words scripts find in errorCode.
 */
const char *const resultNames[] = {
    "OK",
    "NOT_FOUND",
    "GENERIC",
    "INTERNAL",
    "BAD_PARAMETERS",
    "NOT_SUPPORTED",
    "IO",
    "CORRUPTED_DATA",
    "WRONG_FORMAT",
    "BAD_FILE",
    "TOO_BIG",
    "NO_SPACE",
    "READ_ONLY",
    "INVALID_URI",
    "NOT_OPEN",
    "INVALID_OPEN_MODE",
    "ACCESS_DENIED",
    "TOO_MANY_OPEN_FILES",
    "EOF",
    "NOT_A_DIRECTORY",
    "IN_PROGRESS",
    "INTERRUPTED",
    "FILE_EXISTS",
    "LOOP",
    "NOT_PERMITTED",
    "IS_DIRECTORY",
    "NO_MEMORY",
    "HOST_NOT_FOUND",
    "INVALID_HOST_NAME",
    "HOST_HAS_NO_ADDRESS",
    "LOGIN_FAILED",
    "CANCELLED",
    "DIRECTORY_BUSY",
    "DIRECTORY_NOT_EMPTY",
    "TOO_MANY_LINKS",
    "READ_ONLY_FILE_SYSTEM",
    "NOT_SAME_FILE_SYSTEM",
    "NAME_TOO_LONG",
    "SERVICE_NOT_AVAILABLE",
    "SERVICE_OBSOLETE",
    "PROTOCOL_ERROR",
    "NO_MASTER_BROWSER",
    "NO_DEFAULT",
    "NO_HANDLER",
    "PARSE",
    "LAUNCH",
    "TIMEOUT",
    "NAMESERVER",
    "LOCKED",
    "DEPRECATED_FUNCTION",
    "INVALID_FILENAME",
    "NOT_A_SYMBOLIC_LINK",
};
static_assert(sizeof(resultNames) / sizeof(resultNames[0])
	== GNOME_VFS_NUM_ERRORS, "one name per result");

} // namespace

const char *
gnome_vfs_result_to_string(GnomeVFSResult result)
{
    /* Compared as unsigned, so that negative values are unknown too. */
    unsigned int index = static_cast<unsigned int>(result);
    if (index >= static_cast<unsigned int>(GNOME_VFS_NUM_ERRORS)) {
	return "Unknown error";
    }
    return resultTexts[index];
}

const char *
gnome_vfs_result_name(GnomeVFSResult result)
{
    unsigned int index = static_cast<unsigned int>(result);
    if (index >= static_cast<unsigned int>(GNOME_VFS_NUM_ERRORS)) {
	return "UNKNOWN";
    }
    return resultNames[index];
}

namespace giolayer {

GnomeVFSResult
resultFromErrno(int err)
{
    switch (err) {
    case 0:		return GNOME_VFS_OK;
    case E2BIG:		return GNOME_VFS_ERROR_TOO_BIG;
    case EACCES:	return GNOME_VFS_ERROR_ACCESS_DENIED;
    case EBUSY:		return GNOME_VFS_ERROR_DIRECTORY_BUSY;
    case EBADF:		return GNOME_VFS_ERROR_BAD_FILE;
    case ECONNREFUSED:	return GNOME_VFS_ERROR_SERVICE_NOT_AVAILABLE;
    case EEXIST:	return GNOME_VFS_ERROR_FILE_EXISTS;
    case EFAULT:	return GNOME_VFS_ERROR_INTERNAL;
    case EFBIG:		return GNOME_VFS_ERROR_TOO_BIG;
    case EINTR:		return GNOME_VFS_ERROR_INTERRUPTED;
    case EINVAL:	return GNOME_VFS_ERROR_BAD_PARAMETERS;
    case EIO:		return GNOME_VFS_ERROR_IO;
    case EISDIR:	return GNOME_VFS_ERROR_IS_DIRECTORY;
    case ELOOP:		return GNOME_VFS_ERROR_LOOP;
    case EMFILE:	return GNOME_VFS_ERROR_TOO_MANY_OPEN_FILES;
    case EMLINK:	return GNOME_VFS_ERROR_TOO_MANY_LINKS;
    case ENETUNREACH:	return GNOME_VFS_ERROR_SERVICE_NOT_AVAILABLE;
    case ENFILE:	return GNOME_VFS_ERROR_TOO_MANY_OPEN_FILES;
    case ENOTEMPTY:	return GNOME_VFS_ERROR_DIRECTORY_NOT_EMPTY;
    case ENOENT:	return GNOME_VFS_ERROR_NOT_FOUND;
    case ENOMEM:	return GNOME_VFS_ERROR_NO_MEMORY;
    case ENOSPC:	return GNOME_VFS_ERROR_NO_SPACE;
    case ENOTDIR:	return GNOME_VFS_ERROR_NOT_A_DIRECTORY;
    case EPERM:		return GNOME_VFS_ERROR_NOT_PERMITTED;
    case EROFS:		return GNOME_VFS_ERROR_READ_ONLY_FILE_SYSTEM;
    case ETIMEDOUT:	return GNOME_VFS_ERROR_TIMEOUT;
    case EXDEV:		return GNOME_VFS_ERROR_NOT_SAME_FILE_SYSTEM;
    case ENAMETOOLONG:	return GNOME_VFS_ERROR_NAME_TOO_LONG;
    case ENOTSUP:	return GNOME_VFS_ERROR_NOT_SUPPORTED;
    default:		return GNOME_VFS_ERROR_GENERIC;
    }
}

GnomeVFSResult
resultFromGError(const GError *error, bool makingLinks)
{
    if (error == nullptr) {
	return GNOME_VFS_OK;
    }
    if (error->domain != G_IO_ERROR) {
	return GNOME_VFS_ERROR_GENERIC;
    }
    switch (error->code) {
    case G_IO_ERROR_NOT_FOUND:		return GNOME_VFS_ERROR_NOT_FOUND;
    case G_IO_ERROR_EXISTS:		return GNOME_VFS_ERROR_FILE_EXISTS;
    case G_IO_ERROR_IS_DIRECTORY:	return GNOME_VFS_ERROR_IS_DIRECTORY;
    case G_IO_ERROR_NOT_DIRECTORY:	return GNOME_VFS_ERROR_NOT_A_DIRECTORY;
    case G_IO_ERROR_NOT_EMPTY:		return GNOME_VFS_ERROR_DIRECTORY_NOT_EMPTY;
    case G_IO_ERROR_NOT_SYMBOLIC_LINK:	return GNOME_VFS_ERROR_NOT_A_SYMBOLIC_LINK;
    case G_IO_ERROR_NOT_MOUNTABLE_FILE:
    case G_IO_ERROR_NOT_MOUNTED:
    case G_IO_ERROR_ALREADY_MOUNTED:
    case G_IO_ERROR_NOT_SUPPORTED:	return GNOME_VFS_ERROR_NOT_SUPPORTED;
    case G_IO_ERROR_FILENAME_TOO_LONG:	return GNOME_VFS_ERROR_NAME_TOO_LONG;
    case G_IO_ERROR_INVALID_FILENAME:
    case G_IO_ERROR_INVALID_ARGUMENT:	return GNOME_VFS_ERROR_BAD_PARAMETERS;
    case G_IO_ERROR_TOO_MANY_LINKS:
	return makingLinks ? GNOME_VFS_ERROR_TOO_MANY_LINKS
		: GNOME_VFS_ERROR_LOOP;
    case G_IO_ERROR_NO_SPACE:		return GNOME_VFS_ERROR_NO_SPACE;
    case G_IO_ERROR_PERMISSION_DENIED:	return GNOME_VFS_ERROR_ACCESS_DENIED;
    case G_IO_ERROR_CLOSED:		return GNOME_VFS_ERROR_NOT_OPEN;
    case G_IO_ERROR_CANCELLED:		return GNOME_VFS_ERROR_CANCELLED;
    case G_IO_ERROR_PENDING:		return GNOME_VFS_ERROR_IN_PROGRESS;
    case G_IO_ERROR_READ_ONLY:		return GNOME_VFS_ERROR_READ_ONLY_FILE_SYSTEM;
    case G_IO_ERROR_TIMED_OUT:		return GNOME_VFS_ERROR_TIMEOUT;
    case G_IO_ERROR_BUSY:		return GNOME_VFS_ERROR_DIRECTORY_BUSY;
    case G_IO_ERROR_HOST_NOT_FOUND:	return GNOME_VFS_ERROR_HOST_NOT_FOUND;
    case G_IO_ERROR_TOO_MANY_OPEN_FILES: return GNOME_VFS_ERROR_TOO_MANY_OPEN_FILES;
    case G_IO_ERROR_NOT_INITIALIZED:	return GNOME_VFS_ERROR_INTERNAL;
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_CONNECTION_REFUSED:	return GNOME_VFS_ERROR_SERVICE_NOT_AVAILABLE;
    case G_IO_ERROR_PROXY_AUTH_FAILED:	return GNOME_VFS_ERROR_LOGIN_FAILED;
    default:				return GNOME_VFS_ERROR_GENERIC;
    }
}

} // namespace giolayer

namespace giolayer {

static_assert(static_cast<int>(Result::NotASymbolicLink)
	== GNOME_VFS_ERROR_NOT_A_SYMBOLIC_LINK, "Result follows GnomeVFSResult");

const char *
resultName(Result result)
{
    return gnome_vfs_result_name(static_cast<GnomeVFSResult>(result));
}

const char *
resultText(Result result)
{
    return gnome_vfs_result_to_string(static_cast<GnomeVFSResult>(result));
}

} // namespace giolayer
