/*
 * channel.cpp --
 *
 *	The channel driver of the filesystem "vokil": Tcl channels on the
 *	GIO streams of giolayer::Stream.
 *
 *	A blocking channel reads and writes with GIO's blocking calls, as a
 *	file channel does. A non-blocking one uses GIO's asynchronous calls,
 *	one at a time, whose completions arrive through GLib's default main
 *	context, which the base package dispatches from Tcl's event loop: no
 *	thread of the driver's own, no polling. A read fetches up to
 *	readPiece bytes ahead and answers EAGAIN until they have come; a
 *	write takes the bytes at once and answers EAGAIN to the next one
 *	until they are written. A completion (in whichever thread dispatched
 *	it) queues an event in the channel's thread, which tells Tcl that
 *	the channel is ready; while it stays ready and watched, a timer of 0
 *	ms tells it again, as Tcl does for the input it buffers itself.
 *
 *	What the completions touch is guarded by the record's mutex; the
 *	rest is used only in the channel's thread. The record is shared by
 *	the channel and each completion and event under way, so it outlives
 *	whichever comes last. Closing, seeking and a blocking call first
 *	wait for the asynchronous call under way, dispatching GLib's default
 *	context themselves when no other thread does.
 */

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>

#include <glib.h>

#include "tclfs.h"
#include "pathtext.h"

#include "errnos.h"
#include "location.h"
#include "stream.h"
#include "vokilguards.h"

namespace {

/* How much a non-blocking read asks for at a time. */
constexpr std::size_t readPiece = 64 * 1024;

struct Chan : std::enable_shared_from_this<Chan> {
    std::unique_ptr<giolayer::Stream> stream;
    Tcl_Channel channel = nullptr;
    int mode = 0;		/* TCL_READABLE, TCL_WRITABLE */
    bool blocking = true;
    Tcl_TimerToken timer = nullptr;

    /* Guarded by mutex: what the completions touch. */
    std::mutex mutex;
    std::condition_variable idle;
    bool pending = false;	/* an asynchronous call is under way */
    bool eventQueued = false;
    bool closed = false;
    int watchMask = 0;
    Tcl_ThreadId owner = nullptr;	/* the channel's thread; null while
				 * it moves between threads */
    std::vector<char> in;	/* what a non-blocking read fetched */
    std::size_t inPos = 0;
    std::size_t inLen = 0;
    bool inEof = false;
    int inErr = 0;		/* errno of a failed read, not yet told */
    std::vector<char> out;	/* what a non-blocking write is writing */
    int outErr = 0;		/* errno of a failed write, not yet told */

