/*
 * gio.cpp --
 *
 *	The GIO backend: every scheme but file:, through GFile. Files are GIO
 *	streams (an input stream, an output stream, or a read-write stream),
 *	directories GIO enumerators.
 */

#include "backend.h"
#include "describe.h"
#include "paths.h"
#include "resultmap.h"

namespace giolayer {

namespace {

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

/* One stream, or a read-write stream, of an open GIO file. */
class GioFile : public File {
public:
    GioFile(OpenMode mode, GObj<GInputStream> input)
	: File(mode), input_(std::move(input)) {}
    GioFile(OpenMode mode, GObj<GOutputStream> output)
	: File(mode), output_(std::move(output)) {}
    GioFile(OpenMode mode, GObj<GIOStream> io)
	: File(mode), io_(std::move(io)) {}

    /* Empties the file; the stream must be seekable. */
    Status truncate();

protected:
    Expected<std::size_t> readSome(void *buffer, std::size_t count) override;
    Expected<std::size_t> writeSome(const void *data,
	    std::size_t count) override;
    Status seekTo(SeekOrigin origin, std::int64_t offset) override;
    Expected<std::int64_t> position() override;
    Status closeFile() override;

private:
    GInputStream *inputStream() const {
	return io_ ? g_io_stream_get_input_stream(io_.get()) : input_.get();
    }
    GOutputStream *outputStream() const {
	return io_ ? g_io_stream_get_output_stream(io_.get()) : output_.get();
    }
    GSeekable *seekable() const {
	GObject *stream = io_ ? G_OBJECT(io_.get())
		: input_ ? G_OBJECT(input_.get()) : G_OBJECT(output_.get());
	return G_IS_SEEKABLE(stream) ? G_SEEKABLE(stream) : nullptr;
    }

