/*
 * gio.cpp --
 *
 *	The GIO backend: every scheme but file:, through GFile. Files are GIO
 *	streams (an input stream, an output stream, or a read-write stream),
 *	directories GIO enumerators. Every call on the location goes through
 *	callGio, which mounts a volume that is not mounted yet; no message
 *	that leaves the backend holds the URI's password.
 *
 *	Writing: GIO's read-write streams keep a file in place, and few
 *	backends have them (no GVfs backend does). A file opened for writing
 *	from its start is therefore replaced (g_file_replace) where there is
 *	no read-write stream, after open has made sure that the file is
 *	there, is no directory and may be written: open never creates.
 */

#include "backend.h"
#include "descriptors.h"
#include "describe.h"
#include "mount.h"
#include "paths.h"
#include "resultmap.h"

namespace giolayer {

namespace {

/* How long a call waits for GVfs to finish unmounting a backend. */
constexpr gint64 unmountingWait = 5 * G_TIME_SPAN_SECOND;

GSeekType
gioSeekType(SeekOrigin origin)
{
    /* By name: GLib numbers its seek types differently. */
    switch (origin) {
    case SeekOrigin::Current:	return G_SEEK_CUR;
    case SeekOrigin::End:	return G_SEEK_END;
    case SeekOrigin::Start:
    default:			return G_SEEK_SET;
    }
}

/* The failure of a GIO call on a stream, its message cleared of password. */
Status
streamFailure(const GErrorSlot &err, const std::string &password)
{
    Status status = statusFromGError(err.get());
    return status.withDetail(withoutPassword(status.detail(), password));
}

/*
 * Whether file's location can no longer be reached through the mount
 * that served it: GIO answers NOT_MOUNTED (also while GVfs is unmounting
 * a backend that lost its connection) or its picture of the mount is
 * stale. Asked without mounting again.
 */
bool
connectionLost(GFile *file)
{
    GErrorSlot err;
    GObj<GFileInfo> fileInfo(g_file_query_info(file,
	    G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
	    nullptr, err.out()));
    return !fileInfo && (g_error_matches(err.get(), G_IO_ERROR,
	    G_IO_ERROR_NOT_MOUNTED) || staleMount(err.get()));
}

/*
 * The failure of a stream of file. A stream whose backend lost its
 * connection fails in several ways: closed under us ("Channel blocked"),
 * with the backend's own message, or with "Error in stream protocol"
 * once the backend has gone. Those are the service's failure, with
 * GIO's message as the detail: a stream closed under us always, a plain
 * failure (G_IO_ERROR_FAILED, or another domain's) when the location
 * cannot be reached any more.
 */
Status
streamFailure(const GErrorSlot &err, GFile *file, const std::string &password)
{
    Status status = streamFailure(err, password);
    const GError *error = err.get();
    bool closed = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED);
    bool plain = error != nullptr && (error->domain != G_IO_ERROR
	    || error->code == G_IO_ERROR_FAILED);
    if (closed || (plain && connectionLost(file))) {
	return Status(Result::ServiceNotAvailable, status.detail());
    }
    return status;
}

/* One stream, or a read-write stream, of an open GIO file. */
/* Read-ahead of a file open for reading only (see GioBackend::open). */
constexpr gsize remoteReadAhead = 256 * 1024;

class GioFile : public File {
public:
    /* The streams of a location's file: its GFile and its password. */
    struct Of {
	GObj<GFile> file;
	std::string password;
    };
    GioFile(OpenMode mode, Of of, GObj<GInputStream> input)
	: File(mode), of_(std::move(of)), input_(std::move(input)) {}
    GioFile(OpenMode mode, Of of, GObj<GOutputStream> output)
	: File(mode), of_(std::move(of)), output_(std::move(output)) {}
    GioFile(OpenMode mode, Of of, GObj<GIOStream> io)
	: File(mode), of_(std::move(of)), io_(std::move(io)) {}