    /* With mutex held: the ready conditions among TCL_READABLE and ..WRITABLE. */
    int readyMask() const {
	int ready = 0;
	if ((mode & TCL_READABLE) && (blocking || inPos < inLen || inEof
		|| inErr != 0)) {
	    ready |= TCL_READABLE;
	}
	if ((mode & TCL_WRITABLE) && (blocking || !pending)) {
	    ready |= TCL_WRITABLE;
	}
	return ready;
    }
};

using ChanRef = std::shared_ptr<Chan>;

/* The event that a completion queues in the channel's thread. */
struct ChanEvent {
    Tcl_Event header;
    ChanRef *chan;
};

std::atomic<unsigned long> channelCount{0};

void armTimer(Chan *c);

/*
 * In the channel's thread: tells Tcl what the channel is ready for
 * among what it watches, and keeps telling it while that lasts.
 */
void
notifyReady(
    Chan *c)
{
    ChanRef keep = c->shared_from_this();
    int ready;
    {
	std::lock_guard<std::mutex> lock(c->mutex);
	if (c->closed || c->owner != Tcl_GetCurrentThread()) {
	    /* Closed, or gone to another thread since the event was queued. */
	    return;
	}
	ready = c->readyMask() & c->watchMask;
    }
    if (ready == 0) {
	return;
    }
    /* The script may close the channel here. */
    Tcl_NotifyChannel(c->channel, ready);
    bool again;
    {
	std::lock_guard<std::mutex> lock(c->mutex);
	again = !c->closed && (c->readyMask() & c->watchMask) != 0;
    }
    if (again) {
	armTimer(c);
    }
}

void
timerProc(
    ClientData clientData)
{
    Chan *c = static_cast<Chan *>(clientData);
    c->timer = nullptr;
    notifyReady(c);
}

void
armTimer(
    Chan *c)
{
    if (c->timer == nullptr) {
	c->timer = Tcl_CreateTimerHandler(0, timerProc, c);
    }
}

int
eventProc(
    Tcl_Event *evPtr,
    int flags)
{
    if (!(flags & TCL_FILE_EVENTS)) {
	return 0;
    }
    ChanEvent *ev = reinterpret_cast<ChanEvent *>(evPtr);
    ChanRef c(std::move(*ev->chan));
    delete ev->chan;
    ev->chan = nullptr;
    {
	std::lock_guard<std::mutex> lock(c->mutex);
	c->eventQueued = false;
    }
    notifyReady(c.get());
    return 1;
}

/* With the mutex held, in any thread: an event for the channel's thread. */
void
queueEvent(
    Chan *c)
{
    if (c->eventQueued || c->closed || c->owner == nullptr) {
	return;
    }
    c->eventQueued = true;
    ChanEvent *ev = reinterpret_cast<ChanEvent *>(Tcl_Alloc(sizeof(ChanEvent)));
    ev->header.proc = eventProc;
    ev->header.nextPtr = nullptr;
    ev->chan = new ChanRef(c->shared_from_this());
    Tcl_ThreadQueueEvent(c->owner, &ev->header, TCL_QUEUE_TAIL);
    Tcl_ThreadAlert(c->owner);
}

/*
 * Waits until no asynchronous call is under way. The completion comes
 * through GLib's default context: dispatched here when this thread can
 * have the context, under the base package's dispatch lock; otherwise
 * the thread that has it dispatches it.
 */
void
waitIdle(
    Chan *c)
{
    GMainContext *context = g_main_context_default();
    for (;;) {
	{
	    std::unique_lock<std::mutex> lock(c->mutex);
	    if (!c->pending) {
		return;
	    }
	}
	if (g_main_context_acquire(context)) {
	    {
		vokil::DispatchLock guard;
		g_main_context_iteration(context, TRUE);
	    }
	    g_main_context_release(context);
	} else {
	    std::unique_lock<std::mutex> lock(c->mutex);
	    c->idle.wait_for(lock, std::chrono::milliseconds(20),
		    [c] { return !c->pending; });
	}
    }
}

/* Starts a read ahead; the mutex is not held, no call is under way. */
void
startRead(
    Chan *c)
{
    {
	std::lock_guard<std::mutex> lock(c->mutex);
	c->pending = true;
	c->in.resize(readPiece);
	c->inPos = c->inLen = 0;
    }
    ChanRef keep = c->shared_from_this();
    c->stream->readAsync(c->in.data(), readPiece,
	    [keep](giolayer::Expected<std::size_t> got) {
	std::lock_guard<std::mutex> lock(keep->mutex);
	keep->pending = false;
	if (!got) {
	    keep->inErr = giolayer::errnoOf(got.result());
	} else if (got.value() == 0) {
	    keep->inEof = true;
	} else {
	    keep->inLen = got.value();
	}
	keep->idle.notify_all();
	queueEvent(keep.get());
    });
}

int
inputProc(
    ClientData instanceData,
    char *buf,
    int toRead,
    int *errorCodePtr)
{
    Chan *c = static_cast<ChanRef *>(instanceData)->get();
    for (;;) {
	{
	    std::lock_guard<std::mutex> lock(c->mutex);
	    if (c->inPos < c->inLen) {
		std::size_t n = std::min<std::size_t>(
			static_cast<std::size_t>(toRead), c->inLen - c->inPos);
		std::memcpy(buf, c->in.data() + c->inPos, n);
		c->inPos += n;
		return static_cast<int>(n);
	    }
	    if (c->inErr != 0) {
		*errorCodePtr = c->inErr;
		c->inErr = 0;
		return -1;
	    }
	    if (c->inEof) {
		/* Told once: a later read looks again. */
		c->inEof = false;
		return 0;
	    }
	    if (c->pending && !c->blocking) {
		*errorCodePtr = EAGAIN;
		return -1;
	    }
	    if (!c->pending) {
		break;
	    }
	}
	waitIdle(c);
    }
    if (!c->blocking) {
	startRead(c);
	*errorCodePtr = EAGAIN;
	return -1;
    }
    giolayer::Expected<std::size_t> got = c->stream->read(buf,
	    static_cast<std::size_t>(toRead));
    if (!got) {
	*errorCodePtr = giolayer::errnoOf(got.result());
	return -1;
    }
    return static_cast<int>(got.value());
}

int
outputProc(
    ClientData instanceData,
    const char *buf,
    int toWrite,
    int *errorCodePtr)
{
    Chan *c = static_cast<ChanRef *>(instanceData)->get();
    if (c->blocking) {
	waitIdle(c);
    }
    {
	std::lock_guard<std::mutex> lock(c->mutex);
	if (c->outErr != 0) {
	    *errorCodePtr = c->outErr;
	    c->outErr = 0;
	    return -1;
	}
	if (c->pending) {
	    *errorCodePtr = EAGAIN;
	    return -1;
	}
	if (!c->blocking) {
	    c->out.assign(buf, buf + toWrite);
	    c->pending = true;
	}
    }
    if (c->blocking) {
	giolayer::Status status = c->stream->write(buf,
		static_cast<std::size_t>(toWrite));
	if (!status) {
	    *errorCodePtr = giolayer::errnoOf(status.result());
	    return -1;
	}
	return toWrite;
    }
    ChanRef keep = c->shared_from_this();
    c->stream->writeAsync(c->out.data(), c->out.size(),
	    [keep](giolayer::Status status) {
	std::lock_guard<std::mutex> lock(keep->mutex);
	keep->pending = false;
	if (!status) {
	    keep->outErr = giolayer::errnoOf(status.result());
	}
	keep->idle.notify_all();
	queueEvent(keep.get());
    });
    return toWrite;
}

Tcl_WideInt
wideSeekProc(
    ClientData instanceData,
    Tcl_WideInt offset,
    int seekMode,
    int *errorCodePtr)
{
    Chan *c = static_cast<ChanRef *>(instanceData)->get();
    waitIdle(c);
    giolayer::SeekOrigin origin = seekMode == SEEK_CUR
	    ? giolayer::SeekOrigin::Current : seekMode == SEEK_END
	    ? giolayer::SeekOrigin::End : giolayer::SeekOrigin::Start;
    {
	/* What was read ahead and not taken lies behind the stream's place. */
	std::lock_guard<std::mutex> lock(c->mutex);
	if (origin == giolayer::SeekOrigin::Current) {
	    offset -= static_cast<Tcl_WideInt>(c->inLen - c->inPos);
	}
	c->inPos = c->inLen = 0;
	c->inEof = false;
    }
    giolayer::Expected<std::int64_t> where = c->stream->seek(offset, origin);
    if (!where) {
	*errorCodePtr = giolayer::errnoOf(where.result());
	return -1;
    }
    return where.value();
}

#if TCL_MAJOR_VERSION < 9
int
seekProc(
    ClientData instanceData,
    long offset,
    int seekMode,
    int *errorCodePtr)
{
    return static_cast<int>(wideSeekProc(instanceData, offset, seekMode,
	    errorCodePtr));
}
#endif

int
close2Proc(
    ClientData instanceData,
    Tcl_Interp *,
    int flags)
{
    if (flags & (TCL_CLOSE_READ | TCL_CLOSE_WRITE)) {
	return EINVAL;
    }
    std::unique_ptr<ChanRef> ref(static_cast<ChanRef *>(instanceData));
    Chan *c = ref->get();
    waitIdle(c);
    int err;
    {
	std::lock_guard<std::mutex> lock(c->mutex);
	c->closed = true;
	err = c->outErr;
    }
    if (c->timer != nullptr) {
	Tcl_DeleteTimerHandler(c->timer);
	c->timer = nullptr;
    }
    giolayer::Status status = c->stream->close();
    if (err == 0 && !status) {
	err = giolayer::errnoOf(status.result());
    }
    return err;
}

int
blockModeProc(
    ClientData instanceData,
    int mode)
{
    Chan *c = static_cast<ChanRef *>(instanceData)->get();
    std::lock_guard<std::mutex> lock(c->mutex);
    c->blocking = mode == TCL_MODE_BLOCKING;
    return 0;
}

void
watchProc(
    ClientData instanceData,
    int mask)
{
    Chan *c = static_cast<ChanRef *>(instanceData)->get();
    bool fetch;
    bool ready;
    {
	std::lock_guard<std::mutex> lock(c->mutex);
	c->watchMask = mask & c->mode;
	fetch = (c->watchMask & TCL_READABLE) && !c->blocking && !c->pending
		&& c->inPos >= c->inLen && !c->inEof && c->inErr == 0;
	ready = (c->readyMask() & c->watchMask) != 0;
    }
    if (fetch) {
	startRead(c);
    }
    if (ready) {
	armTimer(c);
    } else if (c->timer != nullptr && c->watchMask == 0) {
	Tcl_DeleteTimerHandler(c->timer);
	c->timer = nullptr;
    }
}

int
getHandleProc(
    ClientData,
    int,
    ClientData *)
{
    return TCL_ERROR;
}

void
threadActionProc(
    ClientData instanceData,
    int action)
{
    Chan *c = static_cast<ChanRef *>(instanceData)->get();
    if (action == TCL_CHANNEL_THREAD_REMOVE && c->timer != nullptr) {
	/* A timer belongs to the thread the channel leaves. */
	Tcl_DeleteTimerHandler(c->timer);
	c->timer = nullptr;
    }
    std::lock_guard<std::mutex> lock(c->mutex);
    c->owner = action == TCL_CHANNEL_THREAD_INSERT ? Tcl_GetCurrentThread()
	    : nullptr;
}

int
truncateProc(
    ClientData instanceData,
    Tcl_WideInt length)
{
    Chan *c = static_cast<ChanRef *>(instanceData)->get();
    waitIdle(c);
    giolayer::Status status = c->stream->truncate(length);
    return status ? 0 : giolayer::errnoOf(status.result());
}

const Tcl_ChannelType channelType = {
    "vokil",			/* typeName */
    TCL_CHANNEL_VERSION_5,
    TCL_CLOSE2PROC,		/* closeProc */
    inputProc,
    outputProc,
#if TCL_MAJOR_VERSION < 9
    seekProc,
#else
    nullptr,			/* seekProc */
#endif
    nullptr,			/* setOptionProc */
    nullptr,			/* getOptionProc */
    watchProc,
    getHandleProc,
    close2Proc,
    blockModeProc,
    nullptr,			/* flushProc */
    nullptr,			/* handlerProc */
    wideSeekProc,
    threadActionProc,
    truncateProc
};

} // namespace

