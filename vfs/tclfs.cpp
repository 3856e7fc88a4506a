/*
 * tclfs.cpp --
 *
 *	The Tcl filesystem "vokil": the claimed schemes, and the procedures
 *	that Tcl calls for a path of one of them. A claimed scheme's
 *	"scheme://" is a volume, so Tcl takes its URIs as absolute paths and
 *	joins, splits and normalises them itself, keeping the URI whole.
 *	Paths are URIs as vokil::file takes them: a name's reserved
 *	characters %-escaped, a password allowed and never shown.
 *
 *	Tcl asks each registered filesystem whether a path it has not seen
 *	yet is its own; ours refuses any text whose first byte is not a
 *	letter before looking further, so a local path costs one compare;
 *	Tcl also reads the volume list for every path whose type it finds,
 *	so each thread keeps its list until the schemes change, and hands
 *	it out with one compare of the change count.
 *	The registration and the schemes are process-wide, behind one
 *	mutex.
 */

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "tclfs.h"
#include "pathtext.h"

#include "errnos.h"
#include "location.h"
#include "posixops.h"
#include "transfer.h"
#include "vokilguards.h"

namespace {

extern const Tcl_Filesystem vokilFilesystem;

std::mutex schemesMutex;
std::vector<std::string> schemes;	/* sorted, lower case */
bool registered = false;
/* Counts the changes of schemes, for the volume lists of the threads. */
std::atomic<unsigned long> schemesEpoch{1};

/*
 * A thread's list of the volumes ("sftp://" ...), made again only when
 * the schemes changed: Tcl asks for it whenever it finds a path's type,
 * local paths included. A Tcl value belongs to one thread, so each has
 * its own; epoch 0 is never the schemes' count, so a list not made yet
 * (or dropped) is always made.
 */
struct VolumeList {
    Tcl_Obj *list;
    unsigned long epoch;
};
thread_local VolumeList volumes = {nullptr, 0};

void
dropVolumes(
    ClientData clientData)
{
    VolumeList *v = static_cast<VolumeList *>(clientData);
    if (v->list != nullptr) {
	Tcl_DecrRefCount(v->list);
	v->list = nullptr;
    }
    v->epoch = 0;
}

bool
asciiLetter(
    char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

/* Length of the scheme before "://" at the start of text; 0 for none. */
std::size_t
uriSchemeLength(
    const char *text)
{
    const char *p = text;
    if (!asciiLetter(*p)) {
	return 0;
    }
    while (asciiLetter(*p) || (*p >= '0' && *p <= '9') || *p == '+'
	    || *p == '-' || *p == '.') {
	p++;
    }
    if (p[0] != ':' || p[1] != '/' || p[2] != '/') {
	return 0;
    }
    return static_cast<std::size_t>(p - text);
}

/* ASCII letters in lower case, as schemes are compared. */
std::string
lowered(
    std::string text)
{
    for (char &ch : text) {
	if (ch >= 'A' && ch <= 'Z') {
	    ch = static_cast<char>(ch - 'A' + 'a');
	}
    }
    return text;
}

/* The path text that the layer takes: Tcl's normalised form, as bytes. */
std::string
pathText(
    Tcl_Obj *pathPtr)
{
    Tcl_Obj *normalized = Tcl_FSGetNormalizedPath(nullptr, pathPtr);
    return vokilvfs::textToName(normalized != nullptr ? normalized : pathPtr);
}

/* The location of a path of ours. */
giolayer::Location
locationOf(
    Tcl_Obj *pathPtr)
{
    return giolayer::Location::fromText(pathText(pathPtr));
}

/* Sets errno for a failure; always -1. */
int
failed(
    const giolayer::Status &status)
{
    Tcl_SetErrno(giolayer::errnoOf(status.result()));
    return -1;
}

/*
 * The procedures of the filesystem, as Tcl_FSRegister(3) describes them.
 * The path operations answer 0 or TCL_OK, or -1 with errno set, from
 * which Tcl words its messages.
 */

/*
 * Whether text begins with a claimed scheme and "://"; apart, so that
 * the test of the first byte before it needs no frame.
 */
__attribute__((noinline)) bool
claimedUri(
    const char *text)
{
    std::size_t n = uriSchemeLength(text);
    if (n == 0) {
	return false;
    }
    std::string scheme = lowered(std::string(text, n));
    std::lock_guard<std::mutex> lock(schemesMutex);
    return std::binary_search(schemes.begin(), schemes.end(), scheme);
}

/*
 * A claimed URI is ours. Tcl asks about every new local path as well,
 * which the first byte turns away ("/", "~", "."), with no call made.
 */
int
pathInFilesystem(
    Tcl_Obj *pathPtr,
    ClientData *)
{
    const char *text = pathPtr->bytes != nullptr ? pathPtr->bytes
	    : Tcl_GetString(pathPtr);
    return asciiLetter(text[0]) && claimedUri(text) ? TCL_OK : -1;
}

Tcl_Obj *
filesystemPathType(
    Tcl_Obj *pathPtr)
{
    const char *text = Tcl_GetString(pathPtr);
    std::size_t n = uriSchemeLength(text);
    return n != 0 ? Tcl_NewStringObj(lowered(std::string(text, n)).c_str(),
	    -1) : nullptr;
}

Tcl_Obj *
filesystemSeparator(
    Tcl_Obj *)
{
    return Tcl_NewStringObj("/", 1);
}

/*
 * Whether the text is a volume alone ("sftp://"): the directory above
 * every host, which Tcl looks at when it walks a path from its top (file
 * mkdir does).
 */
bool
isVolume(
    const std::string &text)
{
    std::size_t n = uriSchemeLength(text.c_str());
    return n != 0 && text.size() == n + 3;
}

int
statWith(
    Tcl_Obj *pathPtr,
    Tcl_StatBuf *buf,
    bool followLinks)
{
    std::string text = pathText(pathPtr);
    giolayer::Expected<giolayer::PosixStat> st = giolayer::PosixStat();
    if (isVolume(text)) {
	st->mode = S_IFDIR | 0555;
    } else {
	st = giolayer::statOf(giolayer::Location::fromText(text),
		followLinks);
    }
    if (!st) {
	return failed(st.status());
    }
    std::memset(buf, 0, sizeof(*buf));
    buf->st_mode = st->mode;
    buf->st_size = static_cast<off_t>(st->size);
    buf->st_atime = static_cast<time_t>(st->atime);
    buf->st_mtime = static_cast<time_t>(st->mtime);
    buf->st_ctime = static_cast<time_t>(st->ctime);
    buf->st_uid = st->uid;
    buf->st_gid = st->gid;
    buf->st_nlink = st->nlink;
    buf->st_ino = st->ino;
    buf->st_dev = st->dev;
    buf->st_blksize = st->blksize;
    buf->st_blocks = static_cast<blkcnt_t>(st->blocks);
    return 0;
}

int
statProc(
    Tcl_Obj *pathPtr,
    Tcl_StatBuf *buf)
{
    return statWith(pathPtr, buf, true);
}

int
lstatProc(
    Tcl_Obj *pathPtr,
    Tcl_StatBuf *buf)
{
    return statWith(pathPtr, buf, false);
}

int
accessProc(
    Tcl_Obj *pathPtr,
    int mode)
{
    std::string text = pathText(pathPtr);
    if (isVolume(text)) {
	return (mode & W_OK) ? (Tcl_SetErrno(EACCES), -1) : 0;
    }
    giolayer::Status status = giolayer::accessOf(
	    giolayer::Location::fromText(text), mode);
    return status ? 0 : failed(status);
}

Tcl_Channel
openFileChannel(
    Tcl_Interp *interp,
    Tcl_Obj *pathPtr,
    int mode,
    int permissions)
{
    return vokilvfs::openChannel(interp, pathText(pathPtr), mode,
	    permissions);
}

/* Whether a described entry is of a type (and permission) glob asks for. */
bool
typeMatches(
    const giolayer::Info &info,
    Tcl_GlobTypeData *types,
    const std::string &text)
{
    if (types == nullptr) {
	return true;
    }
    if (types->type != 0) {
	int have = 0;
	switch (info.type.value_or(giolayer::FileType::Unknown)) {
	case giolayer::FileType::Directory:	have = TCL_GLOB_TYPE_DIR; break;
	case giolayer::FileType::SymbolicLink:	have = TCL_GLOB_TYPE_LINK; break;
	case giolayer::FileType::Fifo:		have = TCL_GLOB_TYPE_PIPE; break;
	case giolayer::FileType::Socket:	have = TCL_GLOB_TYPE_SOCK; break;
	case giolayer::FileType::CharDevice:	have = TCL_GLOB_TYPE_CHAR; break;
	case giolayer::FileType::BlockDevice:	have = TCL_GLOB_TYPE_BLOCK; break;
	default:				have = TCL_GLOB_TYPE_FILE; break;
	}
	if (have == TCL_GLOB_TYPE_LINK && (types->type & ~TCL_GLOB_TYPE_LINK)
		&& !(types->type & TCL_GLOB_TYPE_LINK)) {
	    /* -types d (say) takes a link for what it leads to. */
	    giolayer::DescribeOptions follow;
	    follow.followLinks = true;
	    giolayer::Expected<giolayer::Info> target =
		    giolayer::Location::fromText(text).describe(follow);
	    if (target && target->type == giolayer::FileType::Directory) {
		have = TCL_GLOB_TYPE_DIR;
	    } else if (target) {
		have = TCL_GLOB_TYPE_FILE;
	    }
	}
	if (!(types->type & have)) {
	    return false;
	}
    }
    int perm = types->perm & (TCL_GLOB_PERM_R | TCL_GLOB_PERM_W
	    | TCL_GLOB_PERM_X);
    if (perm != 0) {
	int mode = ((perm & TCL_GLOB_PERM_R) ? R_OK : 0)
		| ((perm & TCL_GLOB_PERM_W) ? W_OK : 0)
		| ((perm & TCL_GLOB_PERM_X) ? X_OK : 0);
	if (!giolayer::accessOf(giolayer::Location::fromText(text), mode)) {
	    return false;
	}
    }
    return true;
}

int
matchInDirectory(
    Tcl_Interp *interp,
    Tcl_Obj *resultPtr,
    Tcl_Obj *pathPtr,
    const char *pattern,
    Tcl_GlobTypeData *types)
{
    if (types != nullptr && (types->type & TCL_GLOB_TYPE_MOUNT)) {
	/* No mount points of ours lie within any path. */
	return TCL_OK;
    }
    std::string dir = pathText(pathPtr);
    giolayer::Location where = giolayer::Location::fromText(dir);
    if (pattern == nullptr) {
	/* The path itself, if it is there and of the type asked for. */
	giolayer::Expected<giolayer::Info> info =
		where.describe(giolayer::DescribeOptions());
	if (info && typeMatches(info.value(), types, dir)) {
	    Tcl_ListObjAppendElement(interp, resultPtr, pathPtr);
	}
	return TCL_OK;
    }

    giolayer::DescribeOptions options;
    options.nameOnly = types == nullptr;
    giolayer::Expected<std::unique_ptr<giolayer::DirReader>> entries =
	    where.list(options);
    if (!entries) {
	/* Nothing to list matches nothing, as in a local directory. */
	if (entries.result() == giolayer::Result::NotFound
		|| entries.result() == giolayer::Result::NotADirectory) {
	    return TCL_OK;
	}
	if (interp != nullptr) {
	    Tcl_SetErrno(giolayer::errnoOf(entries.result()));
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "couldn't read directory \"%s\": %s",
		    vokilvfs::nameToText(giolayer::shownText(dir)).c_str(),
		    Tcl_PosixError(interp)));
	}
	return TCL_ERROR;
    }
    /*
     * Hidden names (a leading ".") only for a pattern that starts so,
     * and only they for -types hidden, as in a local directory.
     */
    bool onlyHidden = types != nullptr
	    && (types->perm & TCL_GLOB_PERM_HIDDEN);
    for (;;) {
	giolayer::Expected<giolayer::Info> entry = entries.value()->next();
	if (!entry) {
	    break;
	}
	const std::string &name = entry->name;
	bool isHidden = !name.empty() && name[0] == '.';
	if (name.empty() || (onlyHidden && !isHidden)
		|| (!onlyHidden && isHidden && pattern[0] != '.')) {
	    continue;
	}
	if (!Tcl_StringCaseMatch(vokilvfs::nameToText(name).c_str(), pattern,
		0)) {
	    continue;
	}
	std::string text = giolayer::childText(dir, name);
	if (!typeMatches(entry.value(), types, text)) {
	    continue;
	}
	/* The name as its URI has it, %-escaped. */
	vokil::ObjRef segment(vokilvfs::newNameObj(
		text.substr(text.rfind('/') + 1)));
	Tcl_Obj *child = segment.get();
	Tcl_ListObjAppendElement(interp, resultPtr,
		Tcl_FSJoinToPath(pathPtr, 1, &child));
    }
    return TCL_OK;
}

