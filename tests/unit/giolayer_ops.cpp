/*
 * giolayer_ops.cpp --
 *
 *	Path operations on real files: making and removing directories,
 *	removing files, existence, path text resolution and the expansion of
 *	a script's path text.
 */

#include <pwd.h>

#include "giolayer_support.h"
#include "paths.h"

using GioLayerOps = GioLayerTest;
using giolayer::Result;

namespace {

/* What a test case prepares in the temporary directory. */
enum class Fixture { None, File, EmptyDir, FullDir, LinkToDir };

} // namespace

TEST_F(GioLayerOps, PathOperationResults)
{
    enum class Op { MakeDir, RemoveDir, Unlink };
    static const struct {
	Op op;
	Fixture fixture;
	const char *name;	/* relative to the temporary directory */
	Result expected;
    } cases[] = {
	{Op::MakeDir, Fixture::None, "x", Result::Ok},
	{Op::MakeDir, Fixture::EmptyDir, "x", Result::FileExists},
	{Op::MakeDir, Fixture::File, "x", Result::FileExists},
	{Op::MakeDir, Fixture::None, "missing/x", Result::NotFound},
	{Op::MakeDir, Fixture::File, "x/y", Result::NotADirectory},
	{Op::RemoveDir, Fixture::EmptyDir, "x", Result::Ok},
	{Op::RemoveDir, Fixture::FullDir, "x", Result::DirectoryNotEmpty},
	{Op::RemoveDir, Fixture::File, "x", Result::NotADirectory},
	{Op::RemoveDir, Fixture::LinkToDir, "x", Result::NotADirectory},
	{Op::RemoveDir, Fixture::None, "x", Result::NotFound},
	{Op::Unlink, Fixture::File, "x", Result::Ok},
	{Op::Unlink, Fixture::EmptyDir, "x", Result::IsDirectory},
	{Op::Unlink, Fixture::None, "x", Result::NotFound},
	{Op::Unlink, Fixture::File, "x/", Result::NotADirectory},
    };
    int n = 0;
    for (const auto &c : cases) {
	std::string sub = "case" + std::to_string(n++);
	makeDir(sub);
	std::string x = sub + "/x";
	switch (c.fixture) {
	case Fixture::None: break;
	case Fixture::File: writeFile(x, "data"); break;
	case Fixture::EmptyDir: makeDir(x); break;
	case Fixture::FullDir: makeDir(x); writeFile(x + "/f", ""); break;
	case Fixture::LinkToDir: makeDir(sub + "/d"); makeLink("d", x); break;
	}
	std::string target = path(sub + "/" + c.name);
	Result result = Result::Generic;
	switch (c.op) {
	case Op::MakeDir:
	    result = at(target).makeDirectory(0755).result();
	    break;
	case Op::RemoveDir:
	    result = at(target).removeDirectory().result();
	    break;
	case Op::Unlink:
	    result = at(target).remove().result();
	    break;
	}
	EXPECT_EQ(result, c.expected) << target;
    }
}

