/*
 * errnos.h --
 *
 *	The layer's results as POSIX error numbers, for callers that speak
 *	errno (a Tcl filesystem, whose messages and errorCode Tcl builds
 *	from errno). Includes neither tcl.h nor GIO's headers.
 */

#ifndef VOKIL_GIOLAYER_ERRNOS_H
#define VOKIL_GIOLAYER_ERRNOS_H

#include "result.h"

#pragma GCC visibility push(hidden)

namespace giolayer {

/*
 * The errno that stands closest to a result: NotFound is ENOENT,
 * FileExists EEXIST, AccessDenied EACCES, NotSupported ENOTSUP,
 * HostNotFound EHOSTUNREACH, Timeout ETIMEDOUT, and so on; 0 for Ok, EIO
 * for the results that have no closer one.
 */
int errnoOf(Result result);

} // namespace giolayer

#pragma GCC visibility pop

#endif /* VOKIL_GIOLAYER_ERRNOS_H */