    /* Empties the file; NotSupported where the stream cannot. */
    Status truncate();

protected:
    Expected<std::size_t> readSome(void *buffer, std::size_t count) override;
    Expected<std::size_t> writeSome(const void *data,
	    std::size_t count) override;
    Status seekTo(SeekOrigin origin, std::int64_t offset) override;
    Expected<std::int64_t> position() override;
    Status closeFile() override;
    Expected<std::int64_t> size() override;

private:
    GInputStream *inputStream() const {
	return io_ ? g_io_stream_get_input_stream(io_.get()) : input_.get();
    }
    /* The file's own input stream, below the read-ahead buffer. */
    GInputStream *fileInput() const {
	return G_IS_FILTER_INPUT_STREAM(input_.get())
		? g_filter_input_stream_get_base_stream(
			G_FILTER_INPUT_STREAM(input_.get()))
		: input_.get();
    }
    GOutputStream *outputStream() const {
	return io_ ? g_io_stream_get_output_stream(io_.get()) : output_.get();
    }
    /* The failure of a call on the streams. */
    Status failed(const GErrorSlot &err) const {
	return streamFailure(err, of_.file.get(), of_.password);
    }
    GSeekable *seekable() const {
	GObject *stream = io_ ? G_OBJECT(io_.get())
		: input_ ? G_OBJECT(input_.get()) : G_OBJECT(output_.get());
	return G_IS_SEEKABLE(stream) ? G_SEEKABLE(stream) : nullptr;
    }

