/*
 * giolayer_info.cpp --
 *
 *	gnome_vfs_get_file_info on real files: the fields and valid bits for
 *	each kind of file, symbolic links with and without following, MIME
 *	types in GnomeVFS's spelling, and the record's name.
 */

#include <sys/socket.h>
#include <sys/un.h>

#include "giolayer_support.h"

using GioLayerInfo = GioLayerTest;

namespace {

constexpr guint statFields = 0x8FFF;

GnomeVFSResult
describe(const std::string &text, InfoRecord &info,
	int options = GNOME_VFS_FILE_INFO_DEFAULT)
{
    return gnome_vfs_get_file_info(text.c_str(), info.get(),
	    static_cast<GnomeVFSFileInfoOptions>(options));
}

} // namespace

TEST_F(GioLayerInfo, RegularFile)
{
    writeFile("f.txt", "hello");
    ASSERT_EQ(chmod(path("f.txt").c_str(), 0640), 0);
    struct stat st;
    ASSERT_EQ(stat(path("f.txt").c_str(), &st), 0);

    InfoRecord info;
    ASSERT_EQ(describe(path("f.txt"), info), GNOME_VFS_OK);
    EXPECT_STREQ(info->name, "f.txt");
    EXPECT_EQ(info->valid_fields, statFields);
    EXPECT_EQ(info->type, GNOME_VFS_FILE_TYPE_REGULAR);
    EXPECT_EQ(info->permissions, 0640u);
    EXPECT_EQ(info->flags, GNOME_VFS_FILE_FLAGS_LOCAL);
    EXPECT_EQ(info->size, 5u);
    EXPECT_EQ(info->inode, st.st_ino);
    EXPECT_EQ(info->link_count, 1u);
    EXPECT_EQ(info->uid, st.st_uid);
    EXPECT_EQ(info->mtime, st.st_mtime);
    EXPECT_GE(info->io_block_size, 4096u);
    EXPECT_EQ(info->symlink_name, nullptr);
    EXPECT_EQ(info->mime_type, nullptr);
    EXPECT_EQ(info->refcount, 1u);
}

TEST_F(GioLayerInfo, SpecialFileTypes)
{
    makeDir("d");
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);

    /* A socket needs a short path: bind in the directory itself. */
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::string sockPath = path("s");
    ASSERT_LT(sockPath.size(), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<struct sockaddr *>(&addr),
	    sizeof(addr)), 0);

    static const struct {
	const char *name;
	GnomeVFSFileType type;
	const char *mime;
    } cases[] = {
	{"d", GNOME_VFS_FILE_TYPE_DIRECTORY, "x-directory/normal"},
	{"fifo", GNOME_VFS_FILE_TYPE_FIFO, "x-special/fifo"},
	{"s", GNOME_VFS_FILE_TYPE_SOCKET, "x-special/socket"},
    };
    for (const auto &c : cases) {
	InfoRecord info;
	ASSERT_EQ(describe(path(c.name), info, GNOME_VFS_FILE_INFO_GET_MIME_TYPE),
		GNOME_VFS_OK) << c.name;
	EXPECT_EQ(info->type, c.type) << c.name;
	EXPECT_EQ(info->valid_fields,
		statFields | GNOME_VFS_FILE_INFO_FIELDS_MIME_TYPE) << c.name;
	EXPECT_STREQ(gnome_vfs_file_info_get_mime_type(info.get()), c.mime)
		<< c.name;
    }
    close(sock);

    InfoRecord null;
    ASSERT_EQ(describe("/dev/null", null, GNOME_VFS_FILE_INFO_GET_MIME_TYPE),
	    GNOME_VFS_OK);
    EXPECT_EQ(null->type, GNOME_VFS_FILE_TYPE_CHARACTER_DEVICE);
    EXPECT_STREQ(null->mime_type, "x-special/device-char");
}

TEST_F(GioLayerInfo, MimeTypeOnlyWhenAsked)
{
    writeFile("notes.txt", "plain words\n");
    InfoRecord info;
    ASSERT_EQ(describe(path("notes.txt"), info), GNOME_VFS_OK);
    EXPECT_EQ(info->valid_fields & GNOME_VFS_FILE_INFO_FIELDS_MIME_TYPE, 0u);
    EXPECT_EQ(gnome_vfs_file_info_get_mime_type(info.get()), nullptr);

    ASSERT_EQ(describe(path("notes.txt"), info,
	    GNOME_VFS_FILE_INFO_GET_MIME_TYPE), GNOME_VFS_OK);
    EXPECT_STREQ(info->mime_type, "text/plain");
}

