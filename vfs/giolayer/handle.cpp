/*
 * handle.cpp --
 *
 *	Open files. A local file is a plain descriptor opened with exactly the
 *	open(2) flags GnomeVFS's file method used, and written and sought
 *	with one system call each, so that every result and every truncation
 *	matches. Other locations use GIO streams, which are all seekable when
 *	they come from a GFile.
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
#include <fcntl.h>
#include <unistd.h>

#include <glib/gstdio.h>

#include "internal.h"

using giolayer::GErrorSlot;
using giolayer::GObj;

struct GnomeVFSHandle {
    GnomeVFSOpenMode mode;
    /* A local file. */
    int fd = -1;
    /* Read-ahead of a read-only regular file (see the top of the file). */
    bool readAhead = false;
    giolayer::GText ahead;	/* allocated at the first small read */
    std::size_t aheadStart = 0;	/* first byte not yet served */
    std::size_t aheadEnd = 0;	/* end of the bytes in the buffer */

    std::size_t buffered() const { return aheadEnd - aheadStart; }
    /* Any other location: one stream, or an input and output pair. */
    GObj<GInputStream> input;
    GObj<GOutputStream> output;
    GObj<GIOStream> io;

    GInputStream *inputStream() const {
	if (!(mode & GNOME_VFS_OPEN_READ)) {
	    return nullptr;
	}
	return io ? g_io_stream_get_input_stream(io.get()) : input.get();
    }
    GOutputStream *outputStream() const {
	if (!(mode & GNOME_VFS_OPEN_WRITE)) {
	    return nullptr;
	}
	return io ? g_io_stream_get_output_stream(io.get()) : output.get();
    }
    GSeekable *seekable() const {
	GObject *stream = io ? G_OBJECT(io.get()) : input ? G_OBJECT(input.get())
		: G_OBJECT(output.get());
	return G_IS_SEEKABLE(stream) ? G_SEEKABLE(stream) : nullptr;
    }
};