int
utimeProc(
    Tcl_Obj *pathPtr,
    struct utimbuf *tval)
{
    giolayer::Status status = giolayer::setTimes(locationOf(pathPtr),
	    tval->actime, tval->modtime);
    return status ? 0 : failed(status);
}

/*
 * Makes the thread's volume list again, from the schemes, and answers
 * it; apart, as above.
 */
__attribute__((noinline)) Tcl_Obj *
makeVolumes(
    VolumeList &v)
{
    if (v.list == nullptr) {
	Tcl_CreateThreadExitHandler(dropVolumes, &v);
    } else {
	Tcl_DecrRefCount(v.list);
    }
    v.list = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(v.list);
    std::lock_guard<std::mutex> lock(schemesMutex);
    for (const std::string &scheme : schemes) {
	Tcl_ListObjAppendElement(nullptr, v.list,
		Tcl_NewStringObj((scheme + "://").c_str(), -1));
    }
    v.epoch = schemesEpoch.load();
    return v.list;
}

Tcl_Obj *
listVolumes()
{
    VolumeList &v = volumes;
    Tcl_Obj *list = v.epoch == schemesEpoch.load() ? v.list
	    : makeVolumes(v);
    /* Tcl gives the reference back when it has read the list. */
    Tcl_IncrRefCount(list);
    return list;
}

