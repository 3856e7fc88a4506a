/*
 * result.cpp --
 *
 *	Results: their names and English descriptions in one table, and the
 *	mapping of errno values and GIO errors onto them, as GnomeVFS's file
 *	method did it.
 */

#include <cerrno>
#include <cstddef>

#include <gio/gio.h>

#include "result.h"
#include "resultmap.h"

namespace giolayer {

namespace {

/*
 * Indexed by Result: GnomeVFS's enum name without "GNOME_VFS_ERROR_" (or
 * "GNOME_VFS_" for OK), the word scripts find in errorCode, and its
 * description, untranslated.
 */
const struct {
    // A row is found by its position alone, so it must stand where its enumerator stands in
    // result.h: Result::Eof is the 19th enumerator, value 18, and reads the 19th row, "EOF".
    const char *name;
    const char *text;
} results[] = {
    {"OK",                      "No error"},
    {"NOT_FOUND",               "File not found"},
    {"GENERIC",                 "Generic error"},
    {"INTERNAL",                "Internal error"},
    {"BAD_PARAMETERS",          "Invalid parameters"},
    {"NOT_SUPPORTED",           "Unsupported operation"},
    {"IO",                      "I/O error"},
    {"CORRUPTED_DATA",          "Data corrupted"},
    {"WRONG_FORMAT",            "Format not valid"},
    {"BAD_FILE",                "Bad file handle"},
    {"TOO_BIG",                 "File too big"},
    {"NO_SPACE",                "No space left on device"},
    {"READ_ONLY",               "Read-only file system"},
    {"INVALID_URI",             "Invalid URI"},
    {"NOT_OPEN",                "File not open"},
    {"INVALID_OPEN_MODE",       "Open mode not valid"},
    {"ACCESS_DENIED",           "Access denied"},
    {"TOO_MANY_OPEN_FILES",     "Too many open files"},
    {"EOF",                     "End of file"},
    {"NOT_A_DIRECTORY",         "Not a directory"},
    {"IN_PROGRESS",             "Operation in progress"},
    {"INTERRUPTED",             "Operation interrupted"},
    {"FILE_EXISTS",             "File exists"},
    {"LOOP",                    "Looping links encountered"},
    {"NOT_PERMITTED",           "Operation not permitted"},
    {"IS_DIRECTORY",            "Is a directory"},
    {"NO_MEMORY",               "Not enough memory"},
    {"HOST_NOT_FOUND",          "Host not found"},
    {"INVALID_HOST_NAME",       "Host name not valid"},
    {"HOST_HAS_NO_ADDRESS",     "Host has no address"},
    {"LOGIN_FAILED",            "Login failed"},
    {"CANCELLED",               "Operation cancelled"},
    {"DIRECTORY_BUSY",          "Directory busy"},
    {"DIRECTORY_NOT_EMPTY",     "Directory not empty"},
    {"TOO_MANY_LINKS",          "Too many links"},
    {"READ_ONLY_FILE_SYSTEM",   "Read only file system"},
    {"NOT_SAME_FILE_SYSTEM",    "Not on the same file system"},
    {"NAME_TOO_LONG",           "Name too long"},
    {"SERVICE_NOT_AVAILABLE",   "Service not available"},
    {"SERVICE_OBSOLETE",        "Request obsoletes service's data"},
    {"PROTOCOL_ERROR",          "Protocol error"},
    {"NO_MASTER_BROWSER",       "Could not find master browser"},
    {"NO_DEFAULT",              "No default action associated"},
    {"NO_HANDLER",              "No handler for URL scheme"},
    {"PARSE",                   "Error parsing command line"},
    {"LAUNCH",                  "Error launching command"},
    {"TIMEOUT",                 "Timeout reached"},
    {"NAMESERVER",              "Nameserver error"},
    {"LOCKED",                  "The resource is locked"},
    {"DEPRECATED_FUNCTION",     "Function call deprecated"},
    {"INVALID_FILENAME",        "Invalid filename"},
    {"NOT_A_SYMBOLIC_LINK",     "Not a symbolic link"},
};
// Only the number of rows is checked, not their order: two swapped rows still compile and give
// scripts the wrong word. The check names the last enumerator, so a result added after
// NotASymbolicLink needs both its own row and its name put here; with neither, the check still
// holds and the lookups below answer "UNKNOWN" for it.
static_assert(sizeof(results) / sizeof(results[0])
	== static_cast<std::size_t>(Result::NotASymbolicLink) + 1,
	"one row per result");

} // namespace

const char *
resultName(Result result)
{
    /* Compared as unsigned, so that no value outside the enum is read. */
    auto index = static_cast<unsigned int>(result);
    // A value of -1 cast into the enum becomes the largest unsigned number and is caught here too,
    // so one comparison covers both ends of the table.
    if (index >= sizeof(results) / sizeof(results[0])) {
	return "UNKNOWN";
    }
    return results[index].name;
}

const char *
resultText(Result result)
{
    auto index = static_cast<unsigned int>(result);
    if (index >= sizeof(results) / sizeof(results[0])) {
	// The fallback has no row of its own, so the caller gets a text to show and never a null
	// pointer.
	return "Unknown error";
    }
    return results[index].text;
}

// Works on the number passed in, not on errno itself, so a caller has to save errno before another
// call can change it. A 0 reads as success.
Result
resultFromErrno(int err)
{
    switch (err) {
    case 0:		return Result::Ok;
    case E2BIG:		return Result::TooBig;
    case EACCES:	return Result::AccessDenied;
    // EBUSY gives DirectoryBusy whatever kind of file was busy; there is no result for a busy
    // plain file.
    case EBUSY:		return Result::DirectoryBusy;
    case EBADF:		return Result::BadFile;
    case ECONNREFUSED:	return Result::ServiceNotAvailable;
    case EEXIST:	return Result::FileExists;
    case EFAULT:	return Result::Internal;
    case EFBIG:		return Result::TooBig;
    case EINTR:		return Result::Interrupted;
    case EINVAL:	return Result::BadParameters;
    case EIO:		return Result::IO;
    case EISDIR:	return Result::IsDirectory;
    case ELOOP:		return Result::Loop;
    case EMFILE:	return Result::TooManyOpenFiles;
    case EMLINK:	return Result::TooManyLinks;
    case ENETUNREACH:	return Result::ServiceNotAvailable;
    case ENFILE:	return Result::TooManyOpenFiles;
    case ENOTEMPTY:	return Result::DirectoryNotEmpty;
    case ENOENT:	return Result::NotFound;
    case ENOMEM:	return Result::NoMemory;
    case ENOSPC:	return Result::NoSpace;
    case ENOTDIR:	return Result::NotADirectory;
    case EPERM:		return Result::NotPermitted;
    // EROFS becomes ReadOnlyFileSystem, as GIO's read-only code does below; neither mapping yields
    // the similar Result::ReadOnly.
    case EROFS:		return Result::ReadOnlyFileSystem;
    case ETIMEDOUT:	return Result::Timeout;
    case EXDEV:		return Result::NotSameFileSystem;
    case ENAMETOOLONG:	return Result::NameTooLong;
    // On Linux EOPNOTSUPP has the same value as ENOTSUP, so a case of its own would be a duplicate
    // label and not compile there.
    case ENOTSUP:	return Result::NotSupported;
    // Everything unlisted ends here, EAGAIN and EPIPE among them. A broken pipe reported through
    // GIO gives IO instead.
    default:		return Result::Generic;
    }
}

Result
resultFromGError(const GError *error, bool makingLinks)
{
    // By GLib's convention a call that succeeds leaves its error unset, so null means success.
    // Callers ask only about the error of the call that just ended.
    if (error == nullptr) {
	return Result::Ok;
    }
    // Codes are numbered separately in each domain and mean nothing without it: 1 is
    // G_IO_ERROR_NOT_FOUND here but G_FILE_ERROR_ISDIR in G_FILE_ERROR. The domain must therefore
    // be tested before the switch.
    if (error->domain != G_IO_ERROR) {
	return Result::Generic;
    }
    switch (error->code) {
    case G_IO_ERROR_NOT_FOUND:		return Result::NotFound;
    case G_IO_ERROR_EXISTS:		return Result::FileExists;
    case G_IO_ERROR_IS_DIRECTORY:	return Result::IsDirectory;
    case G_IO_ERROR_NOT_DIRECTORY:	return Result::NotADirectory;
    case G_IO_ERROR_NOT_EMPTY:		return Result::DirectoryNotEmpty;
    case G_IO_ERROR_NOT_SYMBOLIC_LINK:	return Result::NotASymbolicLink;
    case G_IO_ERROR_NOT_MOUNTABLE_FILE:
    case G_IO_ERROR_ALREADY_MOUNTED:
    case G_IO_ERROR_NOT_SUPPORTED:	return Result::NotSupported;
    case G_IO_ERROR_FILENAME_TOO_LONG:	return Result::NameTooLong;
    case G_IO_ERROR_INVALID_FILENAME:
    // Result::InvalidFilename exists, but a bad name from GIO is reported as BadParameters.
    case G_IO_ERROR_INVALID_ARGUMENT:	return Result::BadParameters;
    case G_IO_ERROR_TOO_MANY_LINKS:
	// GIO has one code where errno has two, ELOOP and EMLINK. The code alone cannot tell them
	// apart, so the caller says through makingLinks whether it was creating a link; otherwise the
	// failure is taken as a loop met while following links.
	return makingLinks ? Result::TooManyLinks
		: Result::Loop;
    case G_IO_ERROR_NO_SPACE:		return Result::NoSpace;
    case G_IO_ERROR_PERMISSION_DENIED:	return Result::AccessDenied;
    case G_IO_ERROR_CLOSED:		return Result::NotOpen;
    case G_IO_ERROR_CANCELLED:		return Result::Cancelled;
    case G_IO_ERROR_PENDING:		return Result::InProgress;
    case G_IO_ERROR_READ_ONLY:		return Result::ReadOnlyFileSystem;
    case G_IO_ERROR_TIMED_OUT:		return Result::Timeout;
    case G_IO_ERROR_BUSY:		return Result::DirectoryBusy;
    case G_IO_ERROR_HOST_NOT_FOUND:	return Result::HostNotFound;
    case G_IO_ERROR_TOO_MANY_OPEN_FILES: return Result::TooManyOpenFiles;
    case G_IO_ERROR_NOT_INITIALIZED:	return Result::Internal;
    case G_IO_ERROR_NOT_MOUNTED:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_PROXY_FAILED:
    case G_IO_ERROR_PROXY_NOT_ALLOWED:	return Result::ServiceNotAvailable;
    // Kept apart from the other proxy failures, since here the credentials were refused rather
    // than the service being out of reach.
    case G_IO_ERROR_PROXY_AUTH_FAILED:	return Result::LoginFailed;
    // GIO defines CONNECTION_CLOSED as another name for BROKEN_PIPE, so this label serves both,
    // and adding the second would not compile.
    case G_IO_ERROR_CONNECTION_CLOSED:	return Result::IO;	/* BROKEN_PIPE */
    case G_IO_ERROR_INVALID_DATA:	return Result::CorruptedData;
    case G_IO_ERROR_MESSAGE_TOO_LARGE:	return Result::TooBig;
    // Takes G_IO_ERROR_FAILED and codes that newer GLib releases add. statusFromGError still keeps
    // the message and code of such an error.
    default:				return Result::Generic;
    }
}

// The message is copied as GIO worded it, and no password is taken out here; Stream's failure()
// passes the detail through withoutPassword afterwards.
Status
statusFromGError(const GError *error, bool makingLinks)
{
    Result result = resultFromGError(error, makingLinks);
    // No code in the mapping gives Ok, so Ok means that error was null. Past this test it can be
    // dereferenced.
    if (result == Result::Ok) {
	return Result::Ok;
    }
    // A std::string must not be built from a null pointer, hence the empty text.
    // G_IO_ERROR_NOT_FOUND gives NotFound with code 1; an error of another domain gives Generic
    // with -1, so that its number is not mistaken for a GIO code.
    return Status(result, error->message != nullptr ? error->message : "",
	    error->domain == G_IO_ERROR ? error->code : -1);
}

} // namespace giolayer