    GObj<GInputStream> input_;
    GObj<GOutputStream> output_;
    GObj<GIOStream> io_;
};

Status
GioFile::truncate()
{
    GErrorSlot err;
    GSeekable *stream = seekable();
    if (stream == nullptr || !g_seekable_can_truncate(stream)) {
	return Result::NotSupported;
    }
    if (!g_seekable_truncate(stream, 0, nullptr, err.out())) {
	return statusFromGError(err.get());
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
	return statusFromGError(err.get());
    }
    return static_cast<std::size_t>(got);
}

Expected<std::size_t>
GioFile::writeSome(const void *data, std::size_t count)
{
    GErrorSlot err;
    gssize done = g_output_stream_write(outputStream(), data,
	    std::min<std::size_t>(count, G_MAXSSIZE), nullptr, err.out());
    if (done < 0) {
	return statusFromGError(err.get());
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
	return statusFromGError(err.get());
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

Status
GioFile::closeFile()
{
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
    return closed ? Status() : statusFromGError(err.get());
}

/* A GIO enumerator, closed with the object. */
class GioDirReader : public DirReader {
public:
    GioDirReader(GObj<GFileEnumerator> enumerator, DescribeOptions options)
	: enumerator_(std::move(enumerator)), options_(options) {}
    ~GioDirReader() override {
	g_file_enumerator_close(enumerator_.get(), nullptr, nullptr);
    }

protected:
    Expected<Info> nextEntry() override;

private:
    GObj<GFileEnumerator> enumerator_;
    DescribeOptions options_;
};

Expected<Info>
GioDirReader::nextEntry()
{
    GErrorSlot err;
    GObj<GFileInfo> fileInfo(g_file_enumerator_next_file(enumerator_.get(),
	    nullptr, err.out()));
    if (!fileInfo) {
	return err ? statusFromGError(err.get()) : Status(Result::Eof);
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

private:
    /*
     * The type without following a link, or the failure of finding it
     * out. g_file_delete removes files and empty directories alike, so
     * remove and removeDirectory look first.
     */
    Expected<GFileType> type() const;
    Status deleteFile() const;
    /* Gives a new file or directory perm less the umask, where it can. */
    void applyPermission(unsigned perm) const;

    GObj<GFile> file_;
    std::string password_;
};

Expected<GFileType>
GioBackend::type() const
{
    GErrorSlot err;
    GObj<GFileInfo> fileInfo(g_file_query_info(file_.get(),
	    G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
	    nullptr, err.out()));
    if (!fileInfo) {
	return statusFromGError(err.get());
    }
    if (!g_file_info_has_attribute(fileInfo.get(),
	    G_FILE_ATTRIBUTE_STANDARD_TYPE)) {
	return Result::AccessDenied;
    }
    return g_file_info_get_file_type(fileInfo.get());
}

Status
GioBackend::deleteFile() const
{
    GErrorSlot err;
    if (!g_file_delete(file_.get(), nullptr, err.out())) {
	return statusFromGError(err.get());
    }
    return Result::Ok;
}

void
GioBackend::applyPermission(unsigned perm) const
{
    /*
     * GIO makes files and directories with 0666 or 0777 less the umask;
     * backends without Unix modes ignored the permission under GnomeVFS
     * too.
     */
    g_file_set_attribute_uint32(file_.get(), G_FILE_ATTRIBUTE_UNIX_MODE,
	    perm & ~currentUmask(), G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
	    nullptr, nullptr);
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
    GErrorSlot err;
    if (!g_file_make_directory(file_.get(), nullptr, err.out())) {
	return statusFromGError(err.get(), true);
    }
    applyPermission(perm);
    return Result::Ok;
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
    GErrorSlot err;
    GObj<GFileInfo> fileInfo(g_file_query_info(file_.get(),
	    gioAttributes(options).c_str(), queryFlags(options), nullptr,
	    err.out()));
    if (!fileInfo) {
	return statusFromGError(err.get());
    }
    GText base(g_file_get_basename(file_.get()));
    return describeGio(fileInfo.get(), base ? base.get() : "/", options);
}

Expected<std::unique_ptr<DirReader>>
GioBackend::list(DescribeOptions options) const
{
    std::string attributes = options.nameOnly
	    ? G_FILE_ATTRIBUTE_STANDARD_NAME : gioAttributes(options);
    GErrorSlot err;
    GObj<GFileEnumerator> enumerator(g_file_enumerate_children(file_.get(),
	    attributes.c_str(), queryFlags(options), nullptr, err.out()));
    if (!enumerator) {
	return statusFromGError(err.get());
    }
    return std::unique_ptr<DirReader>(std::make_unique<GioDirReader>(
	    std::move(enumerator), options));
}

Expected<std::unique_ptr<File>>
GioBackend::open(OpenMode mode) const
{
    GErrorSlot err;
    if (!mode.write) {
	GObj<GInputStream> input(G_INPUT_STREAM(g_file_read(file_.get(),
		nullptr, err.out())));
	if (!input) {
	    return statusFromGError(err.get());
	}
	return std::unique_ptr<File>(std::make_unique<GioFile>(mode,
		std::move(input)));
    }

    /* GIO has no write-only open that keeps the file in place. */
    GObj<GIOStream> io(G_IO_STREAM(g_file_open_readwrite(file_.get(),
	    nullptr, err.out())));
    if (!io) {
	return statusFromGError(err.get());
    }
    auto file = std::make_unique<GioFile>(mode, std::move(io));
    if (mode.truncate || !mode.random) {
	Status truncated = file->truncate();
	if (!truncated) {
	    return truncated;
	}
    }
    return std::unique_ptr<File>(std::move(file));
}

Expected<std::unique_ptr<File>>
GioBackend::create(OpenMode mode, bool exclusive, unsigned perm) const
{
    GErrorSlot err;
    std::unique_ptr<GioFile> file;
    if (mode.read) {
	GObj<GIOStream> io(G_IO_STREAM(exclusive
		? g_file_create_readwrite(file_.get(), G_FILE_CREATE_NONE,
			nullptr, err.out())
		: g_file_replace_readwrite(file_.get(), nullptr, FALSE,
			G_FILE_CREATE_NONE, nullptr, err.out())));
	if (io) {
	    file = std::make_unique<GioFile>(mode, std::move(io));
	}
    } else {
	GObj<GOutputStream> output(G_OUTPUT_STREAM(exclusive
		? g_file_create(file_.get(), G_FILE_CREATE_NONE, nullptr,
			err.out())
		: g_file_replace(file_.get(), nullptr, FALSE,
			G_FILE_CREATE_NONE, nullptr, err.out())));
	if (output) {
	    file = std::make_unique<GioFile>(mode, std::move(output));
	}
    }
    if (!file) {
	return statusFromGError(err.get());
    }
    if (exclusive) {
	applyPermission(perm);
    }
    return std::unique_ptr<File>(std::move(file));
}

} // namespace

std::shared_ptr<const Backend>
gioBackend(GObj<GFile> file, std::string password)
{
    return std::make_shared<GioBackend>(std::move(file), std::move(password));
}

} // namespace giolayer
