/*
 * subst.cpp --
 *
 *	libFuzzer target of vokilPercentSubst and vokilPercentSubstAndEval:
 *	random values and random templates.
 *
 *	Input: fields cut at each NUL byte. The first field describes the
 *	template, one token per byte; the next four are the values of %a,
 *	%b, %c (texts) and %d (an object), any bytes made into Tcl strings
 *	(or, for %a after a first byte 0x01, the bytes as they are, as a
 *	file name reaches listDir's %n).
 *	Tokens: a value code as a word of its own, %% and an unknown %z as
 *	words, a literal word, a value code inside a word (only for values
 *	that the quoting keeps inside a word: not empty, no leading #), the
 *	end of a command (";" or a newline), and a value code as an element
 *	of [list ...]. Each command starts with a recording command of its
 *	own name.
 *
 *	Properties:
 *	  - the substituted script, split by Tcl as a list, gives back the
 *	    words of the template with each value in its place, unchanged;
 *	  - evaluating it in an interpreter that has no command but the
 *	    recorders runs exactly the template's commands, in order, with
 *	    exactly those words;
 *	  - the first field used as a template by itself substitutes without
 *	    a fault (it is not evaluated).
 */

#include <cstring>

#include "fuzzsupport.h"
#include "vokil.h"

namespace {

Tcl_Interp *interp;

/* The calls that the recorders saw: command name, then the words. */
std::vector<std::vector<std::string>> calls;

int
recordObjCmd(
    ClientData,
    Tcl_Interp *,
    int objc,
    Tcl_Obj *const objv[])
{
    std::vector<std::string> words;
    for (int i = 0; i < objc; i++) {
	Tcl_Size length;
	const char *text = Tcl_GetStringFromObj(objv[i], &length);
	words.emplace_back(text, length);
    }
    calls.push_back(words);
    return TCL_OK;
}

/*
 * Every command of every namespace, so that all of them can go: a value
 * that became code could then only fail. Deleted from C, since a script
 * deleting them would lose its own commands midway.
 */
const char allCommands[] =
    "apply {{} {\n"
    "    set todo [list ::]\n"
    "    set r {}\n"
    "    while {[llength $todo]} {\n"
    "        set todo [lassign $todo ns]\n"
    "        lappend r {*}[info commands ${ns}::*]\n"
    "        lappend todo {*}[namespace children $ns]\n"
    "    }\n"
    "    return $r\n"
    "}}";

/* Words as a readable line, for the report of a broken property. */
std::string
show(
    const std::vector<std::string> &words)
{
    std::string out;
    for (const std::string &w : words) {
	out += " <";
	for (unsigned char ch : w) {
	    char buf[8];
	    std::snprintf(buf, sizeof(buf), ch < 0x20 || ch > 0x7e
		    ? "\\x%02x" : "%c", ch);
	    out += buf;
	}
	out += ">";
    }
    return out;
}

const char *const recorders[] = {"r0", "r1", "r2", "r3"};

} // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***argvPtr)
{
    vokilfuzz::initTcl((*argvPtr)[0]);
    interp = Tcl_CreateInterp();
    Tcl_Size argc;
    const char **argv;
    if (Vokil_Init(interp) != TCL_OK || Tcl_Eval(interp, allCommands) != TCL_OK
	    || Tcl_SplitList(interp, Tcl_GetStringResult(interp), &argc,
		    &argv) != TCL_OK) {
	std::fprintf(stderr, "set-up: %s\n", Tcl_GetStringResult(interp));
	std::abort();
    }
    for (Tcl_Size i = 0; i < argc; i++) {
	Tcl_DeleteCommand(interp, argv[i]);
    }
    Tcl_Free(reinterpret_cast<char *>(argv));
    for (const char *name : recorders) {
	Tcl_CreateObjCommand(interp, name, recordObjCmd, nullptr, nullptr);
    }
    /* [list ...] in templates: the only command besides the recorders. */
    Tcl_CreateObjCommand(interp, "list",
	    [](ClientData, Tcl_Interp *ip, int objc, Tcl_Obj *const objv[]) {
		Tcl_SetObjResult(ip, Tcl_NewListObj(objc - 1, objv + 1));
		return TCL_OK;
	    }, nullptr, nullptr);
    return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    std::vector<std::string> fields = vokilfuzz::split(data, size, '\0');
    fields.resize(5);
    std::string values[4];
    for (int i = 0; i < 4; i++) {
	values[i] = vokilfuzz::tclText(fields[i + 1]);
    }
    /*
     * listDir hands file names over as they are, in no encoding: a %a
     * field that starts with 0x01 is taken byte for byte.
     */
    if (!fields[1].empty() && fields[1][0] == '\x01') {
	values[0] = fields[1].substr(1);
    }
    /* %a %b %c are texts, which cannot hold a NUL; %d is an object. */
    vokilfuzz::Ref dObj(vokilfuzz::newObj(values[3]));
    VokilSubstEntry table[] = {
	{'a', VOKIL_STRING, {nullptr}}, {'b', VOKIL_STRING, {nullptr}},
	{'c', VOKIL_STRING, {nullptr}}, {'d', VOKIL_OBJECT, {nullptr}},
	{'e', VOKIL_BOOLEAN, {nullptr}}, {0, 0, {nullptr}}
    };
    for (int i = 0; i < 3; i++) {
	table[i].val.strPtr = const_cast<char *>(values[i].c_str());
    }
    table[3].val.objPtr = dObj.get();
    table[4].val.intValue = size & 1 ? 7 : 0;
    std::string eText = size & 1 ? "1" : "0";
    const std::string *valueOf[] = {&values[0], &values[1], &values[2],
	    &values[3], &eText};

    /* The template and what each command must receive. */
    std::string script;
    std::vector<std::vector<std::string>> expected;
    std::vector<bool> hasList;		/* per command: holds [list ...] */
    bool atStart = true;
    for (unsigned char c : fields[0]) {
	if (atStart) {
	    const char *name = recorders[expected.size() % 4];
	    script += name;
	    expected.push_back({name});
	    hasList.push_back(false);
	    atStart = false;
	}
	std::vector<std::string> &words = expected.back();
	int k = c % 5;			/* the value code used, if any */
	const std::string &v = *valueOf[k];
	std::string code = std::string("%") + "abcde"[k];
	switch ((c / 5) % 9) {
	case 0: case 1:
	    script += " " + code;
	    words.push_back(v);
	    break;
	case 2:
	    script += " %%";
	    words.push_back("%");
	    break;
	case 3:
	    script += " %z";
	    words.push_back("%z");
	    break;
	case 4:
	    script += " lit-" + std::to_string(c);
	    words.push_back("lit-" + std::to_string(c));
	    break;
	case 5:
	    if (v.empty() || v[0] == '#') {
		script += " " + code;
		words.push_back(v);
	    } else {
		script += " x" + code + "y";
		words.push_back("x" + v + "y");
	    }
	    break;
	case 6:
	    script += c & 1 ? ";" : "\n";
	    atStart = true;
	    break;
	case 7: {
	    /* The word is list's result: a list of the one value. */
	    script += " [list " + code + "]";
	    vokilfuzz::Ref one(vokilfuzz::newObj(v));
	    Tcl_Obj *elem = one.get();
	    vokilfuzz::Ref listObj(Tcl_NewListObj(1, &elem));
	    words.push_back(Tcl_GetString(listObj.get()));
	    hasList.back() = true;
	    break;
	}
	case 8:
	    script += " %";
	    words.push_back("%");
	    break;
	}
    }

    /* Property 1: the substituted script read back as a list of words. */
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    vokilPercentSubst(table, script.c_str(), &ds);
    std::string substituted(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds));
    Tcl_DStringFree(&ds);
    /*
     * Tcl's parser finds the commands; each one, without its separator,
     * is split as a list (not those with [list ...] in them: that is
     * script syntax, checked by the evaluation).
     */
    const char *p = substituted.c_str();
    int left = static_cast<int>(substituted.size());
    for (std::size_t i = 0; i < expected.size(); i++) {
	Tcl_Parse parse;
	FUZZ_CHECK(Tcl_ParseCommand(nullptr, p, left, 0, &parse) == TCL_OK,
		"command %zu does not parse: %s", i, substituted.c_str());
	/* The command's text from its first word to the end of its last. */
	const char *end = parse.commandStart;
	const Tcl_Token *tokenPtr = parse.tokenPtr;
	for (int w = 0; w < parse.numWords; w++) {
	    end = tokenPtr->start + tokenPtr->size;
	    tokenPtr += tokenPtr->numComponents + 1;
	}
	std::string command(parse.commandStart, end);
	p = parse.commandStart + parse.commandSize;
	left = static_cast<int>(substituted.c_str() + substituted.size() - p);
	int words = parse.numWords;
	Tcl_FreeParse(&parse);
	FUZZ_CHECK(words == static_cast<int>(expected[i].size()),
		"command %zu has %d words, not %zu: %s", i, words,
		expected[i].size(), command.c_str());
	if (hasList[i]) {
	    continue;
	}
	Tcl_Size argc;
	const char **argv;
	FUZZ_CHECK(Tcl_SplitList(nullptr, command.c_str(), &argc, &argv)
		== TCL_OK, "command %zu is no list: %s", i, command.c_str());
	std::vector<std::string> got(argv, argv + argc);
	Tcl_Free(reinterpret_cast<char *>(argv));
	FUZZ_CHECK(got == expected[i], "command %zu reads back wrong: %s\n"
		"got     %s\nwritten %s", i, command.c_str(), show(got).c_str(),
		show(expected[i]).c_str());
    }

    /* Property 2: evaluation runs the template's commands only. */
    calls.clear();
    int code = vokilPercentSubstAndEval(interp, table, script.c_str(), 0);
    FUZZ_CHECK(code == TCL_OK, "evaluation failed: %s\nscript: %s",
	    Tcl_GetStringResult(interp), substituted.c_str());
    if (calls != expected) {
	for (std::size_t i = 0; i < calls.size() || i < expected.size(); i++) {
	    std::fprintf(stderr, "call %zu: %s\nwritten: %s\n", i,
		    i < calls.size() ? show(calls[i]).c_str() : "-",
		    i < expected.size() ? show(expected[i]).c_str() : "-");
	}
    }
    FUZZ_CHECK(calls == expected, "%zu calls made, %zu written: %s",
	    calls.size(), expected.size(), substituted.c_str());
    Tcl_ResetResult(interp);

    /* Property 3: any template at all substitutes without a fault. */
    std::string raw = vokilfuzz::tclText(fields[0]);
    Tcl_DStringInit(&ds);
    vokilPercentSubst(table, raw.c_str(), &ds);
    Tcl_DStringFree(&ds);
    return 0;
}