const char *const attributeNames[] = {"-permissions", nullptr};

const char *const *
fileAttrStrings(
    Tcl_Obj *,
    Tcl_Obj **)
{
    return attributeNames;
}

int
fileAttrsGet(
    Tcl_Interp *interp,
    int,
    Tcl_Obj *pathPtr,
    Tcl_Obj **objPtrRef)
{
    giolayer::Expected<giolayer::PosixStat> st =
	    giolayer::statOf(locationOf(pathPtr), true);
    if (!st) {
	failed(st.status());
	if (interp != nullptr) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "could not read \"%s\": %s", vokilvfs::nameToText(
		    giolayer::shownText(pathText(pathPtr))).c_str(),
		    Tcl_PosixError(interp)));
	}
	return TCL_ERROR;
    }
    *objPtrRef = Tcl_ObjPrintf("%0#5o", st->mode & 07777);
    return TCL_OK;
}

/*
 * A permission value: an integer (a leading 0 or 0o is octal, under
 * either Tcl) or nine letters "rwxr-xr-x".
 */
bool
permissionValue(
    Tcl_Obj *objPtr,
    unsigned *modePtr)
{
    const char *text = Tcl_GetString(objPtr);
    if (std::strlen(text) == 9 && std::strspn(text, "rwxsStT-") == 9) {
	static const char letters[] = "rwxrwxrwx";
	unsigned mode = 0;
	for (int i = 0; i < 9; i++) {
	    if (text[i] == letters[i]) {
		mode |= 0400u >> i;
	    } else if (text[i] != '-') {
		return false;
	    }
	}
	*modePtr = mode;
	return true;
    }
    if (text[0] == '0' && text[1] != '\0'
	    && std::strspn(text + (text[1] == 'o' ? 2 : 1), "01234567")
		    == std::strlen(text + (text[1] == 'o' ? 2 : 1))) {
	*modePtr = static_cast<unsigned>(std::strtoul(
		text + (text[1] == 'o' ? 2 : 1), nullptr, 8));
	return true;
    }
    Tcl_WideInt wide;
    if (Tcl_GetWideIntFromObj(nullptr, objPtr, &wide) != TCL_OK
	    || wide < 0 || wide > 07777) {
	return false;
    }
    *modePtr = static_cast<unsigned>(wide);
    return true;
}