namespace vokilvfs {

Tcl_Channel
openChannel(
    Tcl_Interp *interp,
    const std::string &text,
    int mode,
    int permissions)
{
    giolayer::PosixOpenMode how;
    int access = mode & O_ACCMODE;
    how.read = access == O_RDONLY || access == O_RDWR;
    how.write = access == O_WRONLY || access == O_RDWR;
    how.create = (mode & O_CREAT) != 0;
    how.exclusive = (mode & O_EXCL) != 0;
    how.truncate = (mode & O_TRUNC) != 0;
    how.append = (mode & O_APPEND) != 0;
    how.perm = static_cast<unsigned>(permissions) & 07777;

    giolayer::Expected<std::unique_ptr<giolayer::Stream>> stream =
	    giolayer::Stream::open(text, how);
    if (!stream) {
	Tcl_SetErrno(giolayer::errnoOf(stream.result()));
	if (interp != nullptr) {
	    std::string shown = giolayer::shownText(text);
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf("couldn't open \"%s\": %s",
		    nameToText(shown).c_str(), Tcl_PosixError(interp)));
	}
	return nullptr;
    }

    auto c = std::make_shared<Chan>();
    c->stream = std::move(stream.value());
    c->mode = (how.read ? TCL_READABLE : 0) | (how.write ? TCL_WRITABLE : 0);
    c->owner = Tcl_GetCurrentThread();
    char name[32];
    std::snprintf(name, sizeof(name), "vokil%lu", ++channelCount);
    auto *ref = new ChanRef(c);
    c->channel = Tcl_CreateChannel(&channelType, name, ref, c->mode);
    return c->channel;
}

} // namespace vokilvfs
