/*
 * mount.cpp --
 *
 *	Mounting a GVfs location's volume on demand, without asking anyone,
 *	in bounded time; and catching up with mounts that changed behind the
 *	process's back.
 *
 *	The wait runs on a private main context pushed as the thread's
 *	default: GIO sends the mount request from it, delivers the reply to
 *	it, and exports the mount operation (through which the GVfs daemon
 *	asks for passwords and answers) with it, so all of that is
 *	dispatched here and nothing else of the process runs meanwhile.
 */

#include <memory>
#include <string>

#include "glibguards.h"
#include "mount.h"
#include "paths.h"
#include "process.h"

namespace giolayer {
namespace {

constexpr gint64 mountWait = 30 * G_TIME_SPAN_SECOND;
/* After cancelling a mount that took too long: time for GIO to finish. */
constexpr gint64 cancelWait = 2 * G_TIME_SPAN_SECOND;
constexpr guint refreshWaitMs = 250;
constexpr int refreshDispatches = 1000;

using vokil::GObj;

inline void unrefContext(GMainContext *p) { g_main_context_unref(p); }
inline void dropSource(GSource *p) { g_source_destroy(p); g_source_unref(p); }
using Context = vokil::Owned<GMainContext, unrefContext>;
using Source = vokil::Owned<GSource, dropSource>;

/* What we answered "no" to, when the mount then fails. */
enum class Refusal { None, WrongPassword, NoPassword, Question };

/*
 * One mount in progress. The reply callback holds a share of it: when the
 * wait gives up first, it is freed by a late reply, or never if none comes.
 */
struct MountState {
    std::string password;
    bool done = false;
    vokil::GErrorSlot error;
    int passwordRequests = 0;
    Refusal refusal = Refusal::None;
    std::string question;	/* first line of a question refused */
};

void askPassword(GMountOperation *op, const char *, const char *,
		 const char *domain, GAskPasswordFlags flags, gpointer data)
{
    auto *state = static_cast<MountState *>(data);
    if (++state->passwordRequests > 1) {
	/* Asked again: the password (or anonymous login) was refused. */
	state->refusal = Refusal::WrongPassword;
	g_mount_operation_reply(op, G_MOUNT_OPERATION_ABORTED);
	return;
    }
    g_mount_operation_set_password_save(op, G_PASSWORD_SAVE_NEVER);
    bool needs = flags & (G_ASK_PASSWORD_NEED_PASSWORD
			  | G_ASK_PASSWORD_NEED_USERNAME);
    if (!state->password.empty() && !(flags & G_ASK_PASSWORD_NEED_USERNAME)) {
	if (flags & G_ASK_PASSWORD_NEED_DOMAIN) {
	    g_mount_operation_set_domain(op, domain);
	}
	g_mount_operation_set_password(op, state->password.c_str());
    } else if (flags & G_ASK_PASSWORD_ANONYMOUS_SUPPORTED) {
	g_mount_operation_set_anonymous(op, TRUE);
    } else if (needs) {
	state->refusal = Refusal::NoPassword;
	g_mount_operation_reply(op, G_MOUNT_OPERATION_ABORTED);
	return;
    }
    g_mount_operation_reply(op, G_MOUNT_OPERATION_HANDLED);
}

void askQuestion(GMountOperation *op, const char *message, const char **,
		 gpointer data)
{
    auto *state = static_cast<MountState *>(data);
    std::string text = message ? message : "";
    state->question = text.substr(0, text.find('\n'));
    state->refusal = Refusal::Question;
    g_mount_operation_reply(op, G_MOUNT_OPERATION_ABORTED);
}

void showProcesses(GMountOperation *op, const char *, GArray *, const char **,
		   gpointer)
{
    g_mount_operation_reply(op, G_MOUNT_OPERATION_ABORTED);
}

void mounted(GObject *source, GAsyncResult *result, gpointer data)
{
    std::unique_ptr<std::shared_ptr<MountState>> share(
	static_cast<std::shared_ptr<MountState> *>(data));
    MountState &state = **share;
    g_file_mount_enclosing_volume_finish(G_FILE(source), result,
	state.error.out());
    state.done = true;
}

gboolean setFlag(gpointer data)
{
    *static_cast<bool *>(data) = true;
    return G_SOURCE_REMOVE;
}

/* Runs context until done or the time is up; whether done. */
bool runUntil(GMainContext *context, const MountState &state, gint64 span)
{
    bool expired = false;
    Source timer(g_timeout_source_new(static_cast<guint>(span / 1000)));
    g_source_set_callback(timer.get(), setFlag, &expired, nullptr);
    g_source_attach(timer.get(), context);
    while (!state.done && !expired) {
	g_main_context_iteration(context, TRUE);
    }
    return state.done;
}

/* The Result closest to the way a mount failed. */
Result resultOf(const GError *error, const MountState &state)
{
    if (state.refusal != Refusal::None) {
	return Result::LoginFailed;
    }
    if (error->domain == G_RESOLVER_ERROR) {
	return error->code == G_RESOLVER_ERROR_NOT_FOUND
	    ? Result::HostNotFound : Result::Nameserver;
    }
    if (error->domain != G_IO_ERROR) {
	return Result::Generic;
    }
    switch (error->code) {
    case G_IO_ERROR_ALREADY_MOUNTED:	return Result::Ok;
    case G_IO_ERROR_FAILED_HANDLED:	return Result::LoginFailed;
    case G_IO_ERROR_PERMISSION_DENIED:
	return state.passwordRequests > 0
	    ? Result::LoginFailed : Result::AccessDenied;
    case G_IO_ERROR_HOST_NOT_FOUND:	return Result::HostNotFound;
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_PROXY_FAILED:
    case G_IO_ERROR_PROXY_AUTH_FAILED:
    case G_IO_ERROR_PROXY_NOT_ALLOWED:	return Result::ServiceNotAvailable;
    case G_IO_ERROR_TIMED_OUT:		return Result::Timeout;
    case G_IO_ERROR_CANCELLED:		return Result::Cancelled;
    case G_IO_ERROR_NOT_FOUND:		return Result::NotFound;
    case G_IO_ERROR_NOT_SUPPORTED:
    case G_IO_ERROR_NOT_MOUNTABLE_FILE:	return Result::NotSupported;
    case G_IO_ERROR_INVALID_ARGUMENT:	return Result::BadParameters;
    case G_IO_ERROR_CONNECTION_CLOSED:	return Result::IO;
    default:				return Result::Generic;
    }
}

/* One mount request for file, answered by deadline at the latest. */
Status mountOnce(GFile *file, const std::string &password, gint64 deadline)
{
    gint64 left = deadline - g_get_monotonic_time();
    if (left <= 0) {
	return Status(Result::Timeout,
		      "No answer from the server within 30 seconds");
    }
    auto state = std::make_shared<MountState>();
    state->password = password;
    GObj<GMountOperation> op(g_mount_operation_new());
    g_signal_connect(op.get(), "ask-password", G_CALLBACK(askPassword), state.get());
    g_signal_connect(op.get(), "ask-question", G_CALLBACK(askQuestion), state.get());
    g_signal_connect(op.get(), "show-processes", G_CALLBACK(showProcesses), nullptr);
    GObj<GCancellable> cancellable(g_cancellable_new());

    Context context(g_main_context_new());
    g_main_context_push_thread_default(context.get());
    g_file_mount_enclosing_volume(file, G_MOUNT_MOUNT_NONE, op.get(),
	cancellable.get(), mounted, new std::shared_ptr<MountState>(state));
    bool timedOut = !runUntil(context.get(), *state, left);
    if (timedOut) {
	g_cancellable_cancel(cancellable.get());
	runUntil(context.get(), *state, cancelWait);
    }
    g_main_context_pop_thread_default(context.get());
    /* A late request must not reach a state that the wait gave up. */
    g_signal_handlers_disconnect_by_data(op.get(), state.get());

    if (timedOut) {
	return Status(Result::Timeout,
		      "No answer from the server within 30 seconds");
    }
    if (!state->error) {
	return Status();
    }
    Result result = resultOf(state->error.get(), *state);
    if (result == Result::Ok) {
	return Status();
    }
    std::string detail = state->error.message();
    switch (state->refusal) {
    case Refusal::WrongPassword:
	detail += " (the password was refused)";
	break;
    case Refusal::NoPassword:
	detail += " (a password is needed and none was given)";
	break;
    case Refusal::Question:
	detail += " (answered no to: " + state->question + ")";
	break;
    case Refusal::None:
	break;
    }
    return Status(result, withoutPassword(detail, password));
}

/*
 * Whether a mount that failed so may work from a folder further up:
 * GVfs's WebDAV backend mounts only from a folder that exists ("HTTP
 * Error: Not Found" for a missing file, "Could not find an enclosing
 * directory" for a file).
 */
bool tryFurtherUp(Result result)
{
    return result == Result::NotFound || result == Result::NotADirectory
	|| result == Result::NotSupported || result == Result::Generic;
}

} // namespace

Status mountEnclosingVolume(GFile *file, const std::string &password)
{
    gint64 deadline = g_get_monotonic_time() + mountWait;
    Status first = mountOnce(file, password, deadline);
    Status status = first;
    GObj<GFile> up(g_file_get_parent(file));
    while (!status.ok() && tryFurtherUp(status.result()) && up) {
	status = mountOnce(up.get(), password, deadline);
	up.reset(g_file_get_parent(up.get()));
    }
    return status.ok() ? status : first;
}

bool staleMount(const GError *error)
{
    if (!error) {
	return false;
    }
    if (error->domain == G_DBUS_ERROR) {
	switch (error->code) {
	case G_DBUS_ERROR_UNKNOWN_METHOD:
	case G_DBUS_ERROR_UNKNOWN_OBJECT:
	case G_DBUS_ERROR_UNKNOWN_INTERFACE:
	case G_DBUS_ERROR_SERVICE_UNKNOWN:
	case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
	case G_DBUS_ERROR_DISCONNECTED:
	case G_DBUS_ERROR_NO_REPLY:
	    return true;
	default:
	    return false;
	}
    }
    return error->domain == G_IO_ERROR && (error->code == G_IO_ERROR_DBUS_ERROR
	    || error->code == G_IO_ERROR_CLOSED);
}

namespace {

/*
 * What is pending on the context, which the caller holds; when nothing
 * is, whatever comes within refreshWaitMs.
 */
void dispatchNotices(GMainContext *context)
{
    int dispatched = 0;
    while (dispatched < refreshDispatches
	   && g_main_context_iteration(context, FALSE)) {
	dispatched++;
    }
    if (dispatched > 0) {
	return;
    }
    /* Nothing yet: the backend may still be on its way out. Whichever
     * comes first, its notice or the end of the wait. */
    bool expired = false;
    Source timer(g_timeout_source_new(refreshWaitMs));
    g_source_set_callback(timer.get(), setFlag, &expired, nullptr);
    g_source_attach(timer.get(), context);
    g_main_context_iteration(context, TRUE);
    while (dispatched < refreshDispatches
	   && g_main_context_iteration(context, FALSE)) {
	dispatched++;
    }
}

} // namespace

void refreshMounts()
{
    GMainContext *context = g_main_context_default();
    {
	DispatchGuard guard;
	if (g_main_context_acquire(context)) {
	    dispatchNotices(context);
	    g_main_context_release(context);
	    return;
	}
    }
    /*
     * Another thread runs the default context and dispatches GIO's
     * notices there; waiting for it to let go could take as long as that
     * thread waits for events. Give the notice its time instead.
     */
    g_usleep(refreshWaitMs * G_TIME_SPAN_MILLISECOND);
}

} // namespace giolayer
