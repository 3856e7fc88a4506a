/*
 * stream.cpp --
 *
 *	Files opened as open(2) opens them, on GIO streams; see stream.h.
 *
 *	Which GIO call serves a mode:
 *	  create and exclusive		g_file_create (_readwrite)
 *	  truncate			g_file_replace (_readwrite)
 *	  append, write only		g_file_append_to
 *	  anything else that writes	g_file_open_readwrite, in place
 *	  read only			g_file_read, through a read-ahead buffer
 *	Every mode that writes, but an exclusive creation, looks at the file
 *	first, so that a missing file is NotFound and a directory
 *	IsDirectory before the backend is asked for a stream it may not
 *	have, and a file that is not there is created.
 */

#include <algorithm>

#include "stream.h"

#include "posixops.h"

#include "backend.h"
#include "paths.h"
#include "resultmap.h"

namespace giolayer {

/* Read-ahead of a file open for reading only. */
constexpr gsize streamReadAhead = 256 * 1024;

struct Stream::Streams {
    /*
     * Where the file is, for reading it again from its start: a stream
     * that reads only and cannot seek (ftp) seeks by reading forward,
     * backward by opening the file anew.
     */
    std::shared_ptr<Location> location;
    GObj<GInputStream> input;
    GObj<GOutputStream> output;
    GObj<GIOStream> io;
    bool append = false;
    std::string password;

    GInputStream *in() const {
	return io ? g_io_stream_get_input_stream(io.get()) : input.get();
    }
    GOutputStream *out() const {
	return io ? g_io_stream_get_output_stream(io.get()) : output.get();
    }
    GSeekable *seekable() const {
	GObject *stream = io ? G_OBJECT(io.get()) : input
		? G_OBJECT(input.get()) : output ? G_OBJECT(output.get())
		: nullptr;
	return stream != nullptr && G_IS_SEEKABLE(stream) ? G_SEEKABLE(stream)
		: nullptr;
    }
    /* The failure of a call on a stream, its message without password. */
    Status failure(const GError *error) const {
	Status status = statusFromGError(error);
	return Status(status.result(),
		withoutPassword(status.detail(), password));
    }
};

namespace {

using Streams = Stream::Streams;

GSeekType
seekType(SeekOrigin origin)
{
    switch (origin) {
    case SeekOrigin::Current:	return G_SEEK_CUR;
    case SeekOrigin::End:	return G_SEEK_END;
    case SeekOrigin::Start:
    default:			return G_SEEK_SET;
    }
}

/* An asynchronous call under way: its completion and the stream's. */
template <class Done>
struct Pending {
    Done done;
    const Streams *streams;
};

void
readFinished(GObject *source, GAsyncResult *result, gpointer data) noexcept
{
    std::unique_ptr<Pending<Stream::ReadDone>> op(
	    static_cast<Pending<Stream::ReadDone> *>(data));
    GErrorSlot err;
    gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result,
	    err.out());
    try {
	if (got < 0) {
	    op->done(op->streams->failure(err.get()));
	} else {
	    op->done(static_cast<std::size_t>(got));
	}
    } catch (...) {
	/* Nothing unwinds through GLib. */
    }
}

void
writeFinished(GObject *source, GAsyncResult *result, gpointer data) noexcept
{
    std::unique_ptr<Pending<Stream::WriteDone>> op(
	    static_cast<Pending<Stream::WriteDone> *>(data));
    GErrorSlot err;
    gboolean written = g_output_stream_write_all_finish(
	    G_OUTPUT_STREAM(source), result, nullptr, err.out());
    try {
	op->done(written ? Status() : op->streams->failure(err.get()));
    } catch (...) {
	/* Nothing unwinds through GLib. */
    }
}

/* A new read-ahead input stream of the file, for reading only. */
Status
openForReading(
    const Backend &backend,
    GFile *file,
    GObj<GInputStream> &input)
{
    Status status = backend.callOn(file, [&](GError **error) {
	input.reset(G_INPUT_STREAM(g_file_read(file, nullptr, error)));
	return input != nullptr;
    }, false);
    if (status) {
	/* A remote read costs a round trip per buffer, not per read. */
	input.reset(g_buffered_input_stream_new_sized(input.get(),
		streamReadAhead));
    }
    return status;
}

/* The opening of one location, with its backend and GFile. */
class Opener {
public:
    Opener(const Backend &backend, std::string password)
	: backend_(backend), file_(backend.gfile()) {
	streams_->password = std::move(password);
    }

