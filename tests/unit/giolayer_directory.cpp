/*
 * giolayer_directory.cpp --
 *
 *	Directory listing on real directories: no dot entries, names passed
 *	through unchanged, per-entry descriptions, the end of the listing and
 *	the refusals of list.
 */

#include <map>
#include <set>

#include "giolayer_support.h"

using GioLayerDirectory = GioLayerTest;
using giolayer::DescribeOptions;
using giolayer::FileType;
using giolayer::Info;
using giolayer::Result;

namespace {

// The first member asks for names alone, the second for MIME types as well; they are set by
// position.
constexpr DescribeOptions nameOnly{true, false};
constexpr DescribeOptions withMime{false, true};

/* Every entry's record, by name, until the end; the final result too. */
Result
listAll(const std::string &text, std::map<std::string, Info> &out,
	DescribeOptions options = {})
{
    giolayer::Expected<std::unique_ptr<giolayer::DirReader>> dir =
	    at(text).list(options);
    if (!dir) {
	// A directory that cannot be opened gives its own result here, and out stays empty.
	return dir.result();
    }
    giolayer::Expected<Info> entry = dir.value()->next();
    for (; entry; entry = dir.value()->next()) {
	out.emplace(entry->name, entry.value());
    }
    /* The end stays the end. */
    if (entry.result() == Result::Eof) {
	EXPECT_EQ(dir.value()->next().result(), Result::Eof);
	EXPECT_EQ(dir.value()->next().result(), Result::Eof);
    }
    // Eof means the listing was complete. Any other value means that it was refused or broke off,
    // possibly with some entries already in out.
    return entry.result();
}

} // namespace

TEST_F(GioLayerDirectory, EntriesWithoutDotsAndNamesUnchanged)
{
    // The names hold characters special to Tcl, shells or URIs, and .hidden shows that only "."
    // and ".." are left out, not each name with a leading dot.
    const std::set<std::string> names = {
	"plain", "with space", "br[ack]ets", "{brace", "$HOME", "\"quoted'",
	"back\\slash", "new\nline", "gr\xc3\xbc\xc3\x9f" "e", ".hidden",
	"semi;colon",
    };
    for (const std::string &name : names) {
	writeFile(name, "x");
    }
    std::map<std::string, Info> entries;
    ASSERT_EQ(listAll(dir_, entries), Result::Eof);
    std::set<std::string> listed;
    for (const auto &entry : entries) {
	listed.insert(entry.first);
	EXPECT_EQ(entry.second.type, FileType::Regular) << entry.first;
	EXPECT_EQ(entry.second.size, 1u) << entry.first;
    }
    // Comparing whole sets catches a missing name, a changed name and a stray "." or ".." at once.
    EXPECT_EQ(listed, names);
}

TEST_F(GioLayerDirectory, EmptyDirectoryEndsAtOnce)
{
    makeDir("empty");
    std::map<std::string, Info> entries;
    // The trailing slash must not matter, and a directory without entries is a normal end, not an
    // error.
    EXPECT_EQ(listAll(path("empty/"), entries), Result::Eof);
    EXPECT_TRUE(entries.empty());
}

TEST_F(GioLayerDirectory, EntriesDescribedAsDescribeWould)
{
    makeDir("d");
    makeDir("d/sub");
    writeFile("d/a.txt", "some text\n");
    makeLink("a.txt", "d/link");

    std::map<std::string, Info> entries;
    // Given as a URI here, whereas most tests pass a plain path.
    ASSERT_EQ(listAll("file://" + path("d"), entries, withMime), Result::Eof);
    // Checked before the lookups below, because operator[] on a map adds an empty record for a
    // name that is not there.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries["sub"].type, FileType::Directory);
    EXPECT_TRUE(entries["a.txt"].flags->local);
    EXPECT_FALSE(entries["a.txt"].flags->symlink);
    // The link is described as itself and not as the text file it points to, in its type as well
    // as its MIME type.
    EXPECT_EQ(entries["link"].type, FileType::SymbolicLink);
    EXPECT_TRUE(entries["link"].flags->local);
    EXPECT_TRUE(entries["link"].flags->symlink);
    EXPECT_EQ(entries["a.txt"].mimeType, "text/plain");
    EXPECT_EQ(entries["sub"].mimeType, "x-directory/normal");
    EXPECT_EQ(entries["link"].mimeType, "x-special/symlink");
    EXPECT_EQ(entries["link"].symlinkTarget, "a.txt");
    EXPECT_FALSE(entries["a.txt"].symlinkTarget);
}

