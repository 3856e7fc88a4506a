/*
 * process.h --
 *
 *	The dispatch lock that setDispatchLock (location.h) names, for the
 *	layer's own dispatching of GLib's default main context. Internal to
 *	the layer.
 */

#ifndef VOKIL_GIOLAYER_PROCESS_H
#define VOKIL_GIOLAYER_PROCESS_H

#pragma GCC visibility push(hidden)

namespace giolayer {

/* Holds the dispatch lock, when one was set, for its lifetime. */
class DispatchGuard {
public:
    DispatchGuard();
    DispatchGuard(const DispatchGuard &) = delete;
    DispatchGuard &operator=(const DispatchGuard &) = delete;
    ~DispatchGuard();

private:
    void (*unlock_)();
};

} // namespace giolayer

#pragma GCC visibility pop

#endif /* VOKIL_GIOLAYER_PROCESS_H */
