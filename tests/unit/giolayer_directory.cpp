/*
 * giolayer_directory.cpp --
 *
 *	Directory listing on real directories: no dot entries, names passed
 *	through unchanged, per-entry descriptions, the end of the listing and
 *	the refusals of directory_open.
 */

#include <map>
#include <set>

#include "giolayer_support.h"

using GioLayerDirectory = GioLayerTest;

namespace {

/* Every entry's record, by name, until the end; the final result too. */
GnomeVFSResult
listAll(const std::string &text, std::map<std::string, GnomeVFSFileInfo> &out,
	int options = GNOME_VFS_FILE_INFO_DEFAULT)
{
    GnomeVFSDirectoryHandle *dir = nullptr;
    GnomeVFSResult result = gnome_vfs_directory_open(&dir, text.c_str(),
	    static_cast<GnomeVFSFileInfoOptions>(options));
    if (result != GNOME_VFS_OK) {
	return result;
    }
    InfoRecord info;
    while ((result = gnome_vfs_directory_read_next(dir, info.get()))
	    == GNOME_VFS_OK) {
	GnomeVFSFileInfo copy = *info.get();
	copy.name = nullptr;
	copy.symlink_name = nullptr;
	copy.mime_type = nullptr;
	out.emplace(info->name, copy);
    }
    /* The end stays the end. */
    EXPECT_EQ(gnome_vfs_directory_read_next(dir, info.get()),
	    GNOME_VFS_ERROR_EOF);
    EXPECT_EQ(gnome_vfs_directory_read_next(dir, info.get()),
	    GNOME_VFS_ERROR_EOF);
    EXPECT_EQ(gnome_vfs_directory_close(dir), GNOME_VFS_OK);
    return result;
}

} // namespace

TEST_F(GioLayerDirectory, EntriesWithoutDotsAndNamesUnchanged)
{
    const std::set<std::string> names = {
	"plain", "with space", "br[ack]ets", "{brace", "$HOME", "\"quoted'",
	"back\\slash", "new\nline", "gr\xc3\xbc\xc3\x9f" "e", ".hidden",
	"semi;colon",
    };
    for (const std::string &name : names) {
	writeFile(name, "x");
    }
    std::map<std::string, GnomeVFSFileInfo> entries;
    ASSERT_EQ(listAll(dir_, entries), GNOME_VFS_ERROR_EOF);
    std::set<std::string> listed;
    for (const auto &entry : entries) {
	listed.insert(entry.first);
	EXPECT_EQ(entry.second.type, GNOME_VFS_FILE_TYPE_REGULAR) << entry.first;
	EXPECT_EQ(entry.second.size, 1u) << entry.first;
    }
    EXPECT_EQ(listed, names);
}

TEST_F(GioLayerDirectory, EmptyDirectoryEndsAtOnce)
{
    makeDir("empty");
    std::map<std::string, GnomeVFSFileInfo> entries;
    EXPECT_EQ(listAll(path("empty/"), entries), GNOME_VFS_ERROR_EOF);
    EXPECT_TRUE(entries.empty());
}

TEST_F(GioLayerDirectory, EntriesDescribedAsGetFileInfoWould)
{
    makeDir("d");
    makeDir("d/sub");
    writeFile("d/a.txt", "some text\n");
    makeLink("a.txt", "d/link");

    std::map<std::string, GnomeVFSFileInfo> entries;
    ASSERT_EQ(listAll("file://" + path("d"), entries,
	    GNOME_VFS_FILE_INFO_GET_MIME_TYPE), GNOME_VFS_ERROR_EOF);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries["sub"].type, GNOME_VFS_FILE_TYPE_DIRECTORY);
    EXPECT_EQ(entries["a.txt"].flags, GNOME_VFS_FILE_FLAGS_LOCAL);
    EXPECT_EQ(entries["link"].type, GNOME_VFS_FILE_TYPE_SYMBOLIC_LINK);
    EXPECT_EQ(entries["link"].flags,
	    GNOME_VFS_FILE_FLAGS_SYMLINK | GNOME_VFS_FILE_FLAGS_LOCAL);
    EXPECT_NE(entries["link"].valid_fields
	    & GNOME_VFS_FILE_INFO_FIELDS_SYMLINK_NAME, 0u);
    for (const auto &entry : entries) {
	EXPECT_NE(entry.second.valid_fields
		& GNOME_VFS_FILE_INFO_FIELDS_MIME_TYPE, 0u) << entry.first;
    }

    /* The texts themselves, read one entry at a time. */
    GnomeVFSDirectoryHandle *dir = nullptr;
    ASSERT_EQ(gnome_vfs_directory_open(&dir, path("d").c_str(),
	    GNOME_VFS_FILE_INFO_GET_MIME_TYPE), GNOME_VFS_OK);
    InfoRecord info;
    std::map<std::string, std::string> mime, target;
    while (gnome_vfs_directory_read_next(dir, info.get()) == GNOME_VFS_OK) {
	mime[info->name] = info->mime_type ? info->mime_type : "";
	target[info->name] = info->symlink_name ? info->symlink_name : "";
    }
    gnome_vfs_directory_close(dir);
    EXPECT_EQ(mime["a.txt"], "text/plain");
    EXPECT_EQ(mime["sub"], "x-directory/normal");
    EXPECT_EQ(mime["link"], "x-special/symlink");
    EXPECT_EQ(target["link"], "a.txt");
    EXPECT_EQ(target["a.txt"], "");
}