    Expected<std::unique_ptr<Streams>> open(const PosixOpenMode &mode);

private:
    Status call(const std::function<bool(GError **)> &gioCall) {
	return backend_.callOn(file_.get(), gioCall, false);
    }
    /* The file's type, following links; NotFound when it is not there. */
    Expected<GFileType> look();
    Status create(bool read);
    Status replace(bool read);
    Status appendTo();
    Status inPlace();
    Status readOnly();
    /* Makes an empty file, or empties one, for a read-only open. */
    Status prepareRead(const PosixOpenMode &mode);

    const Backend &backend_;
    GObj<GFile> file_;
    std::unique_ptr<Streams> streams_ = std::make_unique<Streams>();
    bool made_ = false;		/* the file is new */
};

Expected<GFileType>
Opener::look()
{
    GObj<GFileInfo> info;
    Status status = call([&](GError **error) {
	info.reset(g_file_query_info(file_.get(),
		G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE,
		nullptr, error));
	return info != nullptr;
    });
    if (!status) {
	return status;
    }
    return g_file_info_get_file_type(info.get());
}

Status
Opener::create(bool read)
{
    made_ = true;
    return call([&](GError **error) {
	if (read) {
	    streams_->io.reset(G_IO_STREAM(g_file_create_readwrite(
		    file_.get(), G_FILE_CREATE_NONE, nullptr, error)));
	    return streams_->io != nullptr;
	}
	streams_->output.reset(G_OUTPUT_STREAM(g_file_create(file_.get(),
		G_FILE_CREATE_NONE, nullptr, error)));
	return streams_->output != nullptr;
    });
}

Status
Opener::replace(bool read)
{
    return call([&](GError **error) {
	if (read) {
	    streams_->io.reset(G_IO_STREAM(g_file_replace_readwrite(
		    file_.get(), nullptr, FALSE, G_FILE_CREATE_NONE, nullptr,
		    error)));
	    return streams_->io != nullptr;
	}
	streams_->output.reset(G_OUTPUT_STREAM(g_file_replace(file_.get(),
		nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, error)));
	return streams_->output != nullptr;
    });
}

Status
Opener::appendTo()
{
    return call([&](GError **error) {
	streams_->output.reset(G_OUTPUT_STREAM(g_file_append_to(file_.get(),
		G_FILE_CREATE_NONE, nullptr, error)));
	return streams_->output != nullptr;
    });
}

Status
Opener::inPlace()
{
    return call([&](GError **error) {
	streams_->io.reset(G_IO_STREAM(g_file_open_readwrite(file_.get(),
		nullptr, error)));
	return streams_->io != nullptr;
    });
}

Status
Opener::readOnly()
{
    return openForReading(backend_, file_.get(), streams_->input);
}

Status
Opener::prepareRead(const PosixOpenMode &mode)
{
    Status status;
    if (mode.create && mode.exclusive) {
	status = create(false);
    } else if (mode.truncate) {
	status = replace(false);
    } else {
	Expected<GFileType> type = look();
	if (type || type.result() != Result::NotFound) {
	    return type.status();
	}
	status = create(false);
    }
    if (status) {
	GErrorSlot err;
	if (!g_output_stream_close(streams_->output.get(), nullptr,
		err.out())) {
	    status = streams_->failure(err.get());
	}
	streams_->output.reset();
    }
    return status;
}

Expected<std::unique_ptr<Streams>>
Opener::open(const PosixOpenMode &mode)
{
    Status status;
    bool ownMode = mode.create && (mode.perm & 07777) != 0666;
    if (!mode.write) {
	if (mode.create || mode.truncate) {
	    status = prepareRead(mode);
	}
	if (status) {
	    status = readOnly();
	}
    } else if (mode.create && mode.exclusive) {
	status = create(mode.read);
    } else {
	/*
	 * Looked at first: some backends (dav) would take a directory's
	 * replacement and fail only at closing.
	 */
	Expected<GFileType> type = look();
	if (!type && (type.result() != Result::NotFound || !mode.create)) {
	    return type.status();
	}
	if (!type) {
	    status = create(mode.read);
	} else if (type.value() == G_FILE_TYPE_DIRECTORY) {
	    return Status(Result::IsDirectory);
	} else if (mode.truncate) {
	    status = replace(mode.read);
	} else if (mode.append && !mode.read) {
	    status = appendTo();
	} else {
	    status = inPlace();
	}
    }
    if (!status) {
	return status;
    }
    streams_->append = mode.append && mode.write;
    if (made_ && ownMode) {
	/* A backend without modes ignores them: that is no failure. */
	guint32 bits = mode.perm & 07777 & ~currentUmask();
	(void) call([&](GError **error) {
	    return g_file_set_attribute_uint32(file_.get(),
		    G_FILE_ATTRIBUTE_UNIX_MODE, bits, G_FILE_QUERY_INFO_NONE,
		    nullptr, error) != FALSE;
	});
    }
    return std::move(streams_);
}

} // namespace

