/*
 * localcopy.cpp --
 *
 *	Transfers between local paths with POSIX calls (see localcopy.h).
 *	A file's data goes by copy_file_range, in the kernel, and by read
 *	and write where that cannot go (between some file systems); only the
 *	extents that hold data are copied (SEEK_DATA, SEEK_HOLE), and the
 *	copy is given its length at the end, so that the holes of a sparse
 *	file stay holes.
 */

#include "localcopy.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include <glib.h>

#include "resultmap.h"

namespace giolayer {

namespace {

/* Bytes copied between two progress reports. */
constexpr std::size_t chunkSize = 1 << 20;

/* The failure of a call on path: errno's result, the reason as detail. */
Status
failure(
    int err,
    const char *doing,		/* "Error removing", ... */
    const std::string &path)
{
    return Status(resultFromErrno(err),
	    std::string(doing) + " " + path + ": " + g_strerror(err));
}

/* A descriptor, closed with the object. */
struct Fd {
    int fd = -1;
    ~Fd() {
	if (fd >= 0) {
	    ::close(fd);
	}
    }
};

int
openRetry(const char *path, int flags, mode_t mode = 0)
{
    int fd;
    do {
	fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

/*
 * Copies [from, to) of in to the same offsets of out; false with errno
 * set on failure. Moves *done on and reports to chunk as it goes.
 */
bool
copyExtent(
    int in,
    int out,
    off_t from,
    off_t to,
    std::unique_ptr<char[]> &buffer,
    bool &kernel,		/* copy_file_range still worth a try */
    const std::function<bool(std::uint64_t)> &chunk,
    bool &stopped)
{
    while (from < to) {
	std::size_t want = static_cast<std::size_t>(
		std::min<off_t>(to - from, chunkSize));
	ssize_t got = -1;
	if (kernel) {
	    loff_t inAt = from, outAt = from;
	    got = copy_file_range(in, &inAt, out, &outAt, want, 0);
	    if (got < 0 && (errno == EXDEV || errno == EINVAL
		    || errno == ENOSYS || errno == EOPNOTSUPP
		    || errno == EPERM)) {
		kernel = false;
	    } else if (got < 0 && errno != EINTR) {
		return false;
	    }
	}
	if (!kernel) {
	    if (!buffer) {
		buffer.reset(new char[chunkSize]);
	    }
	    got = pread(in, buffer.get(), want, from);
	    if (got < 0 && errno != EINTR) {
		return false;
	    }
	    for (ssize_t put = 0; got > 0 && put < got;) {
		ssize_t wrote = pwrite(out, buffer.get() + put,
			static_cast<std::size_t>(got - put), from + put);
		if (wrote < 0 && errno != EINTR) {
		    return false;
		}
		put += wrote > 0 ? wrote : 0;
	    }
	}
	if (got == 0) {
	    /* The file shrank as it was read: the copy ends where it did. */
	    return true;
	}
	if (got > 0) {
	    from += got;
	    if (!chunk(static_cast<std::uint64_t>(from))) {
		stopped = true;
		return true;
	    }
	}
    }
    return true;
}

} // namespace

Expected<LocalStat>
localStat(const std::string &path, bool follow)
{
    LocalStat at;
    if ((follow ? stat(path.c_str(), &at.st) : lstat(path.c_str(), &at.st))
	    != 0) {
	return failure(errno, "Error reading", path);
    }
    return at;
}

Expected<std::vector<std::string>>
localNames(const std::string &dir)
{
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
	return failure(errno, "Error opening directory", dir);
    }
    std::vector<std::string> names;
    for (;;) {
	errno = 0;
	struct dirent *entry = readdir(d);
	if (entry == nullptr) {
	    break;
	}
	if (std::strcmp(entry->d_name, ".") != 0
		&& std::strcmp(entry->d_name, "..") != 0) {
	    names.emplace_back(entry->d_name);
	}
    }
    int err = errno;
    closedir(d);
    if (err != 0) {
	return failure(err, "Error reading directory", dir);
    }
    return names;
}

Status
localMakeDirectory(const std::string &path)
{
    if (mkdir(path.c_str(), 0777) != 0) {
	return failure(errno, "Error creating directory", path);
    }
    return {};
}

Status
localRemove(const std::string &path, bool directory)
{
    if ((directory ? rmdir(path.c_str()) : unlink(path.c_str())) != 0) {
	return failure(errno, "Error removing", path);
    }
    return {};
}

Status
localRename(const std::string &from, const std::string &to)
{
    if (rename(from.c_str(), to.c_str()) != 0) {
	return failure(errno, "Error renaming to", to);
    }
    return {};
}

Status
localCopyLink(const std::string &from, const std::string &to)
{
    std::string text(PATH_MAX, '\0');
    ssize_t got = readlink(from.c_str(), &text[0], text.size());
    if (got < 0) {
	return failure(errno, "Error reading link", from);
    }
    text.resize(static_cast<std::size_t>(got));
    if (symlink(text.c_str(), to.c_str()) != 0) {
	return failure(errno, "Error making link", to);
    }
    return {};
}

Status
localCopyFile(const std::string &from, const LocalStat &st,
	const std::string &to, bool preserve, mode_t mask,
	const std::function<bool(std::uint64_t)> &chunk)
{
    Fd in, out;
    in.fd = openRetry(from.c_str(), O_RDONLY);
    if (in.fd < 0) {
	return failure(errno, "Error opening file", from);
    }
    out.fd = openRetry(to.c_str(), O_WRONLY | O_CREAT | O_EXCL,
	    preserve ? st.st.st_mode & 07777 : 0666);
    if (out.fd < 0) {
	return failure(errno, "Error opening file", to);
    }

    off_t size = st.st.st_size;
    /* Only a file with fewer blocks than bytes can hold holes. */
    bool sparse = static_cast<off_t>(st.st.st_blocks) * 512 < size;
    std::unique_ptr<char[]> buffer;
    bool kernel = true, stopped = false;
    int err = 0;
    const char *doing = "Error writing to file";
    off_t at = 0;
    while (at < size && !stopped) {
	off_t data = sparse ? lseek(in.fd, at, SEEK_DATA) : at;
	if (data < 0 && errno == ENXIO) {
	    break;			/* a hole to the end */
	}
	off_t hole = data < 0 || !sparse ? size
		: lseek(in.fd, data, SEEK_HOLE);
	if (data < 0) {
	    data = at;		/* no SEEK_DATA here: all of it is data */
	}
	if (hole < 0 || hole > size) {
	    hole = size;
	}
	if (!copyExtent(in.fd, out.fd, data, hole, buffer, kernel, chunk,
		stopped)) {
	    err = errno;
	    break;
	}
	at = hole;
    }
    /* A hole at the end is the length alone. */
    if (err == 0 && !stopped && at != size && ftruncate(out.fd, size) != 0) {
	err = errno;
    }
    /* The umask may have taken bits of the mode asked for at the open. */
    mode_t mode = st.st.st_mode & 07777;
    if (err == 0 && !stopped && preserve && (mode & ~mask) != mode
	    && fchmod(out.fd, mode) != 0) {
	err = errno;
	doing = "Error setting permissions of";
    }
    if (err == 0 && !stopped) {
	struct timespec times[2] = {st.st.st_atim, st.st.st_mtim};
	(void) futimens(out.fd, times);
    }
    int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0 && err == 0 && !stopped) {
	err = errno;
    }
    if (err != 0 || stopped) {
	unlink(to.c_str());
	return stopped ? Status(Result::Cancelled) : failure(err, doing, to);
    }
    (void) chunk(static_cast<std::uint64_t>(size));
    return {};
}

Status
localCopyDirectoryAttributes(const LocalStat &st, const std::string &to,
	bool preserve)
{
    if (preserve && chmod(to.c_str(), st.st.st_mode & 07777) != 0) {
	return failure(errno, "Error setting permissions of", to);
    }
    struct timespec times[2] = {st.st.st_atim, st.st.st_mtim};
    (void) utimensat(AT_FDCWD, to.c_str(), times, 0);
    return {};
}

std::string
localRealPath(const std::string &path)
{
    std::unique_ptr<char, decltype(&free)> real(
	    realpath(path.c_str(), nullptr), &free);
    if (real) {
	return real.get();
    }
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) {
	return path;
    }
    std::unique_ptr<char, decltype(&free)> parent(
	    realpath(path.substr(0, slash).c_str(), nullptr), &free);
    if (!parent) {
	return path;
    }
    std::string joined = parent.get();
    if (joined.back() != '/') {
	joined += '/';
    }
    return joined + path.substr(slash + 1);
}

} // namespace giolayer
