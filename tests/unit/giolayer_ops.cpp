/*
 * giolayer_ops.cpp --
 *
 *	Path operations on real files: making and removing directories,
 *	unlinking, existence, path text resolution and tilde expansion.
 */

#include <pwd.h>

#include "giolayer_support.h"

using GioLayerOps = GioLayerTest;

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
	GnomeVFSResult expected;
    } cases[] = {
	{Op::MakeDir, Fixture::None, "x", GNOME_VFS_OK},
	{Op::MakeDir, Fixture::EmptyDir, "x", GNOME_VFS_ERROR_FILE_EXISTS},
	{Op::MakeDir, Fixture::File, "x", GNOME_VFS_ERROR_FILE_EXISTS},
	{Op::MakeDir, Fixture::None, "missing/x", GNOME_VFS_ERROR_NOT_FOUND},
	{Op::MakeDir, Fixture::File, "x/y", GNOME_VFS_ERROR_NOT_A_DIRECTORY},
	{Op::RemoveDir, Fixture::EmptyDir, "x", GNOME_VFS_OK},
	{Op::RemoveDir, Fixture::FullDir, "x", GNOME_VFS_ERROR_DIRECTORY_NOT_EMPTY},
	{Op::RemoveDir, Fixture::File, "x", GNOME_VFS_ERROR_NOT_A_DIRECTORY},
	{Op::RemoveDir, Fixture::LinkToDir, "x", GNOME_VFS_ERROR_NOT_A_DIRECTORY},
	{Op::RemoveDir, Fixture::None, "x", GNOME_VFS_ERROR_NOT_FOUND},
	{Op::Unlink, Fixture::File, "x", GNOME_VFS_OK},
	{Op::Unlink, Fixture::EmptyDir, "x", GNOME_VFS_ERROR_IS_DIRECTORY},
	{Op::Unlink, Fixture::None, "x", GNOME_VFS_ERROR_NOT_FOUND},
	{Op::Unlink, Fixture::File, "x/", GNOME_VFS_ERROR_NOT_A_DIRECTORY},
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
	GnomeVFSResult result = GNOME_VFS_ERROR_GENERIC;
	switch (c.op) {
	case Op::MakeDir:
	    result = gnome_vfs_make_directory(target.c_str(), 0755);
	    break;
	case Op::RemoveDir:
	    result = gnome_vfs_remove_directory(target.c_str());
	    break;
	case Op::Unlink:
	    result = gnome_vfs_unlink(target.c_str());
	    break;
	}
	EXPECT_EQ(result, c.expected) << target << ": "
		<< gnome_vfs_result_to_string(result);
    }
    EXPECT_STREQ(gnome_vfs_result_to_string(GNOME_VFS_ERROR_FILE_EXISTS),
	    "File exists");
}

TEST_F(GioLayerOps, MakeDirectoryAppliesPermissionLessUmask)
{
    ASSERT_EQ(gnome_vfs_make_directory(path("open").c_str(), 0777),
	    GNOME_VFS_OK);
    ASSERT_EQ(gnome_vfs_make_directory(path("private").c_str(), 0700),
	    GNOME_VFS_OK);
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
    ASSERT_EQ(gnome_vfs_unlink(path("link").c_str()), GNOME_VFS_OK);
    struct stat st;
    EXPECT_NE(lstat(path("link").c_str(), &st), 0);
    EXPECT_EQ(readFile("target"), "kept");

    /* A directory behind a link survives rmdir of the link, too. */
    makeDir("d");
    makeLink("d", "dlink");
    EXPECT_EQ(gnome_vfs_remove_directory(path("dlink").c_str()),
	    GNOME_VFS_ERROR_NOT_A_DIRECTORY);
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
    EXPECT_EQ(gnome_vfs_make_directory(path("locked/x").c_str(), 0755),
	    GNOME_VFS_ERROR_ACCESS_DENIED);
    EXPECT_EQ(gnome_vfs_unlink(path("locked/f").c_str()),
	    GNOME_VFS_ERROR_ACCESS_DENIED);

    /* Without search permission nothing inside exists, not even f. */
    ASSERT_EQ(chmod(path("locked").c_str(), 0), 0);
    GnomeVFSURI *uri = gnome_vfs_uri_new(path("locked/f").c_str());
    ASSERT_NE(uri, nullptr);
    EXPECT_FALSE(gnome_vfs_uri_exists(uri));
    gnome_vfs_uri_unref(uri);
}

