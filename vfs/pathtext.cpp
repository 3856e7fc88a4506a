/*
 * pathtext.cpp --
 *
 *	The Tcl form of file names and paths (see pathtext.h): valid UTF-8
 *	as it is, each other byte b as the lone surrogate U+DC00+b.
 */

#include "pathtext.h"

#include "vokil.h"

namespace {

/* The byte b as U+DC00+b in Tcl's UTF-8: ED B2..B3 80..BF. */
void
appendEscape(
    unsigned char b,
    std::string &out)
{
    unsigned cp = 0xDC00u + b;
    out += static_cast<char>(0xED);
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
}

/*
 * The length of the valid UTF-8 character at p (strict: no overlong
 * forms, no surrogates, nothing beyond U+10FFFF), or 0 when the byte at
 * p starts none. Tcl's C0 80 counts as one.
 */
std::size_t
validLength(
    const unsigned char *p,
    std::size_t left)
{
    unsigned char c = p[0];
    if (c < 0x80) {
	return 1;
    }
    auto cont = [&](std::size_t i) {
	return i < left && (p[i] & 0xC0) == 0x80;
    };
    if (c == 0xC0 && cont(1) && p[1] == 0x80) {
	return 2;
    }
    if (c >= 0xC2 && c <= 0xDF) {
	return cont(1) ? 2 : 0;
    }
    if (c >= 0xE0 && c <= 0xEF) {
	if (!cont(1) || !cont(2)) {
	    return 0;
	}
	if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0)) {
	    return 0;
	}
	return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
	if (!cont(1) || !cont(2) || !cont(3)) {
	    return 0;
	}
	if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90)) {
	    return 0;
	}
	return 4;
    }
    return 0;
}

/* The surrogate U+D800..U+DFFF coded at p (ED A0..BF 80..BF), or 0. */
unsigned
surrogateAt(
    const unsigned char *p,
    std::size_t left)
{
    if (left >= 3 && p[0] == 0xED && p[1] >= 0xA0 && p[1] <= 0xBF
	    && (p[2] & 0xC0) == 0x80) {
	return 0xD000u | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    }
    return 0;
}

} // namespace

namespace vokilvfs {

std::string
nameToText(
    const std::string &bytes)	/* the name */
{
    std::string out;
    out.reserve(bytes.size());
    const unsigned char *p =
	    reinterpret_cast<const unsigned char *>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
	std::size_t n = validLength(p, left);
	if (n == 0) {
	    appendEscape(*p, out);
	    n = 1;
	} else {
	    out.append(reinterpret_cast<const char *>(p), n);
	}
	p += n;
	left -= n;
    }
    return out;
}

Tcl_Obj *
newNameObj(
    const std::string &bytes)	/* the name */
{
    std::string text = nameToText(bytes);
    return Tcl_NewStringObj(text.data(), static_cast<Tcl_Size>(text.size()));
}

std::string
textToName(
    Tcl_Obj *objPtr)		/* the Tcl form */
{
    Tcl_Size length;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(
	    Tcl_GetStringFromObj(objPtr, &length));
    std::size_t left = static_cast<std::size_t>(length);
    std::string out;
    out.reserve(left);
    while (left > 0) {
	unsigned s = surrogateAt(p, left);
	if (s >= 0xDC80 && s <= 0xDCFF) {
	    out += static_cast<char>(s - 0xDC00);
	    p += 3;
	    left -= 3;
	    continue;
	}
	unsigned low = s >= 0xD800 && s <= 0xDBFF
		? surrogateAt(p + 3, left - 3) : 0;
	if (low >= 0xDC00 && low <= 0xDFFF) {
	    /* A pair, as Tcl 8.6 holds a character beyond U+FFFF. */
	    unsigned cp = 0x10000u + ((s - 0xD800u) << 10) + (low - 0xDC00u);
	    out += static_cast<char>(0xF0 | (cp >> 18));
	    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
	    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
	    out += static_cast<char>(0x80 | (cp & 0x3F));
	    p += 6;
	    left -= 6;
	    continue;
	}
	out += static_cast<char>(*p);
	p++;
	left--;
    }
    return out;
}

} // namespace vokilvfs
