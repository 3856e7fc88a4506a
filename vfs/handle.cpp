/*
 * handle.cpp --
 *
 *	vokil::file open and create, and the handle commands (file1, file2
 *	...) that stand for the open files: read, write, seek, tell, close.
 *
 *	Each handle command owns an OpenFile record, made with new when the
 *	file has opened and freed only by the command's delete procedure.
 *	Three paths reach it: close, deleting the command from the script
 *	(rename file1 {}) and deleting the interpreter. close deletes the
 *	command through its token, so a renamed handle goes as well.
 */

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "vokilvfs.h"

#include "vokilcommand.h"
#include "vokilinteger.h"

namespace {

/* An open file of the layer; dropping it closes the file silently. */
using FileHandle = std::unique_ptr<giolayer::File>;

/* A value a read filled, kept for the reads after it (see takeKept). */
struct KeptValue {
    vokil::ObjRef value;	/* null when none is kept */
    int room = 0;		/* the bytes its storage holds */
};

/* The client data of a handle command. */
struct OpenFile {
    FileHandle handle;		/* the open file; null once closed */
    std::string cmdName;	/* the name the command was created under */
    Tcl_Interp *interp;		/* the interpreter holding the command */
    Tcl_Command token;		/* the command, whatever its name now */
    vokil::ObjRef lastCount;	/* the last count read, see countResult */
};

/*
 * Handle names: "file" and a number that only grows, shared by open and
 * create and by every interpreter and thread of the process, so no name
 * is ever produced twice while the library is loaded.
 */
std::atomic<unsigned long> n{0};

/* Options of open. */
const VokilOptionEntry openOpts[] = {
    {"-random", VOKIL_BOOLEAN, nullptr, nullptr, 0, {nullptr}},
    {"-mode", VOKIL_OBJECT, nullptr, nullptr, 0, {nullptr}},
    {nullptr, 0, nullptr, nullptr, 0, {nullptr}}
};
enum { OPEN_RANDOM, OPEN_MODE };

/* Options of create. */
const VokilOptionEntry createOpts[] = {
    {"-random", VOKIL_BOOLEAN, nullptr, nullptr, 0, {nullptr}},
    {"-permission", VOKIL_OBJECT, nullptr, nullptr, 0, {nullptr}},
    {"-force", VOKIL_BOOLEAN, nullptr, nullptr, 0, {nullptr}},
    {nullptr, 0, nullptr, nullptr, 0, {nullptr}}
};
enum { CREATE_RANDOM, CREATE_PERMISSION, CREATE_FORCE };

/* Options of a handle's seek. */
const VokilOptionEntry seekOpts[] = {
    {"-origin", VOKIL_OBJECT, nullptr, nullptr, 0, {nullptr}},
    {nullptr, 0, nullptr, nullptr, 0, {nullptr}}
};
enum { SEEK_ORIGIN };

/*
 * Access-mode words and the access they give. The tables are static:
 * Tcl_GetIndexFromObj keeps their address in the word object.
 */
const char *const modeWords[] = {
    "read", "r", "write", "w", "readWrite", "rw", nullptr
};
const struct {
    bool read;
    bool write;
} modeAccess[] = {
    {true, false}, {true, false},
    {false, true}, {false, true},
    {true, true}, {true, true}
};
static_assert(sizeof(modeWords) / sizeof(modeWords[0])
	== sizeof(modeAccess) / sizeof(modeAccess[0]) + 1, "modeWords");

/* Seek origins. */
const char *const originWords[] = {"start", "current", "end", nullptr};
const giolayer::SeekOrigin originCodes[] = {
    giolayer::SeekOrigin::Start, giolayer::SeekOrigin::Current,
    giolayer::SeekOrigin::End
};
static_assert(sizeof(originWords) / sizeof(originWords[0])
	== sizeof(originCodes) / sizeof(originCodes[0]) + 1, "originWords");

/*
 *----------------------------------------------------------------------
 *
 * getOpenMode --
 *
 *	Reads an access-mode word (whole words only).
 *
 * Results:
 *	TCL_OK with the access of *modePtr set, or TCL_ERROR with Tcl's
 *	refusal naming "mode" and *modePtr untouched.
 *
 *----------------------------------------------------------------------
 */

int
getOpenMode(
    Tcl_Interp *interp,		/* receives the refusal */
    Tcl_Obj *objPtr,		/* the mode word */
    giolayer::OpenMode *modePtr)	/* receives read and write */
{
    int index;

    if (Tcl_GetIndexFromObj(interp, objPtr, modeWords, "mode", TCL_EXACT,
	    &index) != TCL_OK) {
	return TCL_ERROR;
    }
    modePtr->read = modeAccess[index].read;
    modePtr->write = modeAccess[index].write;
    return TCL_OK;
}

/*
 * The next handle name: file1, file2 ... A number whose name is already
 * a command of the interpreter (a proc of the script's, say) is passed
 * over, so that no command is ever replaced.
 */
std::string
getFileCmdName(
    Tcl_Interp *interp)		/* the interpreter the handle goes into */
{
    char name[32];
    Tcl_CmdInfo info;

    do {
	std::snprintf(name, sizeof(name), "file%lu", ++n);
    } while (Tcl_GetCommandInfo(interp, name, &info));
    return name;
}

/*
 * A handle that is no longer open answers with the file layer's text for
 * that case rather than reach the layer with no handle.
 */
int
notOpen(
    Tcl_Interp *interp)		/* receives the message */
{
    return vokilvfs::fail(interp, giolayer::Result::NotOpen);
}

/*
 * The count a read returns, as a value. A file read in pieces of one size
 * gives the same count again and again, so the value of the last count is
 * kept and shared rather than made anew for every read.
 */
Tcl_Obj *
countResult(
    OpenFile *filePtr,		/* the handle's record */
    int count)			/* the count to return */
{
    int last;

    if (!filePtr->lastCount || Tcl_GetIntFromObj(nullptr,
	    filePtr->lastCount.get(), &last) != TCL_OK || last != count) {
	filePtr->lastCount.reset(Tcl_NewIntObj(count));
    }
    return filePtr->lastCount.get();
}

/*
 * Reads of up to this many bytes go through a buffer on the stack into a
 * value of just their size; larger ones straight into the storage of the
 * value, sized for the count asked.
 */
constexpr int smallRead = 256;

/* The most a read may ask for: the largest Tcl value. */
constexpr Tcl_WideInt maxRead = INT_MAX;
static_assert(maxRead == 2147483647, "the message of readCmd names it");

/*
 * A new value of no characters whose storage holds count bytes: a pure
 * string, with no internal representation, that a read fills. Null when
 * the storage cannot be allocated.
 */
Tcl_Obj *
newSizedValue(
    int count)			/* the bytes to hold */
{
    char *bytes = static_cast<char *>(
	    Tcl_AttemptAlloc(static_cast<unsigned>(count) + 1u));
    if (bytes == nullptr) {
	return nullptr;
    }
    bytes[0] = '\0';
    /* The empty text of a new value is Tcl's shared one, never freed. */
    Tcl_Obj *objPtr = Tcl_NewObj();
    objPtr->bytes = bytes;
    objPtr->length = 0;
    return objPtr;
}

/*
 * Reads of more than smallRead bytes, up to this many, keep the values
 * they gave: the last few of the thread, since a loop's variable holds
 * the last until the next read has given it another, and a loop may read
 * two files in turn. A kept value that nobody else holds any more, sized
 * for the same count and still the pure string read gave (no use of it
 * made an internal representation, which would describe other text), is
 * read into again, so a loop of reads does not allocate and free a new
 * value's storage each time (a third of the instructions a read of 64
 * KiB costs beside the copy). Kept per thread and not per handle, so
 * that what stays allocated is bounded (keptValues of at most keptRead
 * bytes, until the thread ends) however many files are open.
 */
constexpr int keptRead = 262144;
constexpr int keptValues = 4;

struct KeptValues {
    KeptValue slot[keptValues];
    int next = 0;		/* the slot the next value given takes */
};

thread_local KeptValues *keptHere = nullptr;

void
releaseKept(
    ClientData clientData)	/* the thread's KeptValues */
{
    delete static_cast<KeptValues *>(clientData);
    keptHere = nullptr;
}

/*
 * Moves a kept value of count bytes' room that may be read into to data;
 * whether there was one.
 */
bool
takeKept(
    int count,			/* the count the read asks for */
    vokil::ObjRef &data)	/* receives the value */
{
    if (keptHere == nullptr) {
	return false;
    }
    for (KeptValue &kept : keptHere->slot) {
	Tcl_Obj *objPtr = kept.value.get();
	if (objPtr != nullptr && kept.room == count && objPtr->refCount == 1
		&& objPtr->typePtr == nullptr && objPtr->bytes != nullptr) {
	    data.reset(objPtr);
	    kept.value.reset();
	    return true;
	}
    }
    return false;
}

/* Keeps the value a read gave, in place of the oldest kept. */
void
keepValue(
    Tcl_Obj *objPtr,		/* the value given */
    int room)			/* the bytes its storage holds */
{
    if (keptHere == nullptr) {
	keptHere = new KeptValues;
	Tcl_CreateThreadExitHandler(releaseKept, keptHere);
    }
    KeptValue &kept = keptHere->slot[keptHere->next];
    kept.value.reset(objPtr);
    kept.room = room;
    keptHere->next = (keptHere->next + 1) % keptValues;
}

/*
 * Cuts a value read into to the length read, keeping its storage, unless
 * the read fell far short of the count (the end of a small file): then
 * the bytes are copied into a value of their own size instead of holding
 * all that was reserved for as long as the variable lives. Whether the
 * value and its storage are still the same.
 */
bool
fitLength(
    vokil::ObjRef &data,	/* the value read into */
    int length,			/* the bytes read */
    int reserved)		/* the bytes asked for */
{
    Tcl_Obj *objPtr = data.get();

    if (length >= reserved / 2) {
	objPtr->bytes[length] = '\0';
	objPtr->length = length;
	return true;
    }
    data.reset(Tcl_NewStringObj(objPtr->bytes, length));
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * readCmd --
 *
 *	handle read bytes varName
 *	Reads up to bytes bytes into a new string value (see smallRead),
 *	which the variable receives with exactly the bytes read as its
 *	representation.
 *
 * Results:
 *	TCL_OK with the count read, or -1 at the end of the file (the
 *	variable untouched); TCL_ERROR otherwise.
 *
 * Side effects:
 *	Sets the variable in the caller's scope; a failure to set it is not
 *	reported.
 *
 *----------------------------------------------------------------------
 */

int
readCmd(
    ClientData clientData,	/* the handle's OpenFile */
    Tcl_Interp *interp,		/* current interpreter */
    int,			/* number of words */
    Tcl_Obj *const objv[])	/* the words of the handle command */
{
    OpenFile *filePtr = static_cast<OpenFile *>(clientData);
    Tcl_WideInt wide;

    switch (vokil::readInteger(interp, objv[2], 0, maxRead, &wide)) {
    case vokil::IntegerFit::Inside:
	break;
    case vokil::IntegerFit::NotInteger:
	return TCL_ERROR;
    case vokil::IntegerFit::Below:
	return vokilvfs::fail(interp, "BYTES", "\"bytes\" must be greater zero.");
    case vokil::IntegerFit::Above:
	return vokilvfs::fail(interp, "BYTES",
		"\"bytes\" must be at most 2147483647.");
    }
    int count = static_cast<int>(wide);
    if (!filePtr->handle) {
	return notOpen(interp);
    }

    vokil::ObjRef data;
    int room = 0;
    giolayer::Expected<std::size_t> got = std::size_t(0);
    if (count <= smallRead) {
	char buffer[smallRead];

	got = filePtr->handle->read(buffer, static_cast<std::size_t>(count));
	if (got) {
	    data.reset(Tcl_NewStringObj(buffer, static_cast<int>(got.value())));
	}
    } else {
	if (count > keptRead || !takeKept(count, data)) {
	    data.reset(newSizedValue(count));
	    if (!data) {
		return vokilvfs::fail(interp, "NO_MEMORY",
			"Could not allocate enough memory.");
	    }
	}
	got = filePtr->handle->read(data.get()->bytes,
		static_cast<std::size_t>(count));
	if (got && fitLength(data, static_cast<int>(got.value()), count)) {
	    room = count;
	}
    }
    if (got.result() == giolayer::Result::Eof) {
	Tcl_SetObjResult(interp, Tcl_NewIntObj(-1));
	return TCL_OK;
    }
    if (!got) {
	return vokilvfs::fail(interp, got.status());
    }
    Tcl_SetObjResult(interp, countResult(filePtr,
	    static_cast<int>(got.value())));
    /* A value cut to a short read's size is never read into again. */
    if (room != 0 && count <= keptRead) {
	keepValue(data.get(), room);
    }

    /*
     * Last, since a trace on the variable may run a script that closes
     * the handle: nothing of the record is used after this.
     */
    Tcl_ObjSetVar2(interp, objv[3], nullptr, data.get(), 0);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * writeCmd --
 *
 *	handle write string
 *	A pure byte array (from binary format, or read from a binary
 *	channel) is written as its bytes; any other value as the bytes of
 *	its string representation, so that what read gave is written back
 *	unchanged.
 *
 * Results:
 *	TCL_OK with the count written, always the whole length: the file
 *	layer writes every byte or fails. TCL_ERROR otherwise.
 *
 *----------------------------------------------------------------------
 */

/*
 * Tcl's byte-array type, taken from a byte array: Tcl 9 registers none
 * under the name "bytearray".
 */
const Tcl_ObjType *
byteArrayType()
{
    static const Tcl_ObjType *const type = [] {
	unsigned char byte = 0;
	Tcl_Obj *objPtr = Tcl_NewByteArrayObj(&byte, 1);
	Tcl_IncrRefCount(objPtr);
	const Tcl_ObjType *typePtr = objPtr->typePtr;
	Tcl_DecrRefCount(objPtr);
	return typePtr;
    }();
    return type;
}

int
writeCmd(
    ClientData clientData,	/* the handle's OpenFile */
    Tcl_Interp *interp,		/* current interpreter */
    int,			/* number of words */
    Tcl_Obj *const objv[])	/* the words of the handle command */
{
    OpenFile *filePtr = static_cast<OpenFile *>(clientData);
    if (!filePtr->handle) {
	return notOpen(interp);
    }

    Tcl_Obj *objPtr = objv[2];
    const void *bytes;
    Tcl_Size length;
    if (objPtr->typePtr == byteArrayType() && objPtr->bytes == nullptr) {
	bytes = Tcl_GetByteArrayFromObj(objPtr, &length);
    } else {
	bytes = Tcl_GetStringFromObj(objPtr, &length);
    }
    giolayer::Status status = filePtr->handle->write(bytes,
	    static_cast<std::size_t>(length));
    if (!status) {
	return vokilvfs::fail(interp, status);
    }
    Tcl_SetObjResult(interp, Tcl_NewIntObj(length));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * seekCmd --
 *
 *	handle seek offset ?-origin start|current|end?
 *	The offset is read before the options.
 *
 * Results:
 *	TCL_OK with an empty result, or TCL_ERROR.
 *
 *----------------------------------------------------------------------
 */

int
seekCmd(
    ClientData clientData,	/* the handle's OpenFile */
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[])	/* the words of the handle command */
{
    OpenFile *filePtr = static_cast<OpenFile *>(clientData);
    vokil::OptionTable opts(seekOpts);
    giolayer::SeekOrigin origin = giolayer::SeekOrigin::Start;
    Tcl_WideInt offset;

    switch (vokil::readInteger(interp, objv[2], INT64_MIN, INT64_MAX,
	    &offset)) {
    case vokil::IntegerFit::Inside:
	break;
    case vokil::IntegerFit::NotInteger:
	return TCL_ERROR;
    default:
	/* What Tcl 9 says; Tcl 8.6 would fold the offset into 64 bits. */
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"integer value too large to represent", -1));
	Tcl_SetErrorCode(interp, "ARITH", "IOVERFLOW",
		"integer value too large to represent",
		static_cast<char *>(nullptr));
	return TCL_ERROR;
    }
    if (opts.parse(interp, objc - 2, objv + 2) != TCL_OK) {
	return TCL_ERROR;
    }
    if (opts.given(SEEK_ORIGIN)) {
	int index;

	/* The origin is looked up as an "offset", as scripts know it. */
	if (Tcl_GetIndexFromObj(interp, opts[SEEK_ORIGIN].val.objPtr,
		originWords, "offset", TCL_EXACT, &index) != TCL_OK) {
	    return TCL_ERROR;
	}
	origin = originCodes[index];
    }
    if (!filePtr->handle) {
	return notOpen(interp);
    }
    giolayer::Status status = filePtr->handle->seek(origin,
	    static_cast<std::int64_t>(offset));
    return status ? TCL_OK : vokilvfs::fail(interp, status);
}

/*
 *----------------------------------------------------------------------
 *
 * tellCmd --
 *
 *	handle tell
 *
 * Results:
 *	TCL_OK with the position as a wide integer, or TCL_ERROR.
 *
 *----------------------------------------------------------------------
 */

int
tellCmd(
    ClientData clientData,	/* the handle's OpenFile */
    Tcl_Interp *interp,		/* current interpreter */
    int,			/* number of words */
    Tcl_Obj *const[])		/* the words of the handle command */
{
    OpenFile *filePtr = static_cast<OpenFile *>(clientData);
    if (!filePtr->handle) {
	return notOpen(interp);
    }
    giolayer::Expected<std::uint64_t> position = filePtr->handle->tell();
    if (!position) {
	return vokilvfs::fail(interp, position.status());
    }
    Tcl_SetObjResult(interp,
	    Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(position.value())));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * closeCmd --
 *
 *	handle close
 *	Closes the file and deletes the command through its token, also
 *	when closing fails and also when the command has been renamed.
 *
 * Results:
 *	TCL_OK with an empty result, or TCL_ERROR with the file layer's
 *	description of the failed close.
 *
 * Side effects:
 *	The record is freed: nothing of it is used after the deletion.
 *
 *----------------------------------------------------------------------
 */

int
closeCmd(
    ClientData clientData,	/* the handle's OpenFile */
    Tcl_Interp *interp,		/* current interpreter */
    int,			/* number of words */
    Tcl_Obj *const[])		/* the words of the handle command */
{
    OpenFile *filePtr = static_cast<OpenFile *>(clientData);
    FileHandle handle = std::move(filePtr->handle);
    giolayer::Status status = handle ? handle->close()
	    : giolayer::Status(giolayer::Result::NotOpen);
    handle.reset();
    Tcl_DeleteCommandFromToken(filePtr->interp, filePtr->token);
    return status ? TCL_OK : vokilvfs::fail(interp, status);
}

/* The subcommands of a handle command and the words that may follow. */
const vokil::Subcommand handleSubcommands[] = {
    {"read", readCmd, 2, 2, "bytes variable"},
    {"write", writeCmd, 1, 1, "string"},
    {"seek", seekCmd, 1, -1, "offset"},
    {"tell", tellCmd, 0, 0, nullptr},
    {"close", closeCmd, 0, 0, nullptr},
    {nullptr, nullptr, 0, 0, nullptr}
};

/*
 *----------------------------------------------------------------------
 *
 * fileCallback --
 *
 *	handle read|write|seek|tell|close ?arg ...?
 *	The object command of a handle (whole words only):
 *
 *	read bytes varName
 *	write string
 *	seek offset ?-origin start|current|end?
 *	tell
 *	close
 *
 * Results:
 *	A standard Tcl result.
 *
 *----------------------------------------------------------------------
 */

extern "C" int
fileCallback(
    ClientData clientData,	/* the OpenFile */
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words */
    Tcl_Obj *const objv[]) noexcept	/* the words */
{
    return vokil::dispatch(clientData, interp, objc, objv,
	    handleSubcommands, "command", "command");
}

/*
 *----------------------------------------------------------------------
 *
 * cmdDelete --
 *
 *	The delete procedure of a handle command, and the only place its
 *	record is freed. A file still open (the command was deleted other
 *	than by close) is closed silently.
 *
 *----------------------------------------------------------------------
 */

extern "C" void
cmdDelete(
    ClientData clientData) noexcept	/* the OpenFile */
{
    delete static_cast<OpenFile *>(clientData);
}

/*
 * Makes the handle command of a file that has opened and returns its
 * name as the result. Whatever fails here, the file is closed again.
 */
int
makeHandle(
    Tcl_Interp *interp,		/* current interpreter */
    FileHandle handle)		/* the newly opened file */
{
    std::unique_ptr<OpenFile> filePtr(new OpenFile{std::move(handle),
	    getFileCmdName(interp), interp, nullptr, {}});

    /* An unqualified name puts the command in the global namespace. */
    filePtr->token = Tcl_CreateObjCommand(interp, filePtr->cmdName.c_str(),
	    fileCallback, filePtr.get(), cmdDelete);
    if (filePtr->token == nullptr) {
	/* Only an interpreter being deleted refuses new commands. */
	return TCL_ERROR;
    }
    OpenFile *recPtr = filePtr.release();
    Tcl_SetObjResult(interp, Tcl_NewStringObj(recPtr->cmdName.c_str(), -1));
    return TCL_OK;
}

} // anonymous namespace

namespace vokilvfs {

/*
 *----------------------------------------------------------------------
 *
 * openCmd --
 *
 *	vokil::file open URI ?-mode read|r|write|w|readWrite|rw? ?-random b?
 *	Random access is on by default for readWrite only; -random given
 *	overrides that either way.
 *
 * Results:
 *	TCL_OK with the name of the new handle command, or TCL_ERROR.
 *
 * Side effects:
 *	Opens the file and creates the handle command. A failed open uses
 *	up no handle number.
 *
 *----------------------------------------------------------------------
 */

int
openCmd(
    ClientData,			/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words: 3 or more */
    Tcl_Obj *const objv[])	/* the words of vokil::file */
{
    vokil::OptionTable opts(openOpts);
    bool random = false;
    giolayer::OpenMode mode;
    mode.read = true;

    if (opts.parse(interp, objc - 2, objv + 2) != TCL_OK) {
	return TCL_ERROR;
    }
    if (opts.given(OPEN_MODE)
	    && getOpenMode(interp, opts[OPEN_MODE].val.objPtr, &mode)
		    != TCL_OK) {
	return TCL_ERROR;
    }
    if (mode.read && mode.write) {
	random = true;
    }
    if (opts.given(OPEN_RANDOM)) {
	random = opts[OPEN_RANDOM].val.intValue != 0;
    }
    mode.random = random;

    std::optional<giolayer::Location> where = scriptLocation(interp, objv[2]);
    if (!where) {
	return TCL_ERROR;
    }
    giolayer::Expected<FileHandle> file = where->open(mode);
    if (!file) {
	return fail(interp, file.status());
    }
    return makeHandle(interp, std::move(file.value()));
}

/*
 *----------------------------------------------------------------------
 *
 * createCmd --
 *
 *	vokil::file create URI ?-random b? ?-permission bits? ?-force b?
 *	The file is open for writing only. Without -force true an existing
 *	file is refused; with it, the file is truncated.
 *
 * Results:
 *	TCL_OK with the name of the new handle command, or TCL_ERROR.
 *
 * Side effects:
 *	Creates the file and the handle command.
 *
 *----------------------------------------------------------------------
 */

int
createCmd(
    ClientData,			/* not used */
    Tcl_Interp *interp,		/* current interpreter */
    int objc,			/* number of words: 3 or more */
    Tcl_Obj *const objv[])	/* the words of vokil::file */
{
    vokil::OptionTable opts(createOpts);
    bool random = false;
    bool exclusive = true;
    int permission = defaultPermission;

    if (opts.parse(interp, objc - 2, objv + 2) != TCL_OK) {
	return TCL_ERROR;
    }
    if (opts.given(CREATE_RANDOM)) {
	random = opts[CREATE_RANDOM].val.intValue != 0;
    }
    if (opts.given(CREATE_FORCE)) {
	exclusive = opts[CREATE_FORCE].val.intValue == 0;
    }
    if (opts.given(CREATE_PERMISSION) && getPermission(interp,
	    opts[CREATE_PERMISSION].val.objPtr, &permission) != TCL_OK) {
	return TCL_ERROR;
    }

    std::optional<giolayer::Location> where = scriptLocation(interp, objv[2]);
    if (!where) {
	return TCL_ERROR;
    }
    giolayer::OpenMode mode;
    mode.write = true;
    mode.random = random;
    giolayer::Expected<FileHandle> file = where->create(mode, exclusive,
	    static_cast<unsigned>(permission));
    if (!file) {
	return fail(interp, file.status());
    }
    return makeHandle(interp, std::move(file.value()));
}

} // namespace vokilvfs