int
fileAttrsSet(
    Tcl_Interp *interp,
    int,
    Tcl_Obj *pathPtr,
    Tcl_Obj *objPtr)
{
    unsigned mode;
    if (!permissionValue(objPtr, &mode)) {
	if (interp != nullptr) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "unknown permission string format \"%s\"",
		    Tcl_GetString(objPtr)));
	}
	return TCL_ERROR;
    }
    giolayer::Status status = giolayer::setMode(locationOf(pathPtr), mode);
    if (!status) {
	failed(status);
	if (interp != nullptr) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		    "could not set permissions for file \"%s\": %s",
		    vokilvfs::nameToText(giolayer::shownText(
		    pathText(pathPtr))).c_str(), Tcl_PosixError(interp)));
	}
	return TCL_ERROR;
    }
    return TCL_OK;
}

int
createDirectory(
    Tcl_Obj *pathPtr)
{
    giolayer::Status status = locationOf(pathPtr).makeDirectory(0777);
    return status ? TCL_OK : failed(status);
}

int
removeDirectory(
    Tcl_Obj *pathPtr,
    int recursive,
    Tcl_Obj **errorPtr)
{
    std::string text = pathText(pathPtr);
    giolayer::Status status = recursive ? giolayer::removeTree(text)
	    : giolayer::Location::fromText(text).removeDirectory();
    if (status) {
	return TCL_OK;
    }
    failed(status);
    if (status.result() == giolayer::Result::DirectoryNotEmpty) {
	/* Tcl's word for it: "directory not empty". */
	Tcl_SetErrno(EEXIST);
    }
    if (errorPtr != nullptr) {
	*errorPtr = pathPtr;
	Tcl_IncrRefCount(*errorPtr);
    }
    return TCL_ERROR;
}