TEST_F(GioLayerOps, UnusableTextIsAnInvalidUri)
{
    /* RFC 3986 schemes: a letter first; "pipe" is refused as unsafe. */
    const char *texts[] = {nullptr, "", "nosuchscheme:/x", "a:b", "pipe:ls",
	    "file:///x%2Fy", "file:///bad%zzescape", "file:relative",
	    "resource:/bad%zzescape", "resource:/a%+", "resource:/nul%00"};
    for (const char *text : texts) {
	SCOPED_TRACE(text ? text : "(null)");
	EXPECT_EQ(gnome_vfs_make_directory(text, 0755),
		GNOME_VFS_ERROR_INVALID_URI);
	EXPECT_EQ(gnome_vfs_remove_directory(text),
		GNOME_VFS_ERROR_INVALID_URI);
	EXPECT_EQ(gnome_vfs_unlink(text), GNOME_VFS_ERROR_INVALID_URI);

	/*
	 * A file: URI that decodes to no path is still a URI, as in
	 * GnomeVFS, but nothing exists there; the rest are no URI.
	 */
	GnomeVFSURI *uri = gnome_vfs_uri_new(text);
	if (text != nullptr && g_str_has_prefix(text, "file:")) {
	    ASSERT_NE(uri, nullptr);
	    EXPECT_FALSE(gnome_vfs_uri_exists(uri));
	    gnome_vfs_uri_unref(uri);
	} else {
	    EXPECT_EQ(uri, nullptr);
	}
    }
    EXPECT_FALSE(gnome_vfs_uri_exists(nullptr));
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
	GnomeVFSURI *uri = gnome_vfs_uri_new(path(c.name).c_str());
	ASSERT_NE(uri, nullptr) << c.name;
	EXPECT_EQ(gnome_vfs_uri_exists(uri), c.exists) << c.name;
	gnome_vfs_uri_unref(uri);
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
	GnomeVFSURI *uri = gnome_vfs_uri_new(c.text.c_str());
	ASSERT_NE(uri, nullptr) << c.text;
	EXPECT_EQ(gnome_vfs_uri_exists(uri), c.exists) << c.text;
	gnome_vfs_uri_unref(uri);
    }
}

TEST_F(GioLayerOps, RelativeTextResolvesAgainstCurrentDirectory)
{
    char *old = g_get_current_dir();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    /* "12:30" is no scheme: a scheme starts with a letter. */
    EXPECT_EQ(gnome_vfs_make_directory("12:30", 0755), GNOME_VFS_OK);
    EXPECT_EQ(gnome_vfs_make_directory("12:30/sub", 0755), GNOME_VFS_OK);
    EXPECT_EQ(gnome_vfs_remove_directory("./12:30/sub"), GNOME_VFS_OK);
    ASSERT_EQ(chdir(old), 0);
    g_free(old);

    struct stat st;
    EXPECT_EQ(stat(path("12:30").c_str(), &st), 0);
    EXPECT_NE(stat(path("12:30/sub").c_str(), &st), 0);
}

TEST(GioLayerTilde, ExpandsOnlyALeadingTilde)
{
    std::string home = g_get_home_dir();
    struct passwd *root = getpwnam("root");
    ASSERT_NE(root, nullptr);
    std::string rootHome = root->pw_dir;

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
    };
    for (const auto &c : cases) {
	char *expanded = gnome_vfs_expand_initial_tilde(c.text);
	ASSERT_NE(expanded, nullptr) << c.text;
	EXPECT_EQ(expanded, c.expected) << c.text;
	g_free(expanded);
    }
}
