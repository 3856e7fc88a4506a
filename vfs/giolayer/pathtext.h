/*
 * pathtext.h --
 *
 *	What the transfers and the monitors share inside the layer: the GFile
 *	that a script's path text names, and the Status of a GIO failure.
 *	Includes GIO; nothing here leaves the layer.
 */

#ifndef VOKIL_GIOLAYER_PATHTEXT_H
#define VOKIL_GIOLAYER_PATHTEXT_H

#include <string>

#include <gio/gio.h>

#include "result.h"
#include "vokilguards.h"

#pragma GCC visibility push(hidden)

namespace giolayer {

/*
 * The GFile of a path text, read as the commands read path text: a
 * leading "~" is the home directory (or a user's), a relative path is
 * joined to the current directory, a text with a URI scheme is a URI of
 * a scheme GIO serves. Fails with "Invalid URI", or "File not found" for
 * a relative path when the current directory is gone.
 *
 * It stands in for the layer's Location, which will take its place.
 */
Expected<vokil::GObj<GFile>> fileFromText(const char *text);

/*
 * The Status of a GIO failure, its message kept as detail. Copying a
 * directory without recursion is "Is a directory"; merging one into
 * another that a move cannot replace is "File exists".
 */
Status statusFromGError(const GError *error);

/*
 * Path text below a given text: base joined with a relative name, with
 * one slash between them; the name alone when base is empty.
 */
std::string joinText(const std::string &base, const char *name);

} // namespace giolayer

#pragma GCC visibility pop

#endif /* VOKIL_GIOLAYER_PATHTEXT_H */
