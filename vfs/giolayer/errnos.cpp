/*
 * errnos.cpp --
 *
 *	The layer's results as POSIX error numbers; see errnos.h.
 */

#include <cerrno>

#include "errnos.h"

namespace giolayer {

namespace {

/* By result, in the order of Result. */
constexpr int errnos[] = {
    0,			/* Ok */
    ENOENT,		/* NotFound */
    EIO,		/* Generic */
    EIO,		/* Internal */
    EINVAL,		/* BadParameters */
    ENOTSUP,		/* NotSupported */
    EIO,		/* IO */
    EIO,		/* CorruptedData */
    EINVAL,		/* WrongFormat */
    EBADF,		/* BadFile */
    EFBIG,		/* TooBig */
    ENOSPC,		/* NoSpace */
    EROFS,		/* ReadOnly */
    EINVAL,		/* InvalidURI */
    EBADF,		/* NotOpen */
    EINVAL,		/* InvalidOpenMode */
    EACCES,		/* AccessDenied */
    EMFILE,		/* TooManyOpenFiles */
    EIO,		/* Eof */
    ENOTDIR,		/* NotADirectory */
    EINPROGRESS,	/* InProgress */
    EINTR,		/* Interrupted */
    EEXIST,		/* FileExists */
    ELOOP,		/* Loop */
    EPERM,		/* NotPermitted */
    EISDIR,		/* IsDirectory */
    ENOMEM,		/* NoMemory */
    EHOSTUNREACH,	/* HostNotFound */
    EHOSTUNREACH,	/* InvalidHostName */
    EHOSTUNREACH,	/* HostHasNoAddress */
    EACCES,		/* LoginFailed */
    ECANCELED,		/* Cancelled */
    EBUSY,		/* DirectoryBusy */
    ENOTEMPTY,		/* DirectoryNotEmpty */
    EMLINK,		/* TooManyLinks */
    EROFS,		/* ReadOnlyFileSystem */
    EXDEV,		/* NotSameFileSystem */
    ENAMETOOLONG,	/* NameTooLong */
    ECONNREFUSED,	/* ServiceNotAvailable */
    ENOSYS,		/* ServiceObsolete */
    EPROTO,		/* ProtocolError */
    EHOSTUNREACH,	/* NoMasterBrowser */
    ENOENT,		/* NoDefault */
    ENOSYS,		/* NoHandler */
    EINVAL,		/* Parse */
    EIO,		/* Launch */
    ETIMEDOUT,		/* Timeout */
    EHOSTUNREACH,	/* Nameserver */
    EBUSY,		/* Locked */
    ENOSYS,		/* DeprecatedFunction */
    EINVAL,		/* InvalidFilename */
    EINVAL,		/* NotASymbolicLink */
};
static_assert(sizeof(errnos) / sizeof(errnos[0])
	== static_cast<int>(Result::NotASymbolicLink) + 1, "errnos");

} // namespace

int
errnoOf(Result result)
{
    return errnos[static_cast<int>(result)];
}

} // namespace giolayer
