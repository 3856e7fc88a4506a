/*
 * pathtext.cpp --
 *
 *	libFuzzer target of path and URI text: the file layer's reading of a
 *	script's text and of a text (vfs/giolayer/paths.cpp, location.cpp:
 *	scriptPathText, schemeLength, absolutePath, splitPassword,
 *	Location::fromText).
 *	Nothing is opened; only texts and GFile names are made.
 *
 *	Input: the whole input as a Tcl string (read as UTF-8 by Tcl), or,
 *	when the first byte is 0x01, the bytes after it as they are, the way
 *	a native file name reaches the layer.
 *
 *	Properties: the Tcl form of a name (vfs/pathtext.cpp) maps back to
 *	the same bytes; schemeLength marks exactly a letter, then letters,
 *	digits, "+", "-" or "." up to a ":"; scriptPathText copies every text that does
 *	not start with "~" or ".", joins a leading "." to the current
 *	directory and expands "~" and "~/..." to the home directory;
 *	absolutePath gives a path that starts with "/" and keeps absolute
 *	ones as they are; Location::fromText gives a local path that starts
 *	with "/", or a GFile, or a refusal, and a refusal serves no backend;
 *	splitPassword never lengthens a text and shortens one it takes a
 *	password from;
 *	lastSegment is the text's last segment between slashes, or "/".
 */

#include <cstring>
#include <unistd.h>

#include "backend.h"
#include "fuzzsupport.h"
#include "paths.h"
#include "vokilvfs.h"
#include "pathtext.h"

namespace {

Tcl_Interp *interp;
std::string cwd;
std::string home;

bool
schemeChar(
    char c)
{
    return g_ascii_isalnum(c) || c == '+' || c == '-' || c == '.';
}

} // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***argv)
{
    vokilfuzz::initTcl((*argv)[0]);
    interp = Tcl_CreateInterp();
    char *dir = getcwd(nullptr, 0);
    cwd = dir;
    std::free(dir);
    home = g_get_home_dir();
    return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    std::string text = size > 0 && data[0] == 0x01
	    ? std::string(reinterpret_cast<const char *>(data) + 1, size - 1)
	    : vokilfuzz::tclText(std::string(
		    reinterpret_cast<const char *>(data), size));
    /* The layer takes C strings: a text ends at its first NUL. */
    text = text.c_str();
    const char *c = text.c_str();

    std::size_t n = giolayer::schemeLength(c);
    if (n > 0) {
	FUZZ_CHECK(n < text.size() && text[n] == ':'
		&& g_ascii_isalpha(text[0]), "scheme of %zu in \"%s\"", n, c);
	for (std::size_t i = 1; i < n; i++) {
	    FUZZ_CHECK(schemeChar(text[i]), "scheme of %zu in \"%s\"", n, c);
	}
    } else if (g_ascii_isalpha(text[0])) {
	std::size_t i = 1;
	while (schemeChar(text[i])) {
	    i++;
	}
	FUZZ_CHECK(text[i] != ':', "scheme missed in \"%s\"", c);
    }

    /* Every name has a Tcl form that maps back to its bytes. */
    std::string form = vokilvfs::nameToText(text);
    vokilfuzz::Ref formObj(vokilfuzz::newObj(form));
    FUZZ_CHECK(vokilvfs::textToName(formObj.get()) == text,
	    "the Tcl form of \"%s\" maps back to other bytes", c);

    vokilfuzz::Ref obj(vokilfuzz::newObj(text));
    /* The bytes that the object's Tcl text stands for. */
    std::string objText = vokilvfs::textToName(obj.get());
    giolayer::Expected<std::string> madeText =
	    giolayer::scriptPathText(objText);
    FUZZ_CHECK(madeText.ok(), "no text made of \"%s\"", c);
    std::string made = madeText.value();
    if (objText[0] == '.') {
	FUZZ_CHECK(made == cwd + "/" + objText, "\"%s\" made \"%s\"", c,
		made.c_str());
    } else if (objText == "~" || objText.compare(0, 2, "~/") == 0) {
	FUZZ_CHECK(made == home + objText.substr(1), "\"%s\" made \"%s\"", c,
		made.c_str());
    } else if (objText[0] != '~') {
	FUZZ_CHECK(made == objText, "\"%s\" made \"%s\"", c, made.c_str());
    }

    giolayer::Expected<std::string> absolute = giolayer::absolutePath(c);
    if (absolute) {
	FUZZ_CHECK(!absolute->empty() && (*absolute)[0] == '/',
		"absolutePath of \"%s\" gave \"%s\"", c, absolute->c_str());
	FUZZ_CHECK(c[0] != '/' || *absolute == text,
		"absolutePath changed \"%s\"", c);
    }

    giolayer::Location where = giolayer::Location::fromText(text);
    if (const giolayer::Backend *backend = where.backend()) {
	const std::string *path = backend->localPath();
	FUZZ_CHECK(path == nullptr || (!path->empty() && (*path)[0] == '/'),
		"\"%s\" located at \"%s\"", c, path->c_str());
	FUZZ_CHECK(where.isLocation(), "\"%s\" served but no location", c);
    }

    giolayer::SplitUri split = giolayer::splitPassword(text);
    FUZZ_CHECK(split.uri.size() <= text.size() && (split.password.empty()
	    || split.uri.size() < text.size()), "splitPassword of \"%s\"", c);

    /* The name of a record: the last segment, or "/" for none. */
    std::string name = giolayer::lastSegment(text);
    if (text.find_first_not_of('/') == std::string::npos) {
	FUZZ_CHECK(name == "/", "lastSegment of \"%s\" is \"%s\"", c,
		name.c_str());
    } else {
	std::size_t end = text.find_last_not_of('/') + 1;
	FUZZ_CHECK(!name.empty() && name.find('/') == std::string::npos
		&& end >= name.size()
		&& text.compare(end - name.size(), name.size(), name) == 0
		&& (end == name.size() || text[end - name.size() - 1] == '/'),
		"lastSegment of \"%s\" is \"%s\"", c, name.c_str());
    }

    return 0;
}
