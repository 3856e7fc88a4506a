/*
 * pathtext.h --
 *
 *	File names and paths between the file layer's bytes and Tcl strings.
 *	A name is any bytes; a Tcl string must hold characters. Every
 *	stretch of valid UTF-8 stands for itself, and every other byte b
 *	(0x80 to 0xff) for the lone surrogate U+DC00+b (U+DC80 to U+DCFF),
 *	so that each name has one Tcl form, valid under Tcl 8.6 and Tcl 9,
 *	that maps back to the same bytes. Tcl's own form of NUL (C0 80) is
 *	kept as it is both ways.
 */

#ifndef VOKIL_PATHTEXT_H
#define VOKIL_PATHTEXT_H

#include <string>

#include <tcl.h>

namespace vokilvfs {

/* The Tcl form of the name bytes. */
std::string nameToText(const std::string &bytes);

/* A new string object of the Tcl form of the name bytes. */
Tcl_Obj *newNameObj(const std::string &bytes);

/* The name bytes of a Tcl form: U+DC80..U+DCFF back to single bytes. */
std::string textToName(Tcl_Obj *objPtr);

} // namespace vokilvfs

#endif /* VOKIL_PATHTEXT_H */
