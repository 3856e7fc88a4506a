/*
 * resultmap.h --
 *
 *	The results of system and GIO failures, as GnomeVFS's file method
 *	gave them. Internal to the layer.
 */

#ifndef VOKIL_GIOLAYER_RESULTMAP_H
#define VOKIL_GIOLAYER_RESULTMAP_H

#include <glib.h>

#include "result.h"

#pragma GCC visibility push(hidden)

namespace giolayer {

/* The result for errno err (Ok for 0). */
Result resultFromErrno(int err);

/*
 * What a GError from GIO stands for, with GIO's message as the detail
 * (passwords removed). GIO folds ELOOP and EMLINK into one code;
 * makingLinks picks EMLINK's reading, right for mkdir and link creation,
 * where the other reading (a lookup loop) cannot arise.
 */
Status statusFromGError(const GError *error, bool makingLinks = false);

/* The result alone of statusFromGError. */
Result resultFromGError(const GError *error, bool makingLinks = false);

} // namespace giolayer

#pragma GCC visibility pop

#endif /* VOKIL_GIOLAYER_RESULTMAP_H */