TEST_F(GioLayerOps, MakeDirectoryAppliesPermissionLessUmask)
{
    ASSERT_TRUE(at(path("open")).makeDirectory(0777));
    ASSERT_TRUE(at(path("private")).makeDirectory(0700));
    struct stat st;
    ASSERT_EQ(stat(path("open").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(stat(path("private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(GioLayerOps, UnlinkRemovesTheLinkNotItsTarget)
{
    writeFile("target", "kept");
    makeLink("target", "link");
    ASSERT_TRUE(at(path("link")).remove());
    struct stat st;
    EXPECT_NE(lstat(path("link").c_str(), &st), 0);
    EXPECT_EQ(readFile("target"), "kept");

    /* A directory behind a link survives rmdir of the link, too. */
    makeDir("d");
    makeLink("d", "dlink");
    EXPECT_EQ(at(path("dlink")).removeDirectory().result(),
	    Result::NotADirectory);
    EXPECT_EQ(stat(path("d").c_str(), &st), 0);
}

TEST_F(GioLayerOps, PermissionDenied)
{
    if (isRoot()) {
	GTEST_SKIP() << "root is never refused";
    }
    makeDir("locked");
    writeFile("locked/f", "");
    ASSERT_EQ(chmod(path("locked").c_str(), 0555), 0);
    EXPECT_EQ(at(path("locked/x")).makeDirectory(0755).result(),
	    Result::AccessDenied);
    EXPECT_EQ(at(path("locked/f")).remove().result(), Result::AccessDenied);

    /* Without search permission nothing inside exists, not even f. */
    ASSERT_EQ(chmod(path("locked").c_str(), 0), 0);
    giolayer::Location where = at(path("locked/f"));
    ASSERT_TRUE(where.isLocation());
    EXPECT_FALSE(where.exists());
}

TEST_F(GioLayerOps, UnusableTextIsAnInvalidUri)
{
    /* RFC 3986 schemes: a letter first; "pipe" is refused as unsafe. */
    const char *texts[] = {"", "nosuchscheme:/x", "a:b", "pipe:ls",
	    "file:///x%2Fy", "file:///bad%zzescape", "file:relative",
	    "resource:/bad%zzescape", "resource:/a%+", "resource:/nul%00"};
    for (const char *text : texts) {
	SCOPED_TRACE(text);
	giolayer::Location where = at(text);
	EXPECT_EQ(where.makeDirectory(0755).result(), Result::InvalidURI);
	EXPECT_EQ(where.removeDirectory().result(), Result::InvalidURI);
	EXPECT_EQ(where.remove().result(), Result::InvalidURI);
	EXPECT_EQ(where.open(giolayer::OpenMode{true}).result(),
		Result::InvalidURI);

	/*
	 * A file: URI that decodes to no path is still a URI, as in
	 * GnomeVFS, but nothing exists there; the rest are no URI.
	 */
	EXPECT_EQ(where.isLocation(), g_str_has_prefix(text, "file:") != 0);
	EXPECT_FALSE(where.exists());
    }
}

TEST_F(GioLayerOps, ExistsDoesNotFollowLinks)
{
    writeFile("file", "");
    makeDir("dir");
    makeLink("nowhere", "dangling");
    static const struct {
	const char *name;
	bool exists;
    } cases[] = {
	{"file", true}, {"dir", true}, {"dangling", true}, {"missing", false},
	{"file/", false}, {"dir/", true},
    };
    for (const auto &c : cases) {
	giolayer::Location where = at(path(c.name));
	ASSERT_TRUE(where.isLocation()) << c.name;
	EXPECT_EQ(where.exists(), c.exists) << c.name;
    }
}

TEST_F(GioLayerOps, PathTextIsTakenByteForByte)
{
    /* Local text is never %-decoded nor cut at '#'; file: URIs are. */
    writeFile("a%20b#c", "raw");
    writeFile("a b", "decoded");
    struct {
	std::string text;
	bool exists;
    } cases[] = {
	{path("a%20b#c"), true},
	{path("a%20b"), false},
	{"file://" + path("a%20b"), true},
	{"FILE://" + path("a%20b"), true},
	{"file://" + path("a%2520b%23c"), true},
    };
    for (const auto &c : cases) {
	giolayer::Location where = at(c.text);
	ASSERT_TRUE(where.isLocation()) << c.text;
	EXPECT_EQ(where.exists(), c.exists) << c.text;
    }
}

TEST_F(GioLayerOps, RelativeTextResolvesAgainstCurrentDirectory)
{
    char *old = g_get_current_dir();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    /* "12:30" is no scheme: a scheme starts with a letter. */
    EXPECT_TRUE(at("12:30").makeDirectory(0755));
    EXPECT_TRUE(at("12:30/sub").makeDirectory(0755));
    EXPECT_TRUE(at("./12:30/sub").removeDirectory());
    ASSERT_EQ(chdir(old), 0);
    g_free(old);

    struct stat st;
    EXPECT_EQ(stat(path("12:30").c_str(), &st), 0);
    EXPECT_NE(stat(path("12:30/sub").c_str(), &st), 0);
}

TEST(GioLayerScriptText, ExpandsALeadingTildeAndJoinsALeadingDot)
{
    std::string home = g_get_home_dir();
    struct passwd *root = getpwnam("root");
    ASSERT_NE(root, nullptr);
    std::string rootHome = root->pw_dir;
    char *dir = g_get_current_dir();
    std::string cwd = dir;
    g_free(dir);

    const struct {
	const char *text;
	std::string expected;
    } cases[] = {
	{"~", home},
	{"~/notes.txt", home + "/notes.txt"},
	{"~root", rootHome},
	{"~root/x/y", rootHome + "/x/y"},
	{"~nosuchuser4711/x", "~nosuchuser4711/x"},
	{"/a/~/b", "/a/~/b"},
	{"a~", "a~"},
	{"", ""},
	{".", cwd + "/."},
	{"./x/../y", cwd + "/./x/../y"},
	{"..", cwd + "/.."},
	{"relative", "relative"},
	{"sftp://host/~/x", "sftp://host/~/x"},
    };
    for (const auto &c : cases) {
	giolayer::Expected<std::string> made = giolayer::scriptPathText(c.text);
	ASSERT_TRUE(made) << c.text;
	EXPECT_EQ(made.value(), c.expected) << c.text;
    }
}

TEST_F(GioLayerOps, ScriptTextWithoutACurrentDirectory)
{
    makeDir("gone");
    char *old = g_get_current_dir();
    ASSERT_EQ(chdir(path("gone").c_str()), 0);
    ASSERT_EQ(rmdir(path("gone").c_str()), 0);
    giolayer::Expected<std::string> dotted = giolayer::scriptPathText("./x");
    giolayer::Expected<giolayer::Location> located =
	    giolayer::Location::fromScriptText("./x");
    giolayer::Location relative = at("x");
    ASSERT_EQ(chdir(old), 0);
    g_free(old);
    EXPECT_EQ(dotted.result(), Result::NotFound);
    EXPECT_EQ(located.result(), Result::NotFound);
    /* A relative name is a location where nothing can be found. */
    EXPECT_TRUE(relative.isLocation());
    EXPECT_FALSE(relative.exists());
    EXPECT_EQ(relative.describe({}).result(), Result::NotFound);
}

TEST(GioLayerPasswords, KeptApartFromTheUri)
{
    const struct {
	const char *text;
	const char *uri;
	const char *password;
    } cases[] = {
	{"ftp://user:secret@host/dir", "ftp://user@host/dir", "secret"},
	{"sftp://u:p%40ss@127.0.0.1:2222/", "sftp://u@127.0.0.1:2222/", "p@ss"},
	{"dav://a:b:c@h/x@y", "dav://a@h/x@y", "b:c"},
	{"ftp://user@host/", "ftp://user@host/", ""},
	{"ftp://host:21/a:b@c", "ftp://host:21/a:b@c", ""},
	{"file:///a:b@c", "file:///a:b@c", ""},
	{"/local:b@c", "/local:b@c", ""},
    };
    for (const auto &c : cases) {
	giolayer::SplitUri split = giolayer::splitPassword(c.text);
	EXPECT_EQ(split.uri, c.uri) << c.text;
	EXPECT_EQ(split.password, c.password) << c.text;
    }
}