TEST_F(GioLayerDirectory, OpenRefusals)
{
    writeFile("file", "");
    const struct {
	std::string text;
	GnomeVFSResult expected;
    } cases[] = {
	{path("file"), GNOME_VFS_ERROR_NOT_A_DIRECTORY},
	{path("missing"), GNOME_VFS_ERROR_NOT_FOUND},
	{"", GNOME_VFS_ERROR_INVALID_URI},
	{"nosuchscheme:/x", GNOME_VFS_ERROR_INVALID_URI},
    };
    for (const auto &c : cases) {
	GnomeVFSDirectoryHandle *dir = nullptr;
	EXPECT_EQ(gnome_vfs_directory_open(&dir, c.text.c_str(),
		GNOME_VFS_FILE_INFO_DEFAULT), c.expected) << c.text;
	EXPECT_EQ(dir, nullptr) << c.text;
    }
    EXPECT_EQ(gnome_vfs_directory_close(nullptr),
	    GNOME_VFS_ERROR_BAD_PARAMETERS);
}

TEST_F(GioLayerDirectory, UnreadableDirectoryIsDenied)
{
    if (isRoot()) {
	GTEST_SKIP() << "root is never refused";
    }
    makeDir("locked");
    ASSERT_EQ(chmod(path("locked").c_str(), 0), 0);
    GnomeVFSDirectoryHandle *dir = nullptr;
    EXPECT_EQ(gnome_vfs_directory_open(&dir, path("locked").c_str(),
	    GNOME_VFS_FILE_INFO_DEFAULT), GNOME_VFS_ERROR_ACCESS_DENIED);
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
    std::map<std::string, GnomeVFSFileInfo> entries;
    ASSERT_EQ(listAll(path("names-only"), entries), GNOME_VFS_ERROR_EOF);
    ASSERT_EQ(entries.count("f"), 1u);
    EXPECT_EQ(entries["f"].valid_fields, GNOME_VFS_FILE_INFO_FIELDS_NONE);
}

TEST_F(GioLayerDirectory, NameOnlyGivesNamesAndNothingElse)
{
    writeFile("f", "12345");
    makeDir("sub");
    makeLink("f", "link");
    std::map<std::string, GnomeVFSFileInfo> entries;
    ASSERT_EQ(listAll(dir_, entries, GNOME_VFS_FILE_INFO_NAME_ONLY),
	    GNOME_VFS_ERROR_EOF);
    ASSERT_EQ(entries.size(), 3u);
    for (const auto &entry : entries) {
	EXPECT_EQ(entry.second.valid_fields, GNOME_VFS_FILE_INFO_FIELDS_NONE)
		<< entry.first;
	EXPECT_EQ(entry.second.flags, 0u) << entry.first;
	EXPECT_EQ(entry.second.size, 0u) << entry.first;
    }
    EXPECT_EQ(entries.count("f") + entries.count("sub") + entries.count("link"),
	    3u);
}

TEST_F(GioLayerDirectory, DirectoryRemovedWhileReadIsNoCompleteListing)
{
    makeDir("going");
    writeFile("going/a", "");
    writeFile("going/b", "");
    GnomeVFSDirectoryHandle *dir = nullptr;
    ASSERT_EQ(gnome_vfs_directory_open(&dir, path("going").c_str(),
	    GNOME_VFS_FILE_INFO_DEFAULT), GNOME_VFS_OK);
    InfoRecord info;
    ASSERT_EQ(gnome_vfs_directory_read_next(dir, info.get()), GNOME_VFS_OK);
    ASSERT_EQ(unlink(path("going/a").c_str()), 0);
    ASSERT_EQ(unlink(path("going/b").c_str()), 0);
    ASSERT_EQ(rmdir(path("going").c_str()), 0);
    /* What the system had already handed over may still come. */
    GnomeVFSResult result;
    int more = 0;
    while ((result = gnome_vfs_directory_read_next(dir, info.get()))
	    == GNOME_VFS_OK && more < 10) {
	more++;
    }
    EXPECT_EQ(result, GNOME_VFS_ERROR_NOT_FOUND);
    EXPECT_LE(more, 1);
    EXPECT_EQ(gnome_vfs_directory_close(dir), GNOME_VFS_OK);
}
