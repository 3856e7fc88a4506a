/*
 * mount.h --
 *
 *	Mounting on demand for the GIO backend: a GVfs location (sftp, dav,
 *	ftp ...) is reachable only once its volume is mounted, and GIO
 *	answers G_IO_ERROR_NOT_MOUNTED until then. The backend then mounts
 *	the volume that holds the file and makes its call once more.
 *	Internal to the layer.
 */

#ifndef VOKIL_GIOLAYER_MOUNT_H
#define VOKIL_GIOLAYER_MOUNT_H

#include <string>

#include <gio/gio.h>

#include "result.h"

#pragma GCC visibility push(hidden)

namespace giolayer {

/*
 * Mounts the volume that holds file, answering a password request with
 * password (the one of the URI text, empty for none). Ok once it is
 * mounted; otherwise why not, never holding the password.
 */
Status mountEnclosingVolume(GFile *file, const std::string &password);

} // namespace giolayer

#pragma GCC visibility pop

#endif /* VOKIL_GIOLAYER_MOUNT_H */