TEST_F(GioLayerInfo, SymbolicLinkDescribedAsItself)
{
    writeFile("target.txt", "0123456789");
    makeLink("target.txt", "link");

    InfoRecord info;
    ASSERT_EQ(describe(path("link"), info, GNOME_VFS_FILE_INFO_GET_MIME_TYPE),
	    GNOME_VFS_OK);
    EXPECT_EQ(info->type, GNOME_VFS_FILE_TYPE_SYMBOLIC_LINK);
    EXPECT_EQ(info->flags,
	    GNOME_VFS_FILE_FLAGS_SYMLINK | GNOME_VFS_FILE_FLAGS_LOCAL);
    EXPECT_EQ(info->valid_fields, statFields
	    | GNOME_VFS_FILE_INFO_FIELDS_SYMLINK_NAME
	    | GNOME_VFS_FILE_INFO_FIELDS_MIME_TYPE);
    EXPECT_STREQ(info->symlink_name, "target.txt");
    EXPECT_EQ(info->size, std::strlen("target.txt"));
    EXPECT_STREQ(info->mime_type, "x-special/symlink");

    /* Reusing the record for a plain file leaves no trace of the link. */
    ASSERT_EQ(describe(path("target.txt"), info), GNOME_VFS_OK);
    EXPECT_EQ(info->flags, GNOME_VFS_FILE_FLAGS_LOCAL);
    EXPECT_EQ(info->symlink_name, nullptr);
    EXPECT_EQ(info->mime_type, nullptr);
    EXPECT_EQ(info->valid_fields, statFields);
}

TEST_F(GioLayerInfo, FollowingLinks)
{
    makeDir("sub");
    writeFile("sub/data", "0123456789");
    makeLink("sub/data", "first");
    makeLink("./first", "second");
    makeLink("missing", "dangling");
    makeLink("loop2", "loop1");
    makeLink("loop1", "loop2");

    /* The whole chain resolves to the canonical final target. */
    InfoRecord info;
    ASSERT_EQ(describe(path("second"), info, GNOME_VFS_FILE_INFO_FOLLOW_LINKS
	    | GNOME_VFS_FILE_INFO_GET_MIME_TYPE), GNOME_VFS_OK);
    EXPECT_EQ(info->type, GNOME_VFS_FILE_TYPE_REGULAR);
    EXPECT_EQ(info->size, 10u);
    EXPECT_EQ(info->flags,
	    GNOME_VFS_FILE_FLAGS_SYMLINK | GNOME_VFS_FILE_FLAGS_LOCAL);
    EXPECT_EQ(info->symlink_name, path("sub/data"));
    EXPECT_STREQ(info->name, "second");

    /* A link that cannot be followed falls back to its own lstat. */
    ASSERT_EQ(describe(path("dangling"), info,
	    GNOME_VFS_FILE_INFO_FOLLOW_LINKS | GNOME_VFS_FILE_INFO_GET_MIME_TYPE),
	    GNOME_VFS_OK);
    EXPECT_EQ(info->type, GNOME_VFS_FILE_TYPE_SYMBOLIC_LINK);
    EXPECT_EQ(info->symlink_name, path("missing"));
    EXPECT_STREQ(info->mime_type, "application/octet-stream");

    ASSERT_EQ(describe(path("loop1"), info, GNOME_VFS_FILE_INFO_FOLLOW_LINKS),
	    GNOME_VFS_OK);
    EXPECT_EQ(info->type, GNOME_VFS_FILE_TYPE_SYMBOLIC_LINK);
    EXPECT_EQ(info->symlink_name, path("loop2"));

    /* Without following, a dangling link is an ordinary link. */
    ASSERT_EQ(describe(path("dangling"), info), GNOME_VFS_OK);
    EXPECT_EQ(info->type, GNOME_VFS_FILE_TYPE_SYMBOLIC_LINK);
    EXPECT_STREQ(info->symlink_name, "missing");
}