Stream::Stream(std::unique_ptr<Streams> streams)
    : streams_(std::move(streams))
{
}

Stream::~Stream()
{
    (void) close();
}

Expected<std::unique_ptr<Stream>>
Stream::open(const std::string &text, const PosixOpenMode &mode)
{
    if (!mode.read && !mode.write) {
	return Result::BadParameters;
    }
    Location where = Location::fromText(text);
    const Backend *backend = where.backend();
    if (backend == nullptr) {
	return where.status();
    }
    Opener opener(*backend, splitPassword(text).password);
    Expected<std::unique_ptr<Streams>> streams = opener.open(mode);
    if (!streams) {
	return streams.status();
    }
    if (!mode.write) {
	streams.value()->location = std::make_shared<Location>(
		std::move(where));
    }
    return std::unique_ptr<Stream>(new Stream(std::move(streams.value())));
}

bool
Stream::readable() const
{
    return streams_->in() != nullptr;
}

bool
Stream::writable() const
{
    return streams_->out() != nullptr;
}

Expected<std::size_t>
Stream::read(void *buffer, std::size_t count)
{
    GInputStream *in = streams_->in();
    if (in == nullptr) {
	return Result::BadFile;
    }
    GErrorSlot err;
    gssize got = g_input_stream_read(in, buffer,
	    std::min<std::size_t>(count, G_MAXSSIZE), nullptr, err.out());
    if (got < 0) {
	return streams_->failure(err.get());
    }
    return static_cast<std::size_t>(got);
}

Status
Stream::write(const void *data, std::size_t count)
{
    GOutputStream *out = streams_->out();
    if (out == nullptr) {
	return Result::BadFile;
    }
    GErrorSlot err;
    if (streams_->append && streams_->io) {
	Expected<std::int64_t> end = seek(0, SeekOrigin::End);
	if (!end) {
	    return end.status();
	}
    }
    if (!g_output_stream_write_all(out, data, count, nullptr, nullptr,
	    err.out())) {
	return streams_->failure(err.get());
    }
    return Result::Ok;
}

Expected<std::int64_t>
Stream::seek(std::int64_t offset, SeekOrigin origin)
{
    GSeekable *stream = streams_->seekable();
    /*
     * A stream that only appends is at the end already (Tcl seeks
     * there after opening in mode "a").
     */
    bool atEnd = streams_->append && !streams_->io
	    && origin == SeekOrigin::End && offset == 0;
    if (stream == nullptr) {
	return atEnd ? Expected<std::int64_t>(0)
		: Expected<std::int64_t>(Result::NotSupported);
    }
    if ((origin == SeekOrigin::Current && offset == 0) || atEnd) {
	return static_cast<std::int64_t>(g_seekable_tell(stream));
    }
    if (!g_seekable_can_seek(stream)) {
	return streams_->location ? seekByReading(offset, origin)
		: Expected<std::int64_t>(Result::NotSupported);
    }
    GErrorSlot err;
    if (!g_seekable_seek(stream, offset, seekType(origin), nullptr,
	    err.out())) {
	return streams_->failure(err.get());
    }
    return static_cast<std::int64_t>(g_seekable_tell(stream));
}

