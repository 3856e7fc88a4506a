/*
 * options.cpp --
 *
 *	libFuzzer target of vokilParseOptions: random word vectors against
 *	every option template of the extensions. The templates live in
 *	anonymous namespaces of their sources, so the same rows are copied
 *	here; check them against the sources when an option changes.
 *
 *	Input: the first byte picks the template, the rest is cut at each
 *	newline into the words (the first of them is the unparsed word
 *	before the options). A word of two bytes, 0x01 and k, stands for the
 *	template's k-th option name, so that names are easy to reach.
 *
 *	An independent reading of the words decides what the parser must
 *	do: succeed with each option's last value, or fail with the message
 *	for the first bad pair; the parser's answer must match it. The
 *	first words are also looked up alone with vokilGetIndexFromObjStruct,
 *	whole and by prefix.
 */

#include <cstring>

#include "fuzzsupport.h"
#include "vokil.h"

namespace {

#define ROW(name, type) {name, type, nullptr, nullptr, 0, {nullptr}}
#define END {nullptr, 0, nullptr, nullptr, 0, {nullptr}}

/* vfs/filecmd.cpp: makeDir */
const VokilOptionEntry makeDirOpts[] = {
    ROW("-permission", VOKIL_OBJECT), END
};
/* vfs/listdir.cpp: listDir */
const VokilOptionEntry listDirOpts[] = {
    ROW("-matchName", VOKIL_OBJECT), ROW("-onMatch", VOKIL_STRING), END
};
/* vfs/mimecmd.cpp: getApplicationList, getMimeInfo, getApplicationInfo */
const VokilOptionEntry appListOpts[] = {
    ROW("-all", VOKIL_BOOLEAN), END
};
const VokilOptionEntry mimeInfoOpts[] = {
    ROW("-canBeExecutable", VOKIL_STRING), ROW("-defaultAction", VOKIL_STRING),
    ROW("-defaultApplication", VOKIL_STRING),
    ROW("-description", VOKIL_STRING), ROW("-icon", VOKIL_STRING), END
};
const VokilOptionEntry appInfoOpts[] = {
    ROW("-canOpenMultipleFiles", VOKIL_STRING), ROW("-command", VOKIL_STRING),
    ROW("-expectURIs", VOKIL_STRING), ROW("-name", VOKIL_STRING),
    ROW("-requiresTerminal", VOKIL_STRING), ROW("-URISchemes", VOKIL_STRING),
    END
};
/* vfs/handle.cpp: open, create, a handle's seek */
const VokilOptionEntry openOpts[] = {
    ROW("-random", VOKIL_BOOLEAN), ROW("-mode", VOKIL_OBJECT), END
};
const VokilOptionEntry createOpts[] = {
    ROW("-random", VOKIL_BOOLEAN), ROW("-permission", VOKIL_OBJECT),
    ROW("-force", VOKIL_BOOLEAN), END
};
const VokilOptionEntry seekOpts[] = {
    ROW("-origin", VOKIL_OBJECT), END
};
/* vfs/fileinfo.cpp: info */
const VokilOptionEntry infoOpts[] = {
    ROW("-fileType", VOKIL_STRING), ROW("-isLocal", VOKIL_STRING),
    ROW("-isSymlink", VOKIL_STRING), ROW("-mimeType", VOKIL_STRING),
    ROW("-name", VOKIL_STRING), ROW("-size", VOKIL_STRING),
    ROW("-symlinkName", VOKIL_STRING), END
};
/* gconf/read.cpp: get; gconf/write.cpp: set, unset */
const VokilOptionEntry getOpts[] = {
    ROW("-mode", VOKIL_OBJECT), END
};
const VokilOptionEntry setOpts[] = {
    ROW("-type", VOKIL_OBJECT), END
};
const VokilOptionEntry unsetOpts[] = {
    ROW("-recursive", VOKIL_OBJECT), END
};

struct Template {
    const VokilOptionEntry *rows;
    std::size_t size;		/* rows, the end row included */
};
#define TEMPLATE(t) {t, sizeof(t) / sizeof(t[0])}
const Template templates[] = {
    TEMPLATE(makeDirOpts), TEMPLATE(listDirOpts), TEMPLATE(appListOpts),
    TEMPLATE(mimeInfoOpts), TEMPLATE(appInfoOpts), TEMPLATE(openOpts),
    TEMPLATE(createOpts), TEMPLATE(seekOpts), TEMPLATE(infoOpts),
    TEMPLATE(getOpts), TEMPLATE(setOpts), TEMPLATE(unsetOpts)
};
constexpr std::size_t templateCount = sizeof(templates) / sizeof(templates[0]);

Tcl_Interp *interp;

/* The row whose name is exactly the word, or -1. */
int
rowOf(
    const VokilOptionEntry *rows,
    const char *word)
{
    for (int i = 0; rows[i].name != nullptr; i++) {
	if (std::strcmp(rows[i].name, word) == 0) {
	    return i;
	}
    }
    return -1;
}

} // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***argv)
{
    interp = vokilfuzz::baseInterp((*argv)[0]);
    return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size == 0) {
	return 0;
    }
    const Template &t = templates[data[0] % templateCount];
    std::vector<std::string> words = vokilfuzz::split(data + 1, size - 1, '\n');
    int nameCount = static_cast<int>(t.size) - 1;

    std::vector<Tcl_Obj *> objv;
    for (const std::string &w : words) {
	std::string text = w.size() == 2 && w[0] == '\x01'
		? t.rows[static_cast<unsigned char>(w[1]) % nameCount].name
		: vokilfuzz::tclText(w);
	Tcl_Obj *objPtr = vokilfuzz::newObj(text);
	Tcl_IncrRefCount(objPtr);
	objv.push_back(objPtr);
    }
    int objc = static_cast<int>(objv.size());

    /* What the parser must do, worked out on the words alone. */
    std::vector<int> last(nameCount, -1);	/* value word of each row */
    std::string expectError;			/* empty: must succeed */
    for (int i = 1; i < objc && expectError.empty(); i += 2) {
	const char *word = Tcl_GetString(objv[i]);
	int row = rowOf(t.rows, word);
	if (row < 0) {
	    expectError = std::string("bad option \"") + word + "\": must be ";
	} else if (i + 1 >= objc) {
	    expectError = std::string("value for \"") + word + "\" missing";
	} else if (int b; t.rows[row].type == VOKIL_BOOLEAN
		&& Tcl_GetBooleanFromObj(nullptr, objv[i + 1], &b) != TCL_OK) {
	    expectError = "expected boolean value but got ";
	} else {
	    last[row] = i + 1;
	}
    }

    std::vector<VokilOptionEntry> table(t.rows, t.rows + t.size);
    Tcl_ResetResult(interp);
    int code = vokilParseOptions(interp, objc, objv.data(), table.data());
    std::string result = Tcl_GetStringResult(interp);

    if (!expectError.empty()) {
	FUZZ_CHECK(code != 0, "parser accepted what must fail: %s",
		expectError.c_str());
	FUZZ_CHECK(result.compare(0, expectError.size(), expectError) == 0,
		"message \"%s\", expected \"%s...\"", result.c_str(),
		expectError.c_str());
    } else {
	FUZZ_CHECK(code == 0, "parser refused good words: %s", result.c_str());
	for (int r = 0; r < nameCount; r++) {
	    const VokilOptionEntry &row = table[r];
	    if (last[r] < 0) {
		FUZZ_CHECK(row.status == 0 && row.val.pad == 0,
			"row %s set though not given", row.name);
		continue;
	    }
	    FUZZ_CHECK(row.status == VOKIL_OPTION_GIVEN, "row %s not marked",
		    row.name);
	    Tcl_Obj *valuePtr = objv[last[r]];
	    switch (row.type) {
	    case VOKIL_STRING:
		FUZZ_CHECK(row.val.strPtr != nullptr && std::strcmp(
			row.val.strPtr, Tcl_GetString(valuePtr)) == 0,
			"row %s holds the wrong text", row.name);
		break;
	    case VOKIL_BOOLEAN: {
		int b = -1;
		Tcl_GetBooleanFromObj(nullptr, valuePtr, &b);
		FUZZ_CHECK(row.val.intValue == b, "row %s holds %d, not %d",
			row.name, row.val.intValue, b);
		break;
	    }
	    case VOKIL_OBJECT:
		FUZZ_CHECK(row.val.objPtr == valuePtr,
			"row %s holds the wrong object", row.name);
		break;
	    }
	}
    }

    /*
     * The lookup of one word, whole or (flags 0) by a unique prefix: an
     * exact name wins, a prefix of one name finds it, anything else is
     * refused as bad, or as ambiguous when it abbreviates several.
     */
    for (std::size_t w = 0; w < objv.size() && w < 16; w++) {
	Tcl_Obj *objPtr = objv[w];
	const char *word = Tcl_GetString(objPtr);
	int exact = rowOf(t.rows, word), prefixOf = -1, prefixes = 0;
	for (int r = 0; r < nameCount; r++) {
	    if (std::strncmp(t.rows[r].name, word, std::strlen(word)) == 0) {
		prefixOf = r;
		prefixes++;
	    }
	}
	for (int flags = 0; flags < 2; flags++) {
	    int index = -1;
	    Tcl_ResetResult(interp);
	    int found = vokilGetIndexFromObjStruct(interp, objPtr, t.rows,
		    sizeof(VokilOptionEntry), "option", flags, &index);
	    int want = exact >= 0 ? exact
		    : (flags == 0 && prefixes == 1 ? prefixOf : -1);
	    if (want >= 0) {
		FUZZ_CHECK(found == 0 && index == want,
			"\"%s\" found row %d, not %d", word, index, want);
	    } else {
		std::string message = Tcl_GetStringResult(interp);
		std::string start = flags == 0 && prefixes > 1
			? "ambiguous option \"" : "bad option \"";
		FUZZ_CHECK(found != 0 && message.compare(0, start.size(),
			start) == 0, "\"%s\" gave \"%s\"", word,
			message.c_str());
	    }
	}
    }

    vokilClearOptions(table.data());
    for (std::size_t r = 0; r < t.size; r++) {
	FUZZ_CHECK(table[r].status == 0 && table[r].val.pad == 0
		&& table[r].owned == nullptr,
		"row %zu not reset by vokilClearOptions", r);
    }
    vokilClearOptions(table.data());
    for (Tcl_Obj *objPtr : objv) {
	Tcl_DecrRefCount(objPtr);
    }
    return 0;
}