// These refusals come from list itself, before a reader exists, so a caller learns of them without
// asking for a first entry.
TEST_F(GioLayerDirectory, ListRefusals)
{
    writeFile("file", "");
    const struct {
	std::string text;
	Result expected;
    } cases[] = {
	{path("file"), Result::NotADirectory},
	{path("missing"), Result::NotFound},
	{"", Result::InvalidURI},
	{"nosuchscheme:/x", Result::InvalidURI},
    };
    for (const auto &c : cases) {
	EXPECT_EQ(at(c.text).list({}).result(), c.expected) << c.text;
    }
}

TEST_F(GioLayerDirectory, UnreadableDirectoryIsDenied)
{
    if (isRoot()) {
	GTEST_SKIP() << "root is never refused";
    }
    makeDir("locked");
    // Without any permission bits, opening the directory fails for an ordinary user. Root bypasses
    // these bits, hence the skip above.
    ASSERT_EQ(chmod(path("locked").c_str(), 0), 0);
    EXPECT_EQ(at(path("locked")).list({}).result(), Result::AccessDenied);
}

TEST_F(GioLayerDirectory, EntryThatCannotBeDescribedComesWithItsName)
{
    if (isRoot()) {
	GTEST_SKIP() << "root is never refused";
    }
    /* Readable but not searchable: names come, stats fail. */
    makeDir("names-only");
    writeFile("names-only/f", "");
    ASSERT_EQ(chmod(path("names-only").c_str(), 0444), 0);
    std::map<std::string, Info> entries;
    // An entry that cannot be described does not end the listing: it still runs to Eof.
    ASSERT_EQ(listAll(path("names-only"), entries), Result::Eof);
    ASSERT_EQ(entries.count("f"), 1u);
    // The unknown fields must be empty, not zero or a default, so a caller can tell "unknown" from
    // a real size of 0.
    EXPECT_FALSE(entries["f"].type);
    EXPECT_FALSE(entries["f"].flags);
    EXPECT_FALSE(entries["f"].size);
}

TEST_F(GioLayerDirectory, NameOnlyGivesNamesAndNothingElse)
{
    writeFile("f", "12345");
    makeDir("sub");
    makeLink("f", "link");
    std::map<std::string, Info> entries;
    ASSERT_EQ(listAll(dir_, entries, nameOnly), Result::Eof);
    ASSERT_EQ(entries.size(), 3u);
    // The file is five bytes long, so a size would be there to report if the entries were
    // examined.
    for (const auto &entry : entries) {
	EXPECT_FALSE(entry.second.type) << entry.first;
	EXPECT_FALSE(entry.second.flags) << entry.first;
	EXPECT_FALSE(entry.second.size) << entry.first;
    }
    // A name occurs at most once in the map, so a sum of 3 means that each of the three is there.
    EXPECT_EQ(entries.count("f") + entries.count("sub") + entries.count("link"),
	    3u);
}

TEST_F(GioLayerDirectory, DirectoryRemovedWhileReadIsNoCompleteListing)
{
    makeDir("going");
    writeFile("going/a", "");
    writeFile("going/b", "");
    giolayer::Expected<std::unique_ptr<giolayer::DirReader>> dir =
	    at(path("going")).list({});
    ASSERT_TRUE(dir);
    // One of the two entries is read before the removal, so at most one more can follow, which is
    // the limit checked at the end.
    ASSERT_TRUE(dir.value()->next());
    ASSERT_EQ(unlink(path("going/a").c_str()), 0);
    ASSERT_EQ(unlink(path("going/b").c_str()), 0);
    ASSERT_EQ(rmdir(path("going").c_str()), 0);
    /* What the system had already handed over may still come. */
    giolayer::Expected<Info> entry = dir.value()->next();
    int more = 0;
    // The limit of 10 ends the loop even if the reader kept on giving entries.
    for (; entry && more < 10; entry = dir.value()->next()) {
	more++;
    }
    // Eof here would pass off a broken listing as a complete one, so the removal has to show as an
    // error.
    EXPECT_EQ(entry.result(), Result::NotFound);
    EXPECT_LE(more, 1);
}
