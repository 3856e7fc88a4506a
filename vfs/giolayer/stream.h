/*
 * stream.h --
 *
 *	A file of a location opened as open(2) opens one, for a channel:
 *	the POSIX access modes and flags, reads that may come up short,
 *	complete writes, seeking, and asynchronous reads and writes whose
 *	completions arrive through GLib's default main context. Where a
 *	backend cannot open a file in the way asked (GVfs has no read-write
 *	streams, some backends cannot append), opening fails with
 *	NotSupported: no other way is put in its place. Includes neither
 *	tcl.h nor GIO's headers.
 */

#ifndef VOKIL_GIOLAYER_STREAM_H
#define VOKIL_GIOLAYER_STREAM_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "file.h"
#include "result.h"

#pragma GCC visibility push(hidden)

namespace giolayer {

/* What open(2)'s flags ask for; read or write at least. */
struct PosixOpenMode {
    bool read = false;
    bool write = false;
    bool create = false;	/* O_CREAT */
    bool exclusive = false;	/* O_EXCL, with create */
    bool truncate = false;	/* O_TRUNC */
    bool append = false;	/* O_APPEND: every write at the end */
    unsigned perm = 0666;	/* a new file's mode, less the umask */
};

class Stream {
public:
    /* A completed asynchronous read: the count, 0 at the end. */
    using ReadDone = std::function<void(Expected<std::size_t>)>;
    /* A completed asynchronous write of all that was given. */
    using WriteDone = std::function<void(Status)>;

    /*
     * Opens the file at the path text (a URI's password taken apart as
     * location.h says). A new file gets mode.perm less the umask, where
     * the backend keeps modes.
     */
    static Expected<std::unique_ptr<Stream>> open(const std::string &text,
	    const PosixOpenMode &mode);

    ~Stream();
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    bool readable() const;
    bool writable() const;

    /* Up to count bytes; 0 at the end of the file. */
    Expected<std::size_t> read(void *buffer, std::size_t count);
    /* All count bytes, or the failure. */
    Status write(const void *data, std::size_t count);
    /*
     * Moves the position and gives the new one. Asking for the current
     * position (Current, 0) works wherever the stream keeps count. A
     * file open for reading only seeks also where the backend cannot
     * (ftp): forward by reading, backward by reading anew from the
     * start. Anything else is NotSupported where the backend cannot seek.
     */
    Expected<std::int64_t> seek(std::int64_t offset, SeekOrigin origin);
    /* Cuts or extends the file to length; NotSupported where it cannot. */
    Status truncate(std::int64_t length);
    /* Closes the file, also when closing reports a failure. */
    Status close();

    /*
     * One read of up to count bytes into buffer, or a write of all count
     * bytes of data, started now; done is called once, from a dispatch
     * of GLib's default main context (in whichever thread dispatches
     * it). buffer and data stay the caller's and must outlive the call,
     * as must the stream; no other call may be made on the stream until
     * done has been called.
     */
    void readAsync(void *buffer, std::size_t count, ReadDone done);
    void writeAsync(const void *data, std::size_t count, WriteDone done);

    /* What the stream holds (stream.cpp). */
    struct Streams;

private:
    explicit Stream(std::unique_ptr<Streams> streams);
    /* seek of a read-only stream that the backend cannot seek. */
    Expected<std::int64_t> seekByReading(std::int64_t offset,
	    SeekOrigin origin);

    std::unique_ptr<Streams> streams_;
};

} // namespace giolayer

#pragma GCC visibility pop

#endif /* VOKIL_GIOLAYER_STREAM_H */
