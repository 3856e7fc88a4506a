/*
 * file.h --
 *
 *	Open files and open directories of the file layer. A File is read,
 *	written and sought through the rules that hold for every backend:
 *	a write is complete or fails, seeking before the start is refused
 *	and leaves the position where it was, a read of nothing is no read.
 *	Each backend supplies only the single steps.
 */

#ifndef VOKIL_GIOLAYER_FILE_H
#define VOKIL_GIOLAYER_FILE_H

#include <cstddef>
#include <cstdint>

#include "info.h"
#include "result.h"

#pragma GCC visibility push(hidden)

namespace giolayer {

/* How a file is opened; one of read and write at least. */
struct OpenMode {
    bool read = false;
    bool write = false;
    bool random = false;	/* writing keeps the content in place */

    bool valid() const { return read || write; }
};

enum class SeekOrigin { Start, Current, End };

class File {
public:
    explicit File(OpenMode mode) : mode_(mode) {}
    virtual ~File() = default;
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    /*
     * Up to count bytes into buffer: the count read, at least 1; the end
     * of the file is Result::Eof. A count of 0 reads nothing and gives 0,
     * whatever the mode; else BadFile when the file is not open for
     * reading.
     */
    Expected<std::size_t> read(void *buffer, std::size_t count);

    /*
     * All count bytes, or the failure: a short write of the backend is
     * followed by the rest. Nothing to write always succeeds; else BadFile
     * when the file is not open for writing.
     */
    Status write(const void *data, std::size_t count);

    /*
     * Moves the position. A position before the start is BadParameters
     * and leaves the position where it was; NotSupported where the file
     * cannot seek.
     */
    Status seek(SeekOrigin origin, std::int64_t offset);

    Expected<std::uint64_t> tell();

    /* Releases the file, also when closing reports a failure. */
    Status close();

    OpenMode mode() const { return mode_; }

protected:
    /* One read of at most count > 0 bytes; 0 at the end. */
    virtual Expected<std::size_t> readSome(void *buffer, std::size_t count) = 0;
    /* One write of at most count > 0 bytes; how many were taken. */
    virtual Expected<std::size_t> writeSome(const void *data,
	    std::size_t count) = 0;
    virtual Status seekTo(SeekOrigin origin, std::int64_t offset) = 0;
    /* The position; negative where a backend lost count of it. */
    virtual Expected<std::int64_t> position() = 0;
    virtual Status closeFile() = 0;
    /* Whether the backend itself refuses every seek before the start. */
    virtual bool refusesNegativeSeeks() const { return false; }
    /* The file's size, where the backend can tell it. */
    virtual Expected<std::int64_t> size() { return Result::NotSupported; }

private:
    OpenMode mode_;
    bool closed_ = false;
};

/* The entries of a directory, without "." and "..". */
class DirReader {
public:
    DirReader() = default;
    virtual ~DirReader() = default;
    DirReader(const DirReader &) = delete;
    DirReader &operator=(const DirReader &) = delete;

    /*
     * The next entry, described as asked when the listing began; an entry
     * that cannot be described comes with its name alone. Result::Eof at
     * the end, and on every call after it.
     */
    Expected<Info> next();

protected:
    virtual Expected<Info> nextEntry() = 0;

private:
    bool atEnd_ = false;
};

} // namespace giolayer

#pragma GCC visibility pop

#endif /* VOKIL_GIOLAYER_FILE_H */
