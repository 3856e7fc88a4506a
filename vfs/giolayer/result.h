/*
 * result.h --
 *
 *	What an operation of the file layer answers: a Result, named and
 *	described as GnomeVFS named and described its results (the words and
 *	texts that scripts see), with the message of the underlying library
 *	kept beside it where there was one; and Expected<T>, a value or that
 *	failure. Operations return these instead of filling out-parameters.
 *
 *	The headers the commands include (result.h, info.h, file.h,
 *	location.h, mime.h, transfer.h, monitor.h) include neither tcl.h
 *	nor GIO's headers; the layer's internal ones (internal/: backend.h,
 *	describe.h, paths.h, resultmap.h, mount.h) are on its private
 *	include path only.
 */

#ifndef VOKIL_GIOLAYER_RESULT_H
#define VOKIL_GIOLAYER_RESULT_H

#include <optional>
#include <string>
#include <utility>

#pragma GCC visibility push(hidden)

namespace giolayer {

/* GnomeVFS's results, in its order; Ok is success. */
enum class Result {
    Ok, NotFound, Generic, Internal, BadParameters, NotSupported, IO,
    CorruptedData, WrongFormat, BadFile, TooBig, NoSpace, ReadOnly,
    InvalidURI, NotOpen, InvalidOpenMode, AccessDenied, TooManyOpenFiles,
    Eof, NotADirectory, InProgress, Interrupted, FileExists, Loop,
    NotPermitted, IsDirectory, NoMemory, HostNotFound, InvalidHostName,
    HostHasNoAddress, LoginFailed, Cancelled, DirectoryBusy,
    DirectoryNotEmpty, TooManyLinks, ReadOnlyFileSystem, NotSameFileSystem,
    NameTooLong, ServiceNotAvailable, ServiceObsolete, ProtocolError,
    NoMasterBrowser, NoDefault, NoHandler, Parse, Launch, Timeout,
    Nameserver, Locked, DeprecatedFunction, InvalidFilename,
    NotASymbolicLink
};

/*
 * The word of a result in errorCode: GnomeVFS's enum name without its
 * prefix ("NOT_FOUND", "OK"), and its English description ("File not
 * found", "No error"). Both are static texts.
 */
const char *resultName(Result result);
const char *resultText(Result result);

/*
 * Success, or a failure: its Result and, when the underlying library said
 * more, its message (GIO's "HTTP Error: Conflict"), never holding a
 * password.
 */
class Status {
public:
    Status() = default;
    Status(Result result, std::string detail = {},	// NOLINT: implicit
	    int gioCode = 0)
	: result_(result), detail_(std::move(detail)), gioCode_(gioCode) {}

    bool ok() const { return result_ == Result::Ok; }
    explicit operator bool() const { return ok(); }
    Result result() const { return result_; }
    const std::string &detail() const { return detail_; }
    /*
     * The GIOErrorEnum code of the GIO failure it stands for; -1 for a
     * GIO call's failure in another domain, 0 when no GIO call failed.
     */
    int gioCode() const { return gioCode_; }
    /* The same failure with its detail changed (a password removed). */
    Status withDetail(std::string detail) const {
	return Status(result_, std::move(detail), gioCode_);
    }

private:
    Result result_ = Result::Ok;
    std::string detail_;
    int gioCode_ = 0;
};

/* A value, or the failure that stands in its place. */
template <class T>
class Expected {
public:
    Expected(T value) : value_(std::move(value)) {}	// NOLINT: implicit
    Expected(Status failure) : status_(std::move(failure)) {}	// NOLINT
    Expected(Result failure) : status_(failure) {}	// NOLINT: implicit

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    /* Only when ok(). */
    T &value() { return *value_; }
    const T &value() const { return *value_; }
    T *operator->() { return &*value_; }
    T &operator*() { return *value_; }
    /* Ok when a value is held. */
    const Status &status() const { return status_; }
    Result result() const { return status_.result(); }

private:
    std::optional<T> value_;
    Status status_;
};

} // namespace giolayer

#pragma GCC visibility pop

#endif /* VOKIL_GIOLAYER_RESULT_H */