TEST_F(GioLayerInfo, NameIsTheLastSegment)
{
    makeDir("d");
    makeDir("with space");
    const struct {
	std::string text;
	const char *name;
    } cases[] = {
	{"/", "/"},
	{"//", "/"},
	{path("d/"), "d"},
	{"file://" + path("with%20space"), "with space"},
	{"file:///", "/"},
    };
    for (const auto &c : cases) {
	InfoRecord info;
	ASSERT_EQ(describe(c.text, info), GNOME_VFS_OK) << c.text;
	EXPECT_STREQ(info->name, c.name) << c.text;
	EXPECT_EQ(info->type, GNOME_VFS_FILE_TYPE_DIRECTORY) << c.text;
    }
}

TEST_F(GioLayerInfo, RelativePathAgainstCurrentDirectory)
{
    writeFile("rel.txt", "abc");
    char *old = g_get_current_dir();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    InfoRecord info;
    GnomeVFSResult result = describe("rel.txt", info);
    GnomeVFSResult dotted = describe("./rel.txt", info);
    ASSERT_EQ(chdir(old), 0);
    g_free(old);
    EXPECT_EQ(result, GNOME_VFS_OK);
    EXPECT_EQ(dotted, GNOME_VFS_OK);
    EXPECT_EQ(info->size, 3u);
}

TEST_F(GioLayerInfo, Failures)
{
    writeFile("file", "");
    const struct {
	std::string text;
	GnomeVFSResult expected;
    } cases[] = {
	{path("missing"), GNOME_VFS_ERROR_NOT_FOUND},
	{path("file/"), GNOME_VFS_ERROR_NOT_A_DIRECTORY},
	{"file://" + path("file/"), GNOME_VFS_ERROR_NOT_A_DIRECTORY},
	{path("file/x"), GNOME_VFS_ERROR_NOT_A_DIRECTORY},
	{path(std::string(300, 'n')), GNOME_VFS_ERROR_NAME_TOO_LONG},
	/* Text that names no location: GnomeVFS said unsupported here. */
	{"", GNOME_VFS_ERROR_NOT_SUPPORTED},
	{"nosuchscheme:/x", GNOME_VFS_ERROR_NOT_SUPPORTED},
	{"file:///bad%zzescape", GNOME_VFS_ERROR_INVALID_URI},
    };
    for (const auto &c : cases) {
	InfoRecord info;
	EXPECT_EQ(describe(c.text, info), c.expected) << c.text;
    }
    EXPECT_EQ(gnome_vfs_get_file_info(nullptr, nullptr,
	    GNOME_VFS_FILE_INFO_DEFAULT), GNOME_VFS_ERROR_BAD_PARAMETERS);
}

TEST_F(GioLayerInfo, AccessDeniedInsideUnsearchableDirectory)
{
    if (isRoot()) {
	GTEST_SKIP() << "root is never refused";
    }
    makeDir("locked");
    writeFile("locked/f", "");
    ASSERT_EQ(chmod(path("locked").c_str(), 0), 0);
    InfoRecord info;
    EXPECT_EQ(describe(path("locked/f"), info), GNOME_VFS_ERROR_ACCESS_DENIED);
}

TEST(GioLayerRecord, ClearKeepsOnlyTheReferenceCount)
{
    GnomeVFSFileInfo *info = gnome_vfs_file_info_new();
    gnome_vfs_file_info_ref(info);
    info->name = g_strdup("n");
    info->symlink_name = g_strdup("s");
    info->mime_type = g_strdup("m");
    info->size = 42;
    info->flags = GNOME_VFS_FILE_FLAGS_SYMLINK;
    info->valid_fields = GNOME_VFS_FILE_INFO_FIELDS_SIZE;
    gnome_vfs_file_info_clear(info);
    EXPECT_EQ(info->name, nullptr);
    EXPECT_EQ(info->symlink_name, nullptr);
    EXPECT_EQ(info->mime_type, nullptr);
    EXPECT_EQ(info->size, 0u);
    EXPECT_EQ(info->flags, GNOME_VFS_FILE_FLAGS_NONE);
    EXPECT_EQ(info->valid_fields, GNOME_VFS_FILE_INFO_FIELDS_NONE);
    EXPECT_EQ(info->refcount, 2u);
    gnome_vfs_file_info_unref(info);
    EXPECT_EQ(info->refcount, 1u);
    gnome_vfs_file_info_unref(info);
}
