/*
 * base_options.cpp --
 *
 *	vokilParseOptions, vokilClearOptions and vokilGetIndexFromObjStruct.
 */

#include <cstring>
#include <string>
#include <vector>

#include "base_fixture.h"
#include "vokilguards.h"

namespace {

using vokiltest::BaseTest;

// One row for each value type the tests use, closed by a row with a null name. The parser writes
// status and value into the rows it is given, so this table stays const and Options::parse works
// on a copy. Tests refer to rows by position: 0 is -name, 1 is -random, 2 is -mode.
const VokilOptionEntry testOpts[] = {
    {"-name", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
    {"-random", VOKIL_BOOLEAN, nullptr, nullptr, 0, {nullptr}},
    {"-mode", VOKIL_OBJECT, nullptr, nullptr, 0, {nullptr}},
    {nullptr, 0, nullptr, nullptr, 0, {nullptr}}};

/* The words of a Tcl list, as a vector of referenced objects. */
class Words {
public:
    // Splits the text by Tcl's list rules, so "{r w}" arrives as the single word "r w". The vector
    // ends up owning one reference to each element, which the destructor gives back.
    explicit Words(const char *list) {
	Tcl_Obj *listPtr = Tcl_NewStringObj(list, -1);
	Tcl_Size n;
	Tcl_Obj **elems;

	Tcl_IncrRefCount(listPtr);
	Tcl_ListObjGetElements(nullptr, listPtr, &n, &elems);
	for (Tcl_Size i = 0; i < n; i++) {
	    // The list owns its elements, so each needs a reference of its own before the list is
	    // released below; otherwise objv_ would point at freed objects.
	    Tcl_IncrRefCount(elems[i]);
	    objv_.push_back(elems[i]);
	}
	Tcl_DecrRefCount(listPtr);
    }
    ~Words() {
	for (Tcl_Obj *objPtr : objv_) {
	    Tcl_DecrRefCount(objPtr);
	}
    }
    int objc() const { return static_cast<int>(objv_.size()); }
    Tcl_Obj *const *objv() const { return objv_.data(); }
    // Indexes count the leading word: in "dir -name hello", w[0] is "dir" and w[2] is the value of
    // -name.
    Tcl_Obj *operator[](int i) const { return objv_[i]; }

private:
    std::vector<Tcl_Obj *> objv_;
};

class Options : public BaseTest {
protected:
    /* Parses words into a fresh copy of testOpts; the parser's code. */
    int parse(const Words &w) {
	// This overwrites the rows without releasing what they hold. A test that parses again after
	// values were stored has to call vokilClearOptions first, as the loop over the error cases
	// does.
	std::memcpy(opts, testOpts, sizeof(opts));
	return vokilParseOptions(interp, w.objc(), w.objv(), opts);
    }
    // Gives back strings and references still held by the rows, also when an ASSERT ended the test
    // early. Tests that have already cleared the rows are unaffected, because clearing twice is
    // allowed.
    void TearDown() override {
	vokilClearOptions(opts);
	BaseTest::TearDown();
    }
    // Starts zeroed because TearDown clears these rows even in tests that never call parse.
    VokilOptionEntry opts[4] = {};
};

// Needs no interpreter, hence no fixture. The index lookup receives only a table address and a row
// size, so the name has to sit at offset 0 of a row.
TEST(OptionLayout, RowsKeepTheirBinaryShape) {
    EXPECT_EQ(sizeof(VokilValue), 8u);
    EXPECT_EQ(offsetof(VokilOptionEntry, name), 0u);
    EXPECT_EQ(offsetof(VokilSubstEntry, key), 0u);
}

TEST_F(Options, EachTypeStoresItsValue) {
    Words w("dir -name hello -random yes -mode {r w}");
    // Taken before parsing, so the checks below measure only the references that the parser adds
    // and the clear gives back.
    int before = w[6]->refCount;

    ASSERT_EQ(parse(w), 0) << result();
    EXPECT_EQ(opts[0].status, VOKIL_OPTION_GIVEN);
    EXPECT_STREQ(opts[0].val.strPtr, "hello");
    EXPECT_NE(opts[0].val.strPtr, Tcl_GetString(w[2])) << "must be a copy";
    EXPECT_EQ(opts[1].status, VOKIL_OPTION_GIVEN);
    EXPECT_EQ(opts[1].val.intValue, 1);
    EXPECT_EQ(opts[2].status, VOKIL_OPTION_GIVEN);
    // An object row shares the caller's object and adds one reference, whereas a string row holds
    // its own copy of the text.
    EXPECT_EQ(opts[2].val.objPtr, w[6]);
    EXPECT_EQ(w[6]->refCount, before + 1);

    vokilClearOptions(opts);
    EXPECT_EQ(w[6]->refCount, before);
    for (int i = 0; i < 3; i++) {
	EXPECT_EQ(opts[i].status, 0);
	// The members of the value share the same storage, so pad is checked for all three rows
	// whichever member each one used.
	EXPECT_EQ(opts[i].val.pad, 0);
    }
    vokilClearOptions(opts);	/* a second clear changes nothing */
    // A second release here would leave the count at before - 1.
    EXPECT_EQ(w[6]->refCount, before);
}

TEST_F(Options, NoOptionsAndUngivenRows) {
    Words one("dir");
    EXPECT_EQ(parse(one), 0);
    // With a count of zero the parser must not touch the word array, which is null here.
    EXPECT_EQ(vokilParseOptions(interp, 0, nullptr, opts), 0);

    Words some("dir -random 0");
    ASSERT_EQ(parse(some), 0);
    EXPECT_EQ(opts[0].status, 0);
    EXPECT_EQ(opts[0].val.strPtr, nullptr);
    // A given "0" and an option left out both have intValue 0; only the status tells them apart.
    EXPECT_EQ(opts[1].status, VOKIL_OPTION_GIVEN);
    EXPECT_EQ(opts[1].val.intValue, 0);
    EXPECT_EQ(opts[2].status, 0);
}

TEST_F(Options, RepeatedOptionKeepsLastValue) {
    Words w("dir -mode a -name x -mode b -name y -random on -random off");
    // w[2] is "a", the first -mode value. The parser takes a reference to it and must drop that
    // again when "b", which is w[6], replaces it.
    int firstRefs = w[2]->refCount;

    ASSERT_EQ(parse(w), 0) << result();
    EXPECT_STREQ(opts[0].val.strPtr, "y");
    EXPECT_EQ(opts[1].val.intValue, 0);
    EXPECT_EQ(opts[2].val.objPtr, w[6]);
    EXPECT_EQ(w[2]->refCount, firstRefs) << "earlier value not released";
}

struct BadCase {
    const char *words;
    const char *message;
    // Null where the test leaves the error code unchecked.
    const char *errorCode;
};

// The cases also fix the order of checks: "-bogus" without a value is reported as a bad option,
// not as a missing value. Names must be complete, so "-nam" is refused although it could only mean
// -name. The choices come out sorted, not in the row order of testOpts.
TEST_F(Options, ErrorsAreReportedInTclsWords) {
    const BadCase cases[] = {
	{"dir -x 1", "bad option \"-x\": must be -mode, -name, or -random",
	    "TCL LOOKUP INDEX option -x"},
	{"dir -nam 1", "bad option \"-nam\": must be -mode, -name, or -random",
	    "TCL LOOKUP INDEX option -nam"},
	{"dir -name", "value for \"-name\" missing",
	    "TCL ARGUMENT MISSING -name"},
	{"dir -mode a -random", "value for \"-random\" missing",
	    "TCL ARGUMENT MISSING -random"},
	{"dir -bogus", "bad option \"-bogus\": must be -mode, -name, or -random",
	    "TCL LOOKUP INDEX option -bogus"},
	{"dir -random maybe", "expected boolean value but got \"maybe\"",
	    nullptr},
	{"dir {} 1", "bad option \"\": must be -mode, -name, or -random",
	    "TCL LOOKUP INDEX option {}"},
    };
    for (const BadCase &c : cases) {
	Words w(c.words);
	// Resets the result and error code, so a case cannot pass on what the case before it left
	// behind.
	Tcl_ResetResult(interp);
	EXPECT_NE(parse(w), 0) << c.words;
	EXPECT_EQ(result(), c.message) << c.words;
	if (c.errorCode) {
	    EXPECT_EQ(errorCode(), c.errorCode) << c.words;
	}
	// A failed parse can leave values behind: "-mode a -random" stores "a" before it finds the
	// second value missing. They must be released before the next parse copies over the rows.
	vokilClearOptions(opts);
    }
}

// Covers the wording for one, two and no choices: a single name stands alone, two are joined by
// "or" without a comma, and an empty table has a phrase of its own. Three or more choices, with
// commas, appear in the error cases above.
TEST_F(Options, ChoicesAreListedLikeTclGetIndexFromObj) {
    static const VokilOptionEntry one[] = {
	{"-mode", VOKIL_OBJECT, nullptr, nullptr, 0, {nullptr}},
	{nullptr, 0, nullptr, nullptr, 0, {nullptr}}};
    static const VokilOptionEntry two[] = {
	{"-mode", VOKIL_OBJECT, nullptr, nullptr, 0, {nullptr}},
	{"-random", VOKIL_BOOLEAN, nullptr, nullptr, 0, {nullptr}},
	{nullptr, 0, nullptr, nullptr, 0, {nullptr}}};
    static const VokilOptionEntry none[] = {
	{nullptr, 0, nullptr, nullptr, 0, {nullptr}}};
    Words w("path -x 1");

    // The template argument counts the closing null row, so a table with one option needs 2.
    vokil::OptionTable<2> t1(one);
    EXPECT_EQ(t1.parse(interp, w.objc(), w.objv()), TCL_ERROR);
    EXPECT_EQ(result(), "bad option \"-x\": must be -mode");

    vokil::OptionTable<3> t2(two);
    EXPECT_EQ(t2.parse(interp, w.objc(), w.objv()), TCL_ERROR);
    EXPECT_EQ(result(), "bad option \"-x\": must be -mode or -random");

    vokil::OptionTable<1> t0(none);
    EXPECT_EQ(t0.parse(interp, w.objc(), w.objv()), TCL_ERROR);
    EXPECT_EQ(result(), "bad option \"-x\": no valid options");
}

TEST_F(Options, ClearAcceptsRowsMarkedByTheCaller) {
    static char callerText[] = "the caller's";
    Words w("dir -mode m");

    // Leaves a real object in row 2, so the clear below has to release a parsed value and accept
    // the hand-marked row 0 in the same pass.
    ASSERT_EQ(parse(w), 0);
    /* The one-option form of the info commands marks a row by hand. */
    opts[0].status = VOKIL_OPTION_GIVEN;
    opts[0].val.strPtr = nullptr;
    vokilClearOptions(opts);
    EXPECT_EQ(opts[0].status, 0);

    /* A value the caller put there is not the parser's to free. */
    opts[0].status = VOKIL_OPTION_GIVEN;
    // This is a static array, so passing it to a deallocator would be an error; clearing may only
    // reset the pointer.
    opts[0].val.strPtr = callerText;
    vokilClearOptions(opts);
    EXPECT_EQ(opts[0].val.strPtr, nullptr);
    EXPECT_STREQ(callerText, "the caller's");
}

/* A table of some other structure, name first, as the info commands use. */
struct InfoRow {
    // Must stay the first member, because the lookup reads the name from the start of each row.
    const char *name;
    double weight;
    int code;
};

// Row positions are the expected indexes in the tests below. -nameX stands last on purpose: it has
// -name as a prefix and is out of alphabetical order.
const InfoRow infoRows[] = {
    {"-fileType", 1, 10}, {"-isLocal", 2, 11}, {"-isSymlink", 3, 12},
    {"-mimeType", 4, 13}, {"-name", 5, 14}, {"-size", 6, 15},
    {"-symlinkName", 7, 16}, {"-nameX", 8, 17}, {nullptr, 0, 0}};

class Lookup : public BaseTest {
protected:
    /* Looks word up in infoRows; the index, or -1 with the message. */
    int find(const char *word, int flags) {
	Tcl_Obj *objPtr = Tcl_NewStringObj(word, -1);
	int index = -1;

	Tcl_IncrRefCount(objPtr);
	if (vokilGetIndexFromObjStruct(interp, objPtr, infoRows,
		sizeof(InfoRow), "option", flags, &index) != 0) {
	    // Makes each failure read as -1, whatever the lookup may have left in index.
	    index = -1;
	}
	Tcl_DecrRefCount(objPtr);
	return index;
    }
};

// A prefix counts only if it fits exactly one row: "-siz" finds -size, while "-is" fits both
// -isLocal and -isSymlink and fails. Matching is case-sensitive, and the empty word is refused
// even though it is a prefix of every name. TCL_EXACT turns prefixes off.
TEST_F(Lookup, ExactAndPrefixMatching) {
    struct {
	const char *word;
	int flags;
	int index;
    } cases[] = {
	{"-size", TCL_EXACT, 5}, {"-symlinkName", TCL_EXACT, 6},
	{"-fileType", 0, 0}, {"-siz", 0, 5}, {"-symlink", 0, 6},
	{"-name", 0, 4},	/* exact beats being a prefix of -nameX */
	{"-name", TCL_EXACT, 4}, {"-nameX", TCL_EXACT, 7},
	{"-siz", TCL_EXACT, -1}, {"-SIZE", 0, -1}, {"-sizes", 0, -1},
	{"-is", 0, -1}, {"", 0, -1},
    };
    for (const auto &c : cases) {
	EXPECT_EQ(find(c.word, c.flags), c.index)
		<< c.word << " flags " << c.flags << ": " << result();
    }
}

TEST_F(Lookup, MessagesNameTheKindAndTheChoices) {
    /* Alphabetical, whatever the table's order: -nameX is its last row. */
    const char *choices = "-fileType, -isLocal, -isSymlink, -mimeType, -name,"
	    " -nameX, -size, or -symlinkName";

    EXPECT_EQ(find("-siz", TCL_EXACT), -1);
    EXPECT_EQ(result(), std::string("bad option \"-siz\": must be ") + choices);
    EXPECT_EQ(errorCode(), "TCL LOOKUP INDEX option -siz");

    EXPECT_EQ(find("-is", 0), -1);
    EXPECT_EQ(result(),
	    std::string("ambiguous option \"-is\": must be ") + choices);

    Tcl_Obj *objPtr = Tcl_NewStringObj("-x", -1);
    int index;
    Tcl_IncrRefCount(objPtr);
    // The kind passed in, "item" here, takes the place of "option" in the message.
    EXPECT_NE(vokilGetIndexFromObjStruct(interp, objPtr, infoRows,
	    sizeof(InfoRow), "item", TCL_EXACT, &index), 0);
    EXPECT_EQ(result(), std::string("bad item \"-x\": must be ") + choices);
    Tcl_DecrRefCount(objPtr);
}

TEST_F(Lookup, NothingIsCachedInTheWord) {
    /*
     * Two different tables at the same address, as two calls' stack
     * copies would be: the second lookup must read the table again.
     */
    VokilOptionEntry rows[3];
    // Both tables hold the same names in swapped rows, so "-b" is row 1 here and row 0 in the
    // second. An index remembered from the first lookup would be wrong for the second.
    const VokilOptionEntry first[3] = {
	{"-a", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
	{"-b", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
	{nullptr, 0, nullptr, nullptr, 0, {nullptr}}};
    const VokilOptionEntry second[3] = {
	{"-b", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
	{"-a", VOKIL_STRING, nullptr, nullptr, 0, {nullptr}},
	{nullptr, 0, nullptr, nullptr, 0, {nullptr}}};
    Tcl_Obj *word = Tcl_NewStringObj("-b", -1);
    int index = -1;

    Tcl_IncrRefCount(word);
    // Tcl's own Tcl_GetIndexFromObjStruct stores its answer in the word and changes its type, so
    // an unchanged type shows that nothing was stored.
    const Tcl_ObjType *typeBefore = word->typePtr;
    std::memcpy(rows, first, sizeof(rows));
    ASSERT_EQ(vokilGetIndexFromObjStruct(interp, word, rows,
	    sizeof(VokilOptionEntry), "option", TCL_EXACT, &index), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(word->typePtr, typeBefore);

    std::memcpy(rows, second, sizeof(rows));
    ASSERT_EQ(vokilGetIndexFromObjStruct(interp, word, rows,
	    sizeof(VokilOptionEntry), "option", TCL_EXACT, &index), 0);
    EXPECT_EQ(index, 0);

    /* The same for the parser, with the word as an option name. */
    Tcl_Obj *objv[3] = {word, word, word};
    std::memcpy(rows, first, sizeof(rows));
    ASSERT_EQ(vokilParseOptions(interp, 3, objv, rows), 0);
    EXPECT_EQ(rows[1].status, VOKIL_OPTION_GIVEN);
    // The row owns a copy of its string value, which has to be released before the next memcpy
    // overwrites the pointer.
    vokilClearOptions(rows);
    std::memcpy(rows, second, sizeof(rows));
    ASSERT_EQ(vokilParseOptions(interp, 3, objv, rows), 0);
    EXPECT_EQ(rows[0].status, VOKIL_OPTION_GIVEN);
    EXPECT_EQ(rows[1].status, 0);
    vokilClearOptions(rows);
    Tcl_DecrRefCount(word);
}

} // namespace
