/*
 * fileinfo.cpp --
 *
 *	vokil::file info, and the readers of a GnomeVFSFileInfo record that
 *	the directory listing shares: the type word and the size.
 */

#include "vokilvfs.h"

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

/* What each item needs of the record, and the message when it is missing. */
struct InfoField {
    GnomeVFSFileInfoFields needed;	/* NONE: always there */
    const char *missing;		/* message when the bit is clear */
};
constexpr InfoField infoFields[infoOptCount] = {
    {GNOME_VFS_FILE_INFO_FIELDS_TYPE, "Could not retrieve file type"},
    {GNOME_VFS_FILE_INFO_FIELDS_FLAGS, "Could not retrieve isLocal"},
    {GNOME_VFS_FILE_INFO_FIELDS_FLAGS, "Could not retrieve isSymlink"},
    {GNOME_VFS_FILE_INFO_FIELDS_MIME_TYPE, "Could not retrieve mime type"},
    {GNOME_VFS_FILE_INFO_FIELDS_NONE, nullptr},
    {GNOME_VFS_FILE_INFO_FIELDS_SIZE, "Could not retrieve size"},
    {GNOME_VFS_FILE_INFO_FIELDS_SYMLINK_NAME,
	    "Could not retrieve symlink name"},
};

/* Type words, by GnomeVFSFileType code. */
const char *const typeWords[] = {
    "unknown", "regular", "directory", "fifo", "socket", "charDevice",
    "blockDevice", "symbolicLink"
};
static_assert(sizeof(typeWords) / sizeof(typeWords[0])
	== GNOME_VFS_FILE_TYPE_SYMBOLIC_LINK + 1, "typeWords");

using InfoRecord = vokil::Owned<GnomeVFSFileInfo, gnome_vfs_file_info_unref>;

/* A new string object of a text that may be null. */
Tcl_Obj *
newText(
    const char *text)		/* the text, or null for "" */
{
    return Tcl_NewStringObj(text ? text : "", -1);
}

/* The value object of one item; the record holds the bit it needs. */
Tcl_Obj *
itemValue(
    InfoOpt opt,		/* which item */
    GnomeVFSFileInfo *info)	/* the record */
{
    switch (opt) {
    case InfoOpt::FileType:
	return newText(vokilvfs::getFileType(info));
    case InfoOpt::IsLocal:
	return Tcl_NewBooleanObj((info->flags & GNOME_VFS_FILE_FLAGS_LOCAL)
		!= 0);
    case InfoOpt::IsSymlink:
	return Tcl_NewBooleanObj((info->flags & GNOME_VFS_FILE_FLAGS_SYMLINK)
		!= 0);
    case InfoOpt::MimeType:
	return newText(gnome_vfs_file_info_get_mime_type(info));
    case InfoOpt::Name:
	return newText(info->name);
    case InfoOpt::Size:
	return vokilvfs::getFileSize(info);
    case InfoOpt::SymlinkName:
	return newText(info->symlink_name);
    }
    return Tcl_NewObj();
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
 *	Static text, or null when the type is not valid or its code is
 *	outside the table.
 *
 *----------------------------------------------------------------------
 */

const char *
getFileType(
    GnomeVFSFileInfo *info)	/* the record */
{
    if (!(info->valid_fields & GNOME_VFS_FILE_INFO_FIELDS_TYPE)) {
	return nullptr;
    }
    unsigned code = static_cast<unsigned>(info->type);
    if (code >= sizeof(typeWords) / sizeof(typeWords[0])) {
	return nullptr;
    }
    return typeWords[code];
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
 *	valid.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
getFileSize(
    GnomeVFSFileInfo *info)	/* the record */
{
    if (!(info->valid_fields & GNOME_VFS_FILE_INFO_FIELDS_SIZE)) {
	return nullptr;
    }
    return Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(info->size));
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
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[])	/* the words of vokil::file */
{
    vokil::OptionTable opts(infoOpts);
    int options = GNOME_VFS_FILE_INFO_DEFAULT;

    if (objc < 3) {
	Tcl_WrongNumArgs(interp, 2, objv, "file-name");
	return TCL_ERROR;
    }
    if (opts.parseInfoForm(interp, objc, objv) != TCL_OK) {
	return TCL_ERROR;
    }
    if (opts.given(static_cast<int>(InfoOpt::MimeType))) {
	options |= GNOME_VFS_FILE_INFO_GET_MIME_TYPE;
    }

    vokil::GText text(vokilMakeURI(interp, objv[2]));
    if (!text) {
	return TCL_ERROR;
    }
    InfoRecord info(gnome_vfs_file_info_new());
    GnomeVFSResult result = gnome_vfs_get_file_info(text.get(), info.get(),
	    static_cast<GnomeVFSFileInfoOptions>(options));
    text.reset();
    if (tstError(interp, result)) {
	return TCL_ERROR;
    }

    for (int i = 0; i < infoOptCount; i++) {
	if (!opts.given(i)) {
	    continue;
	}
	const InfoField &field = infoFields[i];
	if (field.needed != GNOME_VFS_FILE_INFO_FIELDS_NONE
		&& !(info->valid_fields & field.needed)) {
	    Tcl_SetResult(interp, const_cast<char *>(field.missing),
		    TCL_STATIC);
	    return TCL_ERROR;
	}
	opts.deliver(interp, i, itemValue(static_cast<InfoOpt>(i), info.get()));
    }
    return TCL_OK;
}

} // namespace vokilvfs