int
deleteFile(
    Tcl_Obj *pathPtr)
{
    giolayer::Status status = locationOf(pathPtr).remove();
    return status ? TCL_OK : failed(status);
}

/*
 * A copy or move of one file onto another (Tcl has made sure that the
 * target may be replaced).
 */
int
transferFile(
    giolayer::TransferOutcome (*transfer)(const char *, const char *,
	    const giolayer::TransferOptions &, const giolayer::ProgressSink &),
    Tcl_Obj *srcPathPtr,
    Tcl_Obj *destPathPtr)
{
    giolayer::TransferOptions options;
    options.overwrite = true;
    giolayer::TransferOutcome outcome = transfer(pathText(srcPathPtr).c_str(),
	    pathText(destPathPtr).c_str(), options, giolayer::ProgressSink());
    return outcome.status ? TCL_OK : failed(outcome.status);
}

int
copyFile(
    Tcl_Obj *srcPathPtr,
    Tcl_Obj *destPathPtr)
{
    return transferFile(giolayer::copy, srcPathPtr, destPathPtr);
}

/* A rename on the server where the backend can, else a copy and removal. */
int
renameFile(
    Tcl_Obj *srcPathPtr,
    Tcl_Obj *destPathPtr)
{
    return transferFile(giolayer::move, srcPathPtr, destPathPtr);
}

const Tcl_Filesystem vokilFilesystem = {
    "vokil",
    sizeof(Tcl_Filesystem),
    TCL_FILESYSTEM_VERSION_1,
    pathInFilesystem,
    nullptr,			/* dupInternalRepProc */
    nullptr,			/* freeInternalRepProc */
    nullptr,			/* internalToNormalizedProc */
    nullptr,			/* createInternalRepProc */
    nullptr,			/* normalizePathProc */
    filesystemPathType,
    filesystemSeparator,
    statProc,
    accessProc,
    openFileChannel,
    matchInDirectory,
    utimeProc,
    nullptr,			/* linkProc */
    listVolumes,
    fileAttrStrings,
    fileAttrsGet,
    fileAttrsSet,
    createDirectory,
    removeDirectory,
    deleteFile,
    copyFile,
    renameFile,
    nullptr,			/* copyDirectoryProc: Tcl copies a tree */
    lstatProc,
    nullptr,			/* loadFileProc: Tcl copies the library */
    nullptr,			/* getCwdProc */
    nullptr			/* chdirProc */
};

/* With schemesMutex held: registers or unregisters as the schemes say. */
void
settle()
{
    schemesEpoch++;
    if (!schemes.empty() && !registered) {
	registered = Tcl_FSRegister(nullptr, &vokilFilesystem) == TCL_OK;
    } else if (schemes.empty() && registered) {
	registered = Tcl_FSUnregister(&vokilFilesystem) != TCL_OK;
    } else if (registered) {
	Tcl_FSMountsChanged(&vokilFilesystem);
    }
}

} // namespace

namespace vokilvfs {

std::vector<std::string>
claimSchemes(const std::vector<std::string> &added)
{
    std::lock_guard<std::mutex> lock(schemesMutex);
    for (const std::string &scheme : added) {
	std::string word = lowered(scheme);
	auto at = std::lower_bound(schemes.begin(), schemes.end(), word);
	if (at == schemes.end() || *at != word) {
	    schemes.insert(at, word);
	}
    }
    settle();
    return schemes;
}

std::vector<std::string>
releaseSchemes(const std::vector<std::string> &removed)
{
    std::lock_guard<std::mutex> lock(schemesMutex);
    for (const std::string &scheme : removed) {
	std::string word = lowered(scheme);
	schemes.erase(std::remove(schemes.begin(), schemes.end(), word),
		schemes.end());
    }
    settle();
    return schemes;
}

std::vector<std::string>
claimedSchemes()
{
    std::lock_guard<std::mutex> lock(schemesMutex);
    return schemes;
}

} // namespace vokilvfs