namespace {

/* A descriptor for the path, retrying an open that a signal broke. */
int
openRetry(const std::string &path, int flags, guint perm)
{
    int fd;
    do {
	fd = g_open(path.c_str(), flags, perm);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

/*
 * Size of the read-ahead buffer. Small enough that many open handles cost
 * little; reads of this size or more bypass it.
 */
constexpr std::size_t readAheadSize = 8192;

GnomeVFSResult
adoptDescriptor(GnomeVFSHandle **handle, int fd, GnomeVFSOpenMode mode,
	bool readAhead = false)
{
    GnomeVFSHandle *opened = new GnomeVFSHandle;
    opened->mode = mode;
    opened->fd = fd;
    opened->readAhead = readAhead;
    *handle = opened;
    return GNOME_VFS_OK;
}

GnomeVFSResult
openLocal(GnomeVFSHandle **handle, const std::string &path,
	GnomeVFSOpenMode mode)
{
    int flags;
    if (mode & GNOME_VFS_OPEN_READ) {
	flags = (mode & GNOME_VFS_OPEN_WRITE) ? O_RDWR : O_RDONLY;
    } else if (mode & GNOME_VFS_OPEN_WRITE) {
	flags = O_WRONLY;
    } else {
	return GNOME_VFS_ERROR_INVALID_OPEN_MODE;
    }
    /* Writing without random access starts the file anew. */
    if ((mode & GNOME_VFS_OPEN_TRUNCATE) || ((mode & GNOME_VFS_OPEN_WRITE)
	    && !(mode & GNOME_VFS_OPEN_RANDOM))) {
	flags |= O_TRUNC;
    }

    int fd = openRetry(path, flags, 0);
    if (fd < 0) {
	return giolayer::resultFromErrno(errno);
    }
    bool readAhead = false;
    if (!(mode & GNOME_VFS_OPEN_WRITE)) {
	/* The kernel lets a directory be opened for reading; GnomeVFS not. */
	struct stat st;
	GnomeVFSResult result = GNOME_VFS_OK;
	if (fstat(fd, &st) != 0) {
	    result = giolayer::resultFromErrno(errno);
	} else if (S_ISDIR(st.st_mode)) {
	    result = GNOME_VFS_ERROR_IS_DIRECTORY;
	}
	if (result != GNOME_VFS_OK) {
	    close(fd);
	    return result;
	}
	/* Pipes and devices are read as asked: a read may not wait longer. */
	readAhead = S_ISREG(st.st_mode);
    }
    return adoptDescriptor(handle, fd, mode, readAhead);
}

GnomeVFSResult
createLocal(GnomeVFSHandle **handle, const std::string &path,
	GnomeVFSOpenMode mode, gboolean exclusive, guint perm)
{
    int flags = ((mode & GNOME_VFS_OPEN_READ) ? O_RDWR : O_WRONLY)
	    | O_CREAT | O_TRUNC;
    if (exclusive) {
	flags |= O_EXCL;
    }
    /* perm is the mode of a new file; the kernel applies the umask. */
    int fd = openRetry(path, flags, perm);
    if (fd < 0) {
	return giolayer::resultFromErrno(errno);
    }
    return adoptDescriptor(handle, fd, mode);
}

/* Truncates a freshly opened GIO stream, closing it on failure. */
GnomeVFSResult
truncateRemote(GnomeVFSHandle *opened)
{
    GErrorSlot err;
    if (!g_seekable_truncate(opened->seekable(), 0, nullptr, err.out())) {
	g_io_stream_close(opened->io.get(), nullptr, nullptr);
	return giolayer::resultFromGError(err.get());
    }
    return GNOME_VFS_OK;
}

GnomeVFSResult
openRemote(GnomeVFSHandle **handle, GFile *file, GnomeVFSOpenMode mode)
{
    if (!(mode & (GNOME_VFS_OPEN_READ | GNOME_VFS_OPEN_WRITE))) {
	return GNOME_VFS_ERROR_INVALID_OPEN_MODE;
    }
    auto opened = std::make_unique<GnomeVFSHandle>();
    opened->mode = mode;
    GErrorSlot err;
    if (!(mode & GNOME_VFS_OPEN_WRITE)) {
	opened->input.reset(G_INPUT_STREAM(g_file_read(file, nullptr,
		err.out())));
	if (!opened->input) {
	    return giolayer::resultFromGError(err.get());
	}
    } else {
	/* GIO has no write-only open that keeps the file in place. */
	opened->io.reset(G_IO_STREAM(g_file_open_readwrite(file, nullptr,
		err.out())));
	if (!opened->io) {
	    return giolayer::resultFromGError(err.get());
	}
	if ((mode & GNOME_VFS_OPEN_TRUNCATE) || !(mode & GNOME_VFS_OPEN_RANDOM)) {
	    GnomeVFSResult result = truncateRemote(opened.get());
	    if (result != GNOME_VFS_OK) {
		return result;
	    }
	}
    }
    *handle = opened.release();
    return GNOME_VFS_OK;
}

GnomeVFSResult
createRemote(GnomeVFSHandle **handle, GFile *file, GnomeVFSOpenMode mode,
	gboolean exclusive, guint perm)
{
    auto opened = std::make_unique<GnomeVFSHandle>();
    opened->mode = mode;
    bool readable = (mode & GNOME_VFS_OPEN_READ) != 0;
    GErrorSlot err;

    if (exclusive) {
	if (readable) {
	    opened->io.reset(G_IO_STREAM(g_file_create_readwrite(file,
		    G_FILE_CREATE_NONE, nullptr, err.out())));
	} else {
	    opened->output.reset(G_OUTPUT_STREAM(g_file_create(file,
		    G_FILE_CREATE_NONE, nullptr, err.out())));
	}
    } else if (readable) {
	opened->io.reset(G_IO_STREAM(g_file_replace_readwrite(file, nullptr,
		FALSE, G_FILE_CREATE_NONE, nullptr, err.out())));
    } else {
	opened->output.reset(G_OUTPUT_STREAM(g_file_replace(file, nullptr,
		FALSE, G_FILE_CREATE_NONE, nullptr, err.out())));
    }
    if (!opened->io && !opened->output) {
	return giolayer::resultFromGError(err.get());
    }
    if (exclusive) {
	/*
	 * GIO creates with 0666 less the umask; give the new file the
	 * requested bits where the backend keeps Unix modes.
	 */
	g_file_set_attribute_uint32(file, G_FILE_ATTRIBUTE_UNIX_MODE,
		perm & ~giolayer::currentUmask(),
		G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
    }
    *handle = opened.release();
    return GNOME_VFS_OK;
}

GSeekType
seekTypeOf(GnomeVFSSeekPosition whence)
{
    /* By name: GLib numbers its seek types differently. */
    switch (whence) {
    case GNOME_VFS_SEEK_CURRENT:	return G_SEEK_CUR;
    case GNOME_VFS_SEEK_END:		return G_SEEK_END;
    case GNOME_VFS_SEEK_START:
    default:				return G_SEEK_SET;
    }
}

int
lseekWhenceOf(GnomeVFSSeekPosition whence)
{
    switch (whence) {
    case GNOME_VFS_SEEK_CURRENT:	return SEEK_CUR;
    case GNOME_VFS_SEEK_END:		return SEEK_END;
    case GNOME_VFS_SEEK_START:
    default:				return SEEK_SET;
    }
}

/* A single system call moves at most SSIZE_MAX bytes. */
std::size_t
clampCount(GnomeVFSFileSize bytes)
{
    return bytes > static_cast<GnomeVFSFileSize>(SSIZE_MAX)
	    ? static_cast<std::size_t>(SSIZE_MAX)
	    : static_cast<std::size_t>(bytes);
}

/* One read(2), retried when a signal broke it. */
gssize
readRetry(int fd, void *buffer, std::size_t count)
{
    gssize got;
    do {
	got = read(fd, buffer, count);
    } while (got < 0 && errno == EINTR);
    return got;
}

/*
 * A read of a read-ahead handle: what the buffer holds first, then one
 * read(2), into the buffer for a small rest and straight into the
 * caller's memory for a large one. A failure or the end after some bytes
 * were served is left for the next read to report.
 */
GnomeVFSResult
readAheadLocal(GnomeVFSHandle *handle, char *buffer, std::size_t count,
	GnomeVFSFileSize *bytes_read)
{
    std::size_t done = std::min(handle->buffered(), count);
    if (done > 0) {
	std::memcpy(buffer, handle->ahead.get() + handle->aheadStart, done);
	handle->aheadStart += done;
	if (done == count) {
	    *bytes_read = done;
	    return GNOME_VFS_OK;
	}
    }

    std::size_t rest = count - done;
    gssize got;
    if (rest >= readAheadSize) {
	got = readRetry(handle->fd, buffer + done, rest);
    } else {
	if (!handle->ahead) {
	    handle->ahead.reset(static_cast<char *>(g_malloc(readAheadSize)));
	}
	got = readRetry(handle->fd, handle->ahead.get(), readAheadSize);
	if (got > 0) {
	    std::size_t served = std::min(static_cast<std::size_t>(got), rest);
	    std::memcpy(buffer + done, handle->ahead.get(), served);
	    handle->aheadStart = served;
	    handle->aheadEnd = got;
	    got = served;
	}
    }
    if (got < 0) {
	if (done > 0) {
	    *bytes_read = done;
	    return GNOME_VFS_OK;
	}
	return giolayer::resultFromErrno(errno);
    }
    if (got == 0 && done == 0) {
	return GNOME_VFS_ERROR_EOF;
    }
    *bytes_read = done + got;
    return GNOME_VFS_OK;
}

} // namespace

GnomeVFSResult
gnome_vfs_open(GnomeVFSHandle **handle, const char *text_uri,
	GnomeVFSOpenMode open_mode)
{
    if (handle == nullptr) {
	return GNOME_VFS_ERROR_BAD_PARAMETERS;
    }
    *handle = nullptr;
    giolayer::Location where;
    GnomeVFSResult result = giolayer::locate(text_uri, where);
    if (result != GNOME_VFS_OK) {
	return result;
    }
    return where.isLocal() ? openLocal(handle, where.path, open_mode)
	    : openRemote(handle, where.file.get(), open_mode);
}

GnomeVFSResult
gnome_vfs_create(GnomeVFSHandle **handle, const char *text_uri,
	GnomeVFSOpenMode open_mode, gboolean exclusive, guint perm)
{
    if (handle == nullptr) {
	return GNOME_VFS_ERROR_BAD_PARAMETERS;
    }
    *handle = nullptr;
    giolayer::Location where;
    GnomeVFSResult result = giolayer::locate(text_uri, where);
    if (result != GNOME_VFS_OK) {
	return result;
    }
    if (!(open_mode & GNOME_VFS_OPEN_WRITE)) {
	return GNOME_VFS_ERROR_INVALID_OPEN_MODE;
    }
    return where.isLocal()
	    ? createLocal(handle, where.path, open_mode, exclusive, perm)
	    : createRemote(handle, where.file.get(), open_mode, exclusive, perm);
}

GnomeVFSResult
gnome_vfs_read(GnomeVFSHandle *handle, gpointer buffer,
	GnomeVFSFileSize bytes, GnomeVFSFileSize *bytes_read)
{
    GnomeVFSFileSize ignored;
    if (bytes_read == nullptr) {
	bytes_read = &ignored;
    }
    *bytes_read = 0;
    if (handle == nullptr) {
	return GNOME_VFS_ERROR_BAD_PARAMETERS;
    }
    if (bytes == 0) {
	return GNOME_VFS_OK;
    }

    std::size_t count = clampCount(bytes);
    if (handle->readAhead) {
	return readAheadLocal(handle, static_cast<char *>(buffer), count,
		bytes_read);
    }
    gssize got;
    if (handle->fd >= 0) {
	got = readRetry(handle->fd, buffer, count);
	if (got < 0) {
	    return giolayer::resultFromErrno(errno);
	}
    } else {
	GInputStream *stream = handle->inputStream();
	if (stream == nullptr) {
	    return GNOME_VFS_ERROR_BAD_FILE;
	}
	GErrorSlot err;
	got = g_input_stream_read(stream, buffer, count, nullptr, err.out());
	if (got < 0) {
	    return giolayer::resultFromGError(err.get());
	}
    }
    if (got == 0) {
	return GNOME_VFS_ERROR_EOF;
    }
    *bytes_read = got;
    return GNOME_VFS_OK;
}

GnomeVFSResult
gnome_vfs_write(GnomeVFSHandle *handle, gconstpointer buffer,
	GnomeVFSFileSize bytes, GnomeVFSFileSize *bytes_written)
{
    GnomeVFSFileSize ignored;
    if (bytes_written == nullptr) {
	bytes_written = &ignored;
    }
    *bytes_written = 0;
    if (handle == nullptr) {
	return GNOME_VFS_ERROR_BAD_PARAMETERS;
    }
    if (bytes == 0) {
	return GNOME_VFS_OK;
    }

    std::size_t count = clampCount(bytes);
    gssize done;
    if (handle->fd >= 0) {
	do {
	    done = write(handle->fd, buffer, count);
	} while (done < 0 && errno == EINTR);
	if (done < 0) {
	    return giolayer::resultFromErrno(errno);
	}
    } else {
	GOutputStream *stream = handle->outputStream();
	if (stream == nullptr) {
	    return GNOME_VFS_ERROR_BAD_FILE;
	}
	GErrorSlot err;
	done = g_output_stream_write(stream, buffer, count, nullptr, err.out());
	if (done < 0) {
	    return giolayer::resultFromGError(err.get());
	}
    }
    *bytes_written = done;
    return GNOME_VFS_OK;
}

GnomeVFSResult
gnome_vfs_seek(GnomeVFSHandle *handle, GnomeVFSSeekPosition whence,
	GnomeVFSFileOffset offset)
{
    if (handle == nullptr) {
	return GNOME_VFS_ERROR_BAD_PARAMETERS;
    }
    if (handle->fd >= 0) {
	/* The file is ahead of the reader by what the buffer holds. */
	if (whence == GNOME_VFS_SEEK_CURRENT && __builtin_sub_overflow(offset,
		static_cast<GnomeVFSFileOffset>(handle->buffered()), &offset)) {
	    return giolayer::resultFromErrno(EINVAL);
	}
	if (lseek(handle->fd, offset, lseekWhenceOf(whence)) < 0) {
	    return errno == ESPIPE ? GNOME_VFS_ERROR_NOT_SUPPORTED
		    : giolayer::resultFromErrno(errno);
	}
	handle->aheadStart = handle->aheadEnd = 0;
	return GNOME_VFS_OK;
    }

    GSeekable *seekable = handle->seekable();
    if (seekable == nullptr || !g_seekable_can_seek(seekable)) {
	return GNOME_VFS_ERROR_NOT_SUPPORTED;
    }
    GErrorSlot err;
    if (!g_seekable_seek(seekable, offset, seekTypeOf(whence), nullptr,
	    err.out())) {
	return giolayer::resultFromGError(err.get());
    }
    return GNOME_VFS_OK;
}

GnomeVFSResult
gnome_vfs_tell(GnomeVFSHandle *handle, GnomeVFSFileSize *offset_return)
{
    if (handle == nullptr || offset_return == nullptr) {
	return GNOME_VFS_ERROR_BAD_PARAMETERS;
    }
    if (handle->fd >= 0) {
	off_t position = lseek(handle->fd, 0, SEEK_CUR);
	if (position < 0) {
	    return errno == ESPIPE ? GNOME_VFS_ERROR_NOT_SUPPORTED
		    : giolayer::resultFromErrno(errno);
	}
	*offset_return = position - handle->buffered();
	return GNOME_VFS_OK;
    }

    GSeekable *seekable = handle->seekable();
    if (seekable == nullptr) {
	return GNOME_VFS_ERROR_NOT_SUPPORTED;
    }
    *offset_return = g_seekable_tell(seekable);
    return GNOME_VFS_OK;
}

GnomeVFSResult
gnome_vfs_close(GnomeVFSHandle *handle)
{
    if (handle == nullptr) {
	return GNOME_VFS_ERROR_BAD_PARAMETERS;
    }
    std::unique_ptr<GnomeVFSHandle> closing(handle);

    if (closing->fd >= 0) {
	/*
	 * Not retried on EINTR: Linux releases the descriptor whatever
	 * close returns, and a second close could hit a reused number.
	 */
	if (close(closing->fd) != 0) {
	    return giolayer::resultFromErrno(errno);
	}
	return GNOME_VFS_OK;
    }

    GErrorSlot err;
    gboolean closed;
    if (closing->io) {
	closed = g_io_stream_close(closing->io.get(), nullptr, err.out());
    } else if (closing->input) {
	closed = g_input_stream_close(closing->input.get(), nullptr, err.out());
    } else {
	closed = g_output_stream_close(closing->output.get(), nullptr,
		err.out());
    }
    return closed ? GNOME_VFS_OK : giolayer::resultFromGError(err.get());
}