    Of of_;
    GObj<GInputStream> input_;
    GObj<GOutputStream> output_;
    GObj<GIOStream> io_;
};

Status
GioFile::truncate()
{
    GSeekable *stream = seekable();
    if (stream == nullptr || !g_seekable_can_truncate(stream)) {
	return Result::NotSupported;
    }
    GErrorSlot err;
    if (!g_seekable_truncate(stream, 0, nullptr, err.out())) {
	return failed(err);
    }
    return Result::Ok;
}

Expected<std::size_t>
GioFile::readSome(void *buffer, std::size_t count)
{
    GErrorSlot err;
    gssize got = g_input_stream_read(inputStream(), buffer,
	    std::min<std::size_t>(count, G_MAXSSIZE), nullptr, err.out());
    if (got < 0) {
	return failed(err);
    }
    return static_cast<std::size_t>(got);
}

Expected<std::size_t>
GioFile::writeSome(const void *data, std::size_t count)
{
    /* One piece of what File::write hands over until all is taken. */
    GErrorSlot err;
    gssize done = g_output_stream_write(outputStream(), data,
	    std::min<std::size_t>(count, G_MAXSSIZE), nullptr, err.out());
    if (done < 0) {
	return failed(err);
    }
    return static_cast<std::size_t>(done);
}

Status
GioFile::seekTo(SeekOrigin origin, std::int64_t offset)
{
    GSeekable *stream = seekable();
    if (stream == nullptr || !g_seekable_can_seek(stream)) {
	return Result::NotSupported;
    }
    GErrorSlot err;
    if (!g_seekable_seek(stream, offset, gioSeekType(origin), nullptr,
	    err.out())) {
	return failed(err);
    }
    return Result::Ok;
}

Expected<std::int64_t>
GioFile::position()
{
    GSeekable *stream = seekable();
    if (stream == nullptr) {
	return Result::NotSupported;
    }
    return static_cast<std::int64_t>(g_seekable_tell(stream));
}

Expected<std::int64_t>
GioFile::size()
{
    /* Asked of the open stream first: what the backend holds for it now. */
    GObj<GFileInfo> fileInfo;
    const char *attribute = G_FILE_ATTRIBUTE_STANDARD_SIZE;
    if (io_ && G_IS_FILE_IO_STREAM(io_.get())) {
	fileInfo.reset(g_file_io_stream_query_info(G_FILE_IO_STREAM(io_.get()),
		attribute, nullptr, nullptr));
    } else if (input_ && G_IS_FILE_INPUT_STREAM(fileInput())) {
	fileInfo.reset(g_file_input_stream_query_info(
		G_FILE_INPUT_STREAM(fileInput()), attribute, nullptr,
		nullptr));
    } else if (output_ && G_IS_FILE_OUTPUT_STREAM(output_.get())) {
	fileInfo.reset(g_file_output_stream_query_info(
		G_FILE_OUTPUT_STREAM(output_.get()), attribute, nullptr,
		nullptr));
    }
    if (!fileInfo || !g_file_info_has_attribute(fileInfo.get(), attribute)) {
	/* Some backends (ftp) describe only the file, not its stream. */
	fileInfo.reset(g_file_query_info(of_.file.get(), attribute,
		G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    }
    if (!fileInfo || !g_file_info_has_attribute(fileInfo.get(), attribute)) {
	return Result::NotSupported;
    }
    return static_cast<std::int64_t>(g_file_info_get_size(fileInfo.get()));
}

Status
GioFile::closeFile()
{
    /*
     * Some backends (dav) send what was written only now: a failure
     * here is the upload's.
     */
    GErrorSlot err;
    gboolean closed;
    if (io_) {
	closed = g_io_stream_close(io_.get(), nullptr, err.out());
    } else if (input_) {
	closed = g_input_stream_close(input_.get(), nullptr, err.out());
    } else {
	closed = g_output_stream_close(output_.get(), nullptr, err.out());
    }
    input_.reset();
    output_.reset();
    io_.reset();
    return closed ? Status() : failed(err);
}

/* A GIO enumerator, closed with the object. */
class GioDirReader : public DirReader {
public:
    GioDirReader(GObj<GFileEnumerator> enumerator, DescribeOptions options,
	    std::string password)
	: enumerator_(std::move(enumerator)), options_(options),
	  password_(std::move(password)) {}
    ~GioDirReader() override {
	g_file_enumerator_close(enumerator_.get(), nullptr, nullptr);
    }

protected:
    Expected<Info> nextEntry() override;

private:
    GObj<GFileEnumerator> enumerator_;
    DescribeOptions options_;
    std::string password_;
};

Expected<Info>
GioDirReader::nextEntry()
{
    GErrorSlot err;
    GObj<GFileInfo> fileInfo(g_file_enumerator_next_file(enumerator_.get(),
	    nullptr, err.out()));
    if (!fileInfo) {
	return err ? streamFailure(err, password_) : Status(Result::Eof);
    }
    const char *name = g_file_info_get_name(fileInfo.get());
    Info named;
    named.name = name != nullptr ? name : "";
    if (options_.nameOnly) {
	return named;
    }
    Expected<Info> described = describeGio(fileInfo.get(), named.name,
	    options_);
    /* An entry that cannot be described still comes, with its name. */
    return described ? described : named;
}

class GioBackend : public Backend {
public:
    GioBackend(GObj<GFile> file, std::string password)
	: file_(std::move(file)), password_(std::move(password)) {}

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
	return GObj<GFile>(G_FILE(g_object_ref(file_.get())));
    }
    const std::string *localPath() const override { return nullptr; }
    Status callOn(GFile *file, const std::function<bool(GError **)> &gioCall,
	    bool makingLinks) const override {
	return callGio(file, password_, gioCall, makingLinks);
    }

private:
    /* What a GioFile of this location keeps. */
    GioFile::Of of() const { return {gfile(), password_}; }
    /* A GioFile that takes over a new stream; null for none. */
    std::unique_ptr<File> adopt(OpenMode mode, GFileIOStream *io) const {
	if (io == nullptr) {
	    return nullptr;
	}
	return std::make_unique<GioFile>(mode, of(),
		GObj<GIOStream>(G_IO_STREAM(io)));
    }
    std::unique_ptr<File> adopt(OpenMode mode,
	    GFileOutputStream *output) const {
	if (output == nullptr) {
	    return nullptr;
	}
	return std::make_unique<GioFile>(mode, of(),
		GObj<GOutputStream>(G_OUTPUT_STREAM(output)));
    }
    /* callGio on this location. */
    Status call(const std::function<bool(GError **)> &gioCall,
	    bool makingLinks = false) const {
	return callGio(file_.get(), password_, gioCall, makingLinks);
    }
    /* The location's GFileInfo with these attributes. */
    Expected<GObj<GFileInfo>> query(const char *attributes,
	    GFileQueryInfoFlags flags) const;
    /*
     * The type without following a link, or the failure of finding it
     * out. g_file_delete removes files and empty directories alike, so
     * remove and removeDirectory look first.
     */
    Expected<GFileType> type() const;
    Status deleteFile() const;
    /* Gives a new file or directory perm less the umask, where it can. */
    void applyPermission(unsigned perm) const;
    /* What open makes sure of before it writes (see the top). */
    Status writable(OpenMode mode) const;
    /* A read-write stream of the file in place, truncated if asked. */
    Expected<std::unique_ptr<File>> openInPlace(OpenMode mode,
	    bool truncating) const;
    /* The file replaced by an empty one: an output or read-write stream. */
    Expected<std::unique_ptr<File>> openReplaced(OpenMode mode) const;

    GObj<GFile> file_;
    std::string password_;
};

Expected<GObj<GFileInfo>>
GioBackend::query(const char *attributes, GFileQueryInfoFlags flags) const
{
    GObj<GFileInfo> fileInfo;
    Status status = call([&](GError **error) {
	fileInfo.reset(g_file_query_info(file_.get(), attributes, flags,
		nullptr, error));
	return fileInfo != nullptr;
    });
    if (!status) {
	return status;
    }
    return fileInfo;
}

Expected<GFileType>
GioBackend::type() const
{
    Expected<GObj<GFileInfo>> fileInfo = query(G_FILE_ATTRIBUTE_STANDARD_TYPE,
	    G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS);
    if (!fileInfo) {
	return fileInfo.status();
    }
    if (!g_file_info_has_attribute(fileInfo->get(),
	    G_FILE_ATTRIBUTE_STANDARD_TYPE)) {
	return Result::AccessDenied;
    }
    return g_file_info_get_file_type(fileInfo->get());
}

Status
GioBackend::deleteFile() const
{
    return call([&](GError **error) {
	return g_file_delete(file_.get(), nullptr, error) != FALSE;
    });
}

void
GioBackend::applyPermission(unsigned perm) const
{
    /*
     * GIO makes files and directories with 0666 or 0777 less the umask;
     * backends without Unix modes ignored the permission under GnomeVFS
     * too, so a refusal is no failure.
     */
    (void) call([&](GError **error) {
	return g_file_set_attribute_uint32(file_.get(),
		G_FILE_ATTRIBUTE_UNIX_MODE, perm & ~currentUmask(),
		G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, error) != FALSE;
    });
}

bool
GioBackend::exists() const
{
    /* Not g_file_query_exists: it says yes where the stat was refused. */
    return type().ok();
}

Status
GioBackend::makeDirectory(unsigned perm) const
{
    Status made = call([&](GError **error) {
	return g_file_make_directory(file_.get(), nullptr, error) != FALSE;
    }, true);
    if (made) {
	applyPermission(perm);
    }
    return made;
}

Status
GioBackend::removeDirectory() const
{
    Expected<GFileType> found = type();
    if (!found) {
	return found.status();
    }
    if (found.value() != G_FILE_TYPE_DIRECTORY) {
	return Result::NotADirectory;
    }
    return deleteFile();
}

Status
GioBackend::remove() const
{
    Expected<GFileType> found = type();
    if (!found) {
	return found.status();
    }
    if (found.value() == G_FILE_TYPE_DIRECTORY) {
	return Result::IsDirectory;
    }
    return deleteFile();
}

Expected<Info>
GioBackend::describe(DescribeOptions options) const
{
    Expected<GObj<GFileInfo>> fileInfo = query(gioAttributes(options).c_str(),
	    queryFlags(options));
    if (!fileInfo) {
	return fileInfo.status();
    }
    GText base(g_file_get_basename(file_.get()));
    return describeGio(fileInfo->get(), base ? base.get() : "/", options);
}

Expected<std::unique_ptr<DirReader>>
GioBackend::list(DescribeOptions options) const
{
    std::string attributes = options.nameOnly
	    ? G_FILE_ATTRIBUTE_STANDARD_NAME : gioAttributes(options);
    GObj<GFileEnumerator> enumerator;
    Status status = call([&](GError **error) {
	enumerator.reset(g_file_enumerate_children(file_.get(),
		attributes.c_str(), queryFlags(options), nullptr, error));
	return enumerator != nullptr;
    });
    if (!status) {
	return status;
    }
    return std::unique_ptr<DirReader>(std::make_unique<GioDirReader>(
	    std::move(enumerator), options, password_));
}

Status
GioBackend::writable(OpenMode mode) const
{
    /* As open(2), through a link to the file it leads to. */
    Expected<GObj<GFileInfo>> fileInfo = query(G_FILE_ATTRIBUTE_STANDARD_TYPE
	    "," G_FILE_ATTRIBUTE_ACCESS_CAN_READ
	    "," G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE, G_FILE_QUERY_INFO_NONE);
    if (!fileInfo) {
	return fileInfo.status();
    }
    GFileInfo *found = fileInfo->get();
    if (g_file_info_get_file_type(found) == G_FILE_TYPE_DIRECTORY) {
	return Result::IsDirectory;
    }
    /* A backend that does not say is left to refuse the write itself. */
    auto denied = [found](const char *attribute) {
	return g_file_info_has_attribute(found, attribute)
		&& !g_file_info_get_attribute_boolean(found, attribute);
    };
    if (denied(G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE)
	    || (mode.read && denied(G_FILE_ATTRIBUTE_ACCESS_CAN_READ))) {
	return Result::AccessDenied;
    }
    return Result::Ok;
}

Expected<std::unique_ptr<File>>
GioBackend::openInPlace(OpenMode mode, bool truncating) const
{
    GObj<GIOStream> io;
    Status status = call([&](GError **error) {
	io.reset(G_IO_STREAM(g_file_open_readwrite(file_.get(), nullptr,
		error)));
	return io != nullptr;
    });
    if (!status) {
	return status;
    }
    auto file = std::make_unique<GioFile>(mode, of(), std::move(io));
    if (truncating) {
	Status truncated = file->truncate();
	if (!truncated) {
	    return truncated;
	}
    }
    return std::unique_ptr<File>(std::move(file));
}

Expected<std::unique_ptr<File>>
GioBackend::openReplaced(OpenMode mode) const
{
    std::unique_ptr<File> file;
    Status status = call([&](GError **error) {
	file = mode.read ? adopt(mode, g_file_replace_readwrite(file_.get(),
		nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, error))
		: adopt(mode, g_file_replace(file_.get(), nullptr, FALSE,
		G_FILE_CREATE_NONE, nullptr, error));
	return file != nullptr;
    });
    if (!status) {
	return status;
    }
    return file;
}

Expected<std::unique_ptr<File>>
GioBackend::open(OpenMode mode) const
{
    if (!mode.write) {
	GObj<GInputStream> input;
	Status status = call([&](GError **error) {
	    input.reset(G_INPUT_STREAM(g_file_read(file_.get(), nullptr,
		    error)));
	    return input != nullptr;
	});
	if (!status) {
	    return status;
	}
	/*
	 * A remote read is a round trip to the backend: reads through a
	 * buffer of this size cost one per buffer, not one per read.
	 * Larger reads go straight to the stream.
	 */
	input.reset(g_buffered_input_stream_new_sized(input.get(),
		remoteReadAhead));
	return std::unique_ptr<File>(std::make_unique<GioFile>(mode, of(),
		std::move(input)));
    }

    Status allowed = writable(mode);
    if (!allowed) {
	return allowed;
    }
    /* Writing without random access starts the file anew, as locally. */
    bool truncating = !mode.random;
    Expected<std::unique_ptr<File>> inPlace = openInPlace(mode, truncating);
    if (inPlace || inPlace.result() != Result::NotSupported || !truncating) {
	return inPlace;
    }
    return openReplaced(mode);
}

Expected<std::unique_ptr<File>>
GioBackend::create(OpenMode mode, bool exclusive, unsigned perm) const
{
    if (!exclusive) {
	return openReplaced(mode);
    }
    std::unique_ptr<File> file;
    Status status = call([&](GError **error) {
	file = mode.read ? adopt(mode, g_file_create_readwrite(file_.get(),
		G_FILE_CREATE_NONE, nullptr, error))
		: adopt(mode, g_file_create(file_.get(), G_FILE_CREATE_NONE,
		nullptr, error));
	return file != nullptr;
    });
    if (!status) {
	return status;
    }
    applyPermission(perm);
    return file;
}

} // namespace

Status
callGio(GFile *file, const std::string &password,
	const std::function<bool(GError **)> &call, bool makingLinks)
{
    /* GIO's D-Bus calls end the process when no descriptor is left. */
    if (!vokil::descriptorsLeft()) {
	return Result::TooManyOpenFiles;
    }
    auto failure = [&](const Status &status) {
	return status.withDetail(withoutPassword(status.detail(), password));
    };
    /*
     * One attempt: the call, and again while GIO's picture of the mounts
     * is stale, once its caches have caught up. Whether it succeeded;
     * else err holds the last call's error.
     */
    GErrorSlot err;
    auto attempt = [&]() {
	err.reset();
	for (int i = 0; !call(err.out()); i++) {
	    if (i == staleMountRetries || !staleMount(err.get())) {
		return false;
	    }
	    refreshMounts();
	    err.reset();
	}
	return true;
    };

    /*
     * Not mounted: mount, and call again. Still not mounted although the
     * mount succeeded means that GVfs is unmounting the old backend
     * ("Backend currently unmounting", as after a lost connection) and
     * says it is mounted until that is done: wait for it, for as long as
     * the stale mount is waited for, and mount again.
     */
    bool done = attempt();
    gint64 deadline = g_get_monotonic_time() + unmountingWait;
    for (int tries = 0; !done && err.matches(G_IO_ERROR,
	    G_IO_ERROR_NOT_MOUNTED); tries++) {
	if (tries > 0) {
	    if (g_get_monotonic_time() >= deadline) {
		break;
	    }
	    refreshMounts();
	}
	Status mounted = mountEnclosingVolume(file, password);
	if (!mounted) {
	    return failure(mounted);
	}
	done = attempt();
    }
    return done ? Status(Result::Ok)
	    : failure(statusFromGError(err.get(), makingLinks));
}

std::shared_ptr<const Backend>
gioBackend(GObj<GFile> file, std::string password)
{
    return std::make_shared<GioBackend>(std::move(file), std::move(password));
}

} // namespace giolayer
