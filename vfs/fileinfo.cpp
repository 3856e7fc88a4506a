/*
 * fileinfo.cpp --
 *
 *	vokil::file info, and the readers of a file layer's Info that the
 *	directory listing shares: the type word and the size.
 */

#include "vokilvfs.h"
#include "pathtext.h"

#include "vokilguards.h"

namespace {

/*
 * Options of info, in the order they are served. Every value is the name
 * of a variable; a row given with a null name (the one-option form) puts
 * its item into the interpreter result.
 */
const VokilOptionEntry infoOpts[] = {
    {"-fileType", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {"-isLocal", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {"-isSymlink", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {"-mimeType", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {"-name", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {"-size", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {"-symlinkName", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {nullptr, 0, nullptr, nullptr, 0, {nullptr}}
};
enum class InfoOpt {
    FileType, IsLocal, IsSymlink, MimeType, Name, Size, SymlinkName
};
constexpr int infoOptCount = static_cast<int>(InfoOpt::SymlinkName) + 1;
static_assert(sizeof(infoOpts) / sizeof(infoOpts[0]) == infoOptCount + 1,
	"infoOpts and InfoOpt");

/* The message when an item is not known. */
const char *const missingItem[infoOptCount] = {
    "Could not retrieve file type",
    "Could not retrieve isLocal",
    "Could not retrieve isSymlink",
    "Could not retrieve mime type",
    nullptr,				/* the name is always known */
    "Could not retrieve size",
    "Could not retrieve symlink name",
};

/* The value object of one item, or null when the record lacks it. */
Tcl_Obj *
itemValue(
    InfoOpt opt,		/* which item */
    const giolayer::Info &info)	/* the record */
{
    switch (opt) {
    case InfoOpt::FileType:
	return info.type ? vokil::newTextObj(vokilvfs::getFileType(info))
		: nullptr;
    case InfoOpt::IsLocal:
	return info.flags ? Tcl_NewBooleanObj(info.flags->local) : nullptr;
    case InfoOpt::IsSymlink:
	return info.flags ? Tcl_NewBooleanObj(info.flags->symlink) : nullptr;
    case InfoOpt::MimeType:
	return info.mimeType ? vokil::newTextObj(*info.mimeType) : nullptr;
    case InfoOpt::Name:
	return vokilvfs::newNameObj(info.name);
    case InfoOpt::Size:
	return vokilvfs::getFileSize(info);
    case InfoOpt::SymlinkName:
	return info.symlinkTarget
		? vokilvfs::newNameObj(*info.symlinkTarget) : nullptr;
    }
    return nullptr;
}

} // anonymous namespace

namespace vokilvfs {

/*
 *----------------------------------------------------------------------
 *
 * getFileType --
 *
 *	The type word of a record.
 *
 * Results:
 *	Static text, or null when the type is not known.
 *
 *----------------------------------------------------------------------
 */

const char *
getFileType(
    const giolayer::Info &info)	/* the record */
{
    return info.type ? giolayer::fileTypeWord(*info.type) : nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * getFileSize --
 *
 *	The size of a record as a wide integer.
 *
 * Results:
 *	A new object (reference count 0), or null when the size is not
 *	known.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
getFileSize(
    const giolayer::Info &info)	/* the record */
{
    return info.size ? Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(*info.size))
	    : nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * fileInfo --
 *
 *	vokil::file info file-name
 *	vokil::file info file-name option
 *	vokil::file info file-name option varName ?option varName ...?
 *
 *	The form is told by the word count alone. The record is fetched once,
 *	without following links, and with the MIME type only when -mimeType
 *	is asked for. Items are served in the order of infoOpts, whatever the
 *	order of the command line.
 *
 * Results:
 *	A standard Tcl result: empty, or the item of the one-option form.
 *
 * Side effects:
 *	Sets the named variables, in the caller's scope; a variable that
 *	cannot be set is skipped silently. When an item is missing from the
 *	record, the variables of the items before it stay set.
 *
 *----------------------------------------------------------------------
 */

int
fileInfo(
    ClientData,			/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words: 3 or more */
    Tcl_Obj *const objv[])	/* the words of vokil::file */
{
    vokil::OptionTable opts(infoOpts);
    giolayer::DescribeOptions options;

    if (opts.parseInfoForm(interp, objc, objv) != TCL_OK) {
	return TCL_ERROR;
    }
    options.mimeType = opts.given(static_cast<int>(InfoOpt::MimeType));
    /*
     * The file layer calls text that is no URI unsupported, as GnomeVFS
     * did; an empty name is an invalid URI to every command.
     */
    if (Tcl_GetString(objv[2])[0] == '\0') {
	return fail(interp, giolayer::Result::InvalidURI);
    }

    std::optional<giolayer::Location> where = scriptLocation(interp, objv[2]);
    if (!where) {
	return TCL_ERROR;
    }
    giolayer::Expected<giolayer::Info> info = where->describe(options);
    if (!info) {
	return fail(interp, info.status());
    }

    for (int i = 0; i < infoOptCount; i++) {
	if (!opts.given(i)) {
	    continue;
	}
	Tcl_Obj *value = itemValue(static_cast<InfoOpt>(i), info.value());
	if (value == nullptr) {
	    return fail(interp, "MISSING_INFO", missingItem[i]);
	}
	opts.deliver(interp, i, value);
    }
    return TCL_OK;
}

} // namespace vokilvfs