Expected<std::int64_t>
Stream::seekByReading(std::int64_t offset, SeekOrigin origin)
{
    Streams &s = *streams_;
    std::int64_t here = g_seekable_tell(G_SEEKABLE(s.input.get()));
    std::int64_t target = offset;
    if (origin == SeekOrigin::Current) {
	target = here + offset;
    } else if (origin == SeekOrigin::End) {
	Expected<PosixStat> st = statOf(*s.location, true);
	if (!st) {
	    return st.status();
	}
	target = static_cast<std::int64_t>(st->size) + offset;
    }
    if (target < 0) {
	return Result::BadParameters;
    }
    if (target < here) {
	const Backend &backend = *s.location->backend();
	GObj<GFile> file = backend.gfile();
	GObj<GInputStream> input;
	Status status = openForReading(backend, file.get(), input);
	if (!status) {
	    return status;
	}
	g_input_stream_close(s.input.get(), nullptr, nullptr);
	s.input = std::move(input);
	here = 0;
    }
    GErrorSlot err;
    if (target > here && g_input_stream_skip(s.input.get(),
	    static_cast<gsize>(target - here), nullptr, err.out()) < 0) {
	return s.failure(err.get());
    }
    return static_cast<std::int64_t>(g_seekable_tell(
	    G_SEEKABLE(s.input.get())));
}

Status
Stream::truncate(std::int64_t length)
{
    GSeekable *stream = streams_->seekable();
    if (stream == nullptr || !g_seekable_can_truncate(stream)) {
	return Result::NotSupported;
    }
    GErrorSlot err;
    if (!g_seekable_truncate(stream, length, nullptr, err.out())) {
	return streams_->failure(err.get());
    }
    return Result::Ok;
}

Status
Stream::close()
{
    Streams &s = *streams_;
    GErrorSlot err;
    gboolean closed = TRUE;
    if (s.io) {
	closed = g_io_stream_close(s.io.get(), nullptr, err.out());
    } else if (s.input) {
	closed = g_input_stream_close(s.input.get(), nullptr, err.out());
    } else if (s.output) {
	/* Some backends (dav) send what was written only now. */
	closed = g_output_stream_close(s.output.get(), nullptr, err.out());
    }
    s.input.reset();
    s.output.reset();
    s.io.reset();
    return closed ? Status() : s.failure(err.get());
}

void
Stream::readAsync(void *buffer, std::size_t count, ReadDone done)
{
    GInputStream *in = streams_->in();
    if (in == nullptr) {
	done(Status(Result::BadFile));
	return;
    }
    auto op = new Pending<ReadDone>{std::move(done), streams_.get()};
    g_input_stream_read_async(in, buffer,
	    std::min<std::size_t>(count, G_MAXSSIZE), G_PRIORITY_DEFAULT,
	    nullptr, readFinished, op);
}

void
Stream::writeAsync(const void *data, std::size_t count, WriteDone done)
{
    GOutputStream *out = streams_->out();
    if (out == nullptr) {
	done(Status(Result::BadFile));
	return;
    }
    if (streams_->append && streams_->io) {
	Expected<std::int64_t> end = seek(0, SeekOrigin::End);
	if (!end) {
	    done(end.status());
	    return;
	}
    }
    auto op = new Pending<WriteDone>{std::move(done), streams_.get()};
    g_output_stream_write_all_async(out, data, count, G_PRIORITY_DEFAULT,
	    nullptr, writeFinished, op);
}

} // namespace giolayer
