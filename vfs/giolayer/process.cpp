/*
 * process.cpp --
 *
 *	What the layer sets up for the whole process, once the package
 *	loads: SIGPIPE ignored, and the lock under which GLib's default main
 *	context is dispatched.
 */

#include <atomic>
#include <csignal>

#include <glib.h>

#include "location.h"
#include "process.h"

namespace giolayer {

namespace {

std::atomic<void (*)()> dispatchLock{nullptr};
std::atomic<void (*)()> dispatchUnlock{nullptr};

} // namespace

void
initialize()
{
    /*
     * Writing to a closed pipe or socket must give EPIPE, not end the
     * process. Done once, however often the package is loaded.
     */
    static gsize ignored = 0;
    if (g_once_init_enter(&ignored)) {
	signal(SIGPIPE, SIG_IGN);
	g_once_init_leave(&ignored, 1);
    }
}

void
setDispatchLock(void (*lock)(), void (*unlock)())
{
    dispatchUnlock.store(unlock);
    dispatchLock.store(lock);
}

DispatchGuard::DispatchGuard()
    : unlock_(dispatchUnlock.load())
{
    if (void (*lock)() = dispatchLock.load()) {
	lock();
    }
}

DispatchGuard::~DispatchGuard()
{
    if (unlock_ != nullptr) {
	unlock_();
    }
}

} // namespace giolayer
