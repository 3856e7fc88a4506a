/*
 * mount.cpp --
 *
 *	Mounting on demand: not done yet. Every location that is not mounted
 *	stays so, and its calls fail as they did.
 */

#include "mount.h"

namespace giolayer {

Status
mountEnclosingVolume(GFile *, const std::string &)
{
    return Result::NotSupported;
}

} // namespace giolayer
