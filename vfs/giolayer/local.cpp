/*
 * local.cpp --
 *
 *	The local backend: paths served with POSIX calls, so that errno gives
 *	GnomeVFS's exact result. A file is a plain descriptor opened with
 *	exactly the open(2) flags GnomeVFS's file method used; a directory is
 *	read with opendir/readdir in the order the system yields.
 *
 *	A regular file open for reading only is read ahead: a read smaller
 *	than the read-ahead buffer fills the buffer with one system call and
 *	is served from it, larger reads go straight to the file. The position
 *	that tell reports and seek starts from is the file's less what the
 *	buffer still holds; a successful seek empties the buffer, and the end
 *	of the file is only ever a read(2) that returned nothing, so data
 *	appended after the end was seen is read. Nothing can write through a
 *	read-only handle, so the buffer never hides its own writes.
 */

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <glib/gstdio.h>

#include "backend.h"
#include "describe.h"
#include "paths.h"
#include "resultmap.h"

namespace giolayer {

namespace {

/*
 * Size of the read-ahead buffer. Small enough that many open handles cost
 * little; reads of this size or more bypass it.
 */
constexpr std::size_t readAheadSize = 8192;

/* A system call, made again for as long as a signal breaks it (EINTR). */
template <class Call>
auto
retryOnSignal(Call call) -> decltype(call())
{
    decltype(call()) result;
    do {
	result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

/*
 * A descriptor for the path, retrying an open that a signal broke. The
 * open itself never waits: a FIFO opens at once for reading (its reads
 * then wait for data, and give the end of the file while no writer has
 * it open) and fails at once for writing while no reader has it open
 * (ENXIO); the descriptor then blocks as usual.
 */
int
openRetry(const std::string &path, int flags, unsigned perm)
{
    int fd = retryOnSignal([&] {
	return g_open(path.c_str(), flags | O_NONBLOCK, perm);
    });
    if (fd >= 0) {
	int now = fcntl(fd, F_GETFL);
	if (now == -1 || fcntl(fd, F_SETFL, now & ~O_NONBLOCK) == -1) {
	    int err = errno;
	    ::close(fd);
	    errno = err;
	    return -1;
	}
    }
    return fd;
}

/* One read(2), retried when a signal broke it. */
ssize_t
readRetry(int fd, void *buffer, std::size_t count)
{
    return retryOnSignal([&] { return read(fd, buffer, count); });
}

/* A single system call moves at most SSIZE_MAX bytes. */
std::size_t
clampCount(std::size_t count)
{
    return std::min(count, static_cast<std::size_t>(SSIZE_MAX));
}

int
lseekWhence(SeekOrigin origin)
{
    switch (origin) {
    case SeekOrigin::Current:	return SEEK_CUR;
    case SeekOrigin::End:	return SEEK_END;
    case SeekOrigin::Start:
    default:			return SEEK_SET;
    }
}

/* The result of a failed lseek: a pipe or a device cannot seek. */
Result
seekFailure(int err)
{
    return err == ESPIPE ? Result::NotSupported : resultFromErrno(err);
}

/* An open descriptor, closed with the object unless close() took it. */
class LocalFile : public File {
public:
    LocalFile(int fd, OpenMode mode, bool readAhead)
	: File(mode), fd_(fd), readAhead_(readAhead) {}
    ~LocalFile() override {
	if (fd_ >= 0) {
	    ::close(fd_);
	}
    }

protected:
    Expected<std::size_t> readSome(void *buffer, std::size_t count) override;
    Expected<std::size_t> writeSome(const void *data,
	    std::size_t count) override;
    Status seekTo(SeekOrigin origin, std::int64_t offset) override;
    Expected<std::int64_t> position() override;
    Status closeFile() override;
    /* lseek refuses a position before the start and stays. */
    bool refusesNegativeSeeks() const override { return true; }

private:
    Expected<std::size_t> readAhead(char *buffer, std::size_t count);
    std::size_t buffered() const { return aheadEnd_ - aheadStart_; }

    int fd_;
    /* Read-ahead of a read-only regular file (see the top of the file). */
    bool readAhead_;
    std::vector<char> ahead_;	/* allocated at the first small read */
    std::size_t aheadStart_ = 0;	/* first byte not yet served */
    std::size_t aheadEnd_ = 0;	/* end of the bytes in the buffer */
};

Expected<std::size_t>
LocalFile::readSome(void *buffer, std::size_t count)
{
    count = clampCount(count);
    if (readAhead_) {
	return readAhead(static_cast<char *>(buffer), count);
    }
    ssize_t got = readRetry(fd_, buffer, count);
    if (got < 0) {
	return resultFromErrno(errno);
    }
    return static_cast<std::size_t>(got);
}

/*
 * A read of a read-ahead handle: what the buffer holds first, then one
 * read(2), into the buffer for a small rest and straight into the
 * caller's memory for a large one. A failure or the end after some bytes
 * were served is left for the next read to report.
 */
Expected<std::size_t>
LocalFile::readAhead(char *buffer, std::size_t count)
{
    std::size_t done = std::min(buffered(), count);
    if (done > 0) {
	std::memcpy(buffer, ahead_.data() + aheadStart_, done);
	aheadStart_ += done;
	if (done == count) {
	    return done;
	}
    }

    std::size_t rest = count - done;
    ssize_t got;
    if (rest >= readAheadSize) {
	got = readRetry(fd_, buffer + done, rest);
    } else {
	if (ahead_.empty()) {
	    ahead_.resize(readAheadSize);
	}
	got = readRetry(fd_, ahead_.data(), readAheadSize);
	if (got > 0) {
	    std::size_t served = std::min(static_cast<std::size_t>(got), rest);
	    std::memcpy(buffer + done, ahead_.data(), served);
	    aheadStart_ = served;
	    aheadEnd_ = got;
	    got = served;
	}
    }
    if (got < 0) {
	if (done > 0) {
	    return done;
	}
	return resultFromErrno(errno);
    }
    return done + got;
}

Expected<std::size_t>
LocalFile::writeSome(const void *data, std::size_t count)
{
    ssize_t done = retryOnSignal([&] {
	return ::write(fd_, data, clampCount(count));
    });
    if (done < 0) {
	return resultFromErrno(errno);
    }
    return static_cast<std::size_t>(done);
}

Status
LocalFile::seekTo(SeekOrigin origin, std::int64_t offset)
{
    /* The file is ahead of the reader by what the buffer holds. */
    if (origin == SeekOrigin::Current && __builtin_sub_overflow(offset,
	    static_cast<std::int64_t>(buffered()), &offset)) {
	return resultFromErrno(EINVAL);
    }
    if (lseek(fd_, offset, lseekWhence(origin)) < 0) {
	return seekFailure(errno);
    }
    aheadStart_ = aheadEnd_ = 0;
    return Result::Ok;
}

Expected<std::int64_t>
LocalFile::position()
{
    off_t at = lseek(fd_, 0, SEEK_CUR);
    if (at < 0) {
	return seekFailure(errno);
    }
    return static_cast<std::int64_t>(at - buffered());
}

Status
LocalFile::closeFile()
{
    /*
     * Not retried on EINTR: Linux releases the descriptor whatever close
     * returns, and a second close could hit a reused number.
     */
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? Status() : Status(resultFromErrno(errno));
}

/* An open directory, closed with the object. */
class LocalDirReader : public DirReader {
public:
    LocalDirReader(DIR *dir, std::string path, DescribeOptions options)
	: dir_(dir), path_(std::move(path)), options_(options) {}
    ~LocalDirReader() override { closedir(dir_); }

protected:
    Expected<Info> nextEntry() override;

private:
    DIR *dir_;
    std::string path_;
    DescribeOptions options_;
};

Expected<Info>
LocalDirReader::nextEntry()
{
    struct dirent *entry;
    do {
	errno = 0;
	entry = readdir(dir_);
	if (entry == nullptr) {
	    if (errno != 0) {
		return resultFromErrno(errno);
	    }
	    /*
	     * A directory removed while it is read ends early, as if there
	     * were nothing more in it; the rest of its entries are gone with
	     * it. That is no complete listing, so say what happened.
	     */
	    struct stat st;
	    if (fstat(dirfd(dir_), &st) == 0 && st.st_nlink == 0) {
		return Result::NotFound;
	    }
	    return Result::Eof;
	}
    } while (std::strcmp(entry->d_name, ".") == 0
	    || std::strcmp(entry->d_name, "..") == 0);

    Info named;
    named.name = entry->d_name;
    if (options_.nameOnly) {
	return named;
    }
    std::string path = path_;
    if (path.back() != '/') {
	path += '/';
    }
    path += entry->d_name;
    Expected<Info> described = describeLocal(path, named.name, options_);
    /* An entry that cannot be described still comes, with its name. */
    return described ? described : named;
}

class LocalBackend : public Backend {
public:
    explicit LocalBackend(std::string path) : path_(std::move(path)) {}

    bool exists() const override;
    Status makeDirectory(unsigned perm) const override;
    Status removeDirectory() const override;
    Status remove() const override;
    Expected<Info> describe(DescribeOptions options) const override;
    Expected<std::unique_ptr<DirReader>> list(
	    DescribeOptions options) const override;
    Expected<std::unique_ptr<File>> open(OpenMode mode) const override;
    Expected<std::unique_ptr<File>> create(OpenMode mode, bool exclusive,
	    unsigned perm) const override;
    GObj<GFile> gfile() const override {
	return GObj<GFile>(g_file_new_for_path(path_.c_str()));
    }
    const std::string *localPath() const override { return &path_; }
    Status callOn(GFile *, const std::function<bool(GError **)> &call,
	    bool makingLinks) const override {
	GErrorSlot err;
	if (call(err.out())) {
	    return Result::Ok;
	}
	return resultFromGError(err.get(), makingLinks);
    }

private:
    std::string path_;
};

/* Ok when the call returned 0, else errno's result. */
Status
fromCall(int returned)
{
    return returned == 0 ? Status() : Status(resultFromErrno(errno));
}

bool
LocalBackend::exists() const
{
    /* A dangling link exists; a name we may not stat does not. */
    struct stat st;
    return lstat(path_.c_str(), &st) == 0;
}

Status
LocalBackend::makeDirectory(unsigned perm) const
{
    return fromCall(g_mkdir(path_.c_str(), perm));
}

Status
LocalBackend::removeDirectory() const
{
    return fromCall(g_rmdir(path_.c_str()));
}

Status
LocalBackend::remove() const
{
    return fromCall(g_unlink(path_.c_str()));
}

Expected<Info>
LocalBackend::describe(DescribeOptions options) const
{
    return describeLocal(path_, lastSegment(path_), options);
}

Expected<std::unique_ptr<DirReader>>
LocalBackend::list(DescribeOptions options) const
{
    DIR *dir = opendir(path_.c_str());
    if (dir == nullptr) {
	return resultFromErrno(errno);
    }
    return std::unique_ptr<DirReader>(
	    std::make_unique<LocalDirReader>(dir, path_, options));
}

Expected<std::unique_ptr<File>>
LocalBackend::open(OpenMode mode) const
{
    int flags = mode.read ? (mode.write ? O_RDWR : O_RDONLY) : O_WRONLY;
    /* Writing without random access starts the file anew. */
    if (mode.write && !mode.random) {
	flags |= O_TRUNC;
    }

    int fd = openRetry(path_, flags, 0);
    if (fd < 0) {
	return resultFromErrno(errno);
    }
    bool readAhead = false;
    if (!mode.write) {
	/* The kernel lets a directory be opened for reading; GnomeVFS not. */
	struct stat st;
	Result refused = Result::Ok;
	if (fstat(fd, &st) != 0) {
	    refused = resultFromErrno(errno);
	} else if (S_ISDIR(st.st_mode)) {
	    refused = Result::IsDirectory;
	}
	if (refused != Result::Ok) {
	    ::close(fd);
	    return refused;
	}
	/* Pipes and devices are read as asked: a read may not wait longer. */
	readAhead = S_ISREG(st.st_mode);
    }
    return std::unique_ptr<File>(std::make_unique<LocalFile>(fd, mode,
	    readAhead));
}

Expected<std::unique_ptr<File>>
LocalBackend::create(OpenMode mode, bool exclusive, unsigned perm) const
{
    int flags = (mode.read ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    if (exclusive) {
	flags |= O_EXCL;
    }
    /* perm is the mode of a new file; the kernel applies the umask. */
    int fd = openRetry(path_, flags, perm);
    if (fd < 0) {
	return resultFromErrno(errno);
    }
    return std::unique_ptr<File>(std::make_unique<LocalFile>(fd, mode, false));
}

} // namespace

std::shared_ptr<const Backend>
localBackend(std::string path)
{
    return std::make_shared<LocalBackend>(std::move(path));
}

} // namespace giolayer
