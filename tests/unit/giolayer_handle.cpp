/*
 * giolayer_handle.cpp --
 *
 *	Open files on real files: every open mode's truncation and access,
 *	create with and without exclusion, reads at and near the end, seek
 *	and tell, and calls without a handle.
 */

#include "giolayer_support.h"

using GioLayerHandle = GioLayerTest;

namespace {

constexpr int R = GNOME_VFS_OPEN_READ;
constexpr int W = GNOME_VFS_OPEN_WRITE;
constexpr int X = GNOME_VFS_OPEN_RANDOM;
constexpr int T = GNOME_VFS_OPEN_TRUNCATE;

GnomeVFSOpenMode
mode(int bits)
{
    return static_cast<GnomeVFSOpenMode>(bits);
}

/* Reads up to n bytes; the text read, or "" with the result in *result. */
std::string
readSome(GnomeVFSHandle *handle, GnomeVFSFileSize n, GnomeVFSResult *result)
{
    std::string buffer(n, '\0');
    GnomeVFSFileSize got = 4711;
    *result = gnome_vfs_read(handle, &buffer[0], n, &got);
    buffer.resize(*result == GNOME_VFS_OK ? got : 0);
    if (*result != GNOME_VFS_OK) {
	EXPECT_EQ(got, 0u);
    }
    return buffer;
}

GnomeVFSResult
writeText(GnomeVFSHandle *handle, const std::string &text)
{
    GnomeVFSFileSize done = 0;
    GnomeVFSResult result = gnome_vfs_write(handle, text.data(), text.size(),
	    &done);
    if (result == GNOME_VFS_OK) {
	EXPECT_EQ(done, text.size());
    }
    return result;
}

GnomeVFSFileSize
position(GnomeVFSHandle *handle)
{
    GnomeVFSFileSize offset = 4711;
    EXPECT_EQ(gnome_vfs_tell(handle, &offset), GNOME_VFS_OK);
    return offset;
}

} // namespace

TEST_F(GioLayerHandle, OpenModes)
{
    /*
     * Each row opens "0123456789", reads 4 bytes, writes "ab", closes and
     * looks at what the file holds.
     */
    static const struct {
	int bits;
	GnomeVFSResult open, read, write;
	const char *after;
    } cases[] = {
	{R, GNOME_VFS_OK, GNOME_VFS_OK, GNOME_VFS_ERROR_BAD_FILE, "0123456789"},
	{R | X, GNOME_VFS_OK, GNOME_VFS_OK, GNOME_VFS_ERROR_BAD_FILE, "0123456789"},
	{W, GNOME_VFS_OK, GNOME_VFS_ERROR_BAD_FILE, GNOME_VFS_OK, "ab"},
	{W | X, GNOME_VFS_OK, GNOME_VFS_ERROR_BAD_FILE, GNOME_VFS_OK, "ab23456789"},
	{W | X | T, GNOME_VFS_OK, GNOME_VFS_ERROR_BAD_FILE, GNOME_VFS_OK, "ab"},
	{R | W, GNOME_VFS_OK, GNOME_VFS_ERROR_EOF, GNOME_VFS_OK, "ab"},
	{R | W | X, GNOME_VFS_OK, GNOME_VFS_OK, GNOME_VFS_OK, "0123ab6789"},
	{0, GNOME_VFS_ERROR_INVALID_OPEN_MODE, {}, {}, "0123456789"},
	{X, GNOME_VFS_ERROR_INVALID_OPEN_MODE, {}, {}, "0123456789"},
	{T, GNOME_VFS_ERROR_INVALID_OPEN_MODE, {}, {}, "0123456789"},
    };
    for (const auto &c : cases) {
	SCOPED_TRACE("mode " + std::to_string(c.bits));
	writeFile("f", "0123456789");
	GnomeVFSHandle *handle = nullptr;
	ASSERT_EQ(gnome_vfs_open(&handle, path("f").c_str(), mode(c.bits)),
		c.open);
	if (c.open == GNOME_VFS_OK) {
	    ASSERT_NE(handle, nullptr);
	    GnomeVFSResult result;
	    std::string got = readSome(handle, 4, &result);
	    EXPECT_EQ(result, c.read);
	    if (result == GNOME_VFS_OK) {
		EXPECT_EQ(got, "0123");
	    }
	    EXPECT_EQ(writeText(handle, "ab"), c.write);
	    EXPECT_EQ(gnome_vfs_close(handle), GNOME_VFS_OK);
	} else {
	    EXPECT_EQ(handle, nullptr);
	}
	EXPECT_EQ(readFile("f"), c.after);
    }
    EXPECT_STREQ(gnome_vfs_result_to_string(GNOME_VFS_ERROR_BAD_FILE),
	    "Bad file handle");
}

TEST_F(GioLayerHandle, OpenRefusals)
{
    makeDir("d");
    const struct {
	std::string text;
	int bits;
	GnomeVFSResult expected;
    } cases[] = {
	{path("missing"), R, GNOME_VFS_ERROR_NOT_FOUND},
	{path("missing"), W, GNOME_VFS_ERROR_NOT_FOUND},
	{path("d"), R, GNOME_VFS_ERROR_IS_DIRECTORY},
	{path("d"), R | W | X, GNOME_VFS_ERROR_IS_DIRECTORY},
	{"", R, GNOME_VFS_ERROR_INVALID_URI},
	{"nosuchscheme:/x", R, GNOME_VFS_ERROR_INVALID_URI},
    };
    for (const auto &c : cases) {
	GnomeVFSHandle *handle = nullptr;
	EXPECT_EQ(gnome_vfs_open(&handle, c.text.c_str(), mode(c.bits)),
		c.expected) << c.text;
	EXPECT_EQ(handle, nullptr);
    }
    struct stat st;
    EXPECT_NE(stat(path("missing").c_str(), &st), 0);
}

TEST_F(GioLayerHandle, Create)
{
    GnomeVFSHandle *handle = nullptr;

    /* A new file gets perm less the umask. */
    ASSERT_EQ(gnome_vfs_create(&handle, path("private").c_str(), mode(W),
	    TRUE, 0600), GNOME_VFS_OK);
    EXPECT_EQ(writeText(handle, "secret"), GNOME_VFS_OK);
    GnomeVFSResult result;
    readSome(handle, 1, &result);
    EXPECT_EQ(result, GNOME_VFS_ERROR_BAD_FILE);
    EXPECT_EQ(gnome_vfs_close(handle), GNOME_VFS_OK);
    ASSERT_EQ(gnome_vfs_create(&handle, path("shared").c_str(), mode(W | X),
	    TRUE, 0777), GNOME_VFS_OK);
    EXPECT_EQ(gnome_vfs_close(handle), GNOME_VFS_OK);
    struct stat st;
    ASSERT_EQ(stat(path("private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(stat(path("shared").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    /* Exclusive creation leaves an existing file alone. */
    handle = nullptr;
    EXPECT_EQ(gnome_vfs_create(&handle, path("private").c_str(), mode(W),
	    TRUE, 0644), GNOME_VFS_ERROR_FILE_EXISTS);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(readFile("private"), "secret");

    /* Otherwise the file is truncated in place and keeps its mode. */
    ASSERT_EQ(gnome_vfs_create(&handle, path("private").c_str(), mode(W),
	    FALSE, 0644), GNOME_VFS_OK);
    EXPECT_EQ(readFile("private"), "");
    EXPECT_EQ(writeText(handle, "new"), GNOME_VFS_OK);
    EXPECT_EQ(gnome_vfs_close(handle), GNOME_VFS_OK);
    EXPECT_EQ(readFile("private"), "new");
    ASSERT_EQ(stat(path("private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    /* Reading as well as writing. */
    ASSERT_EQ(gnome_vfs_create(&handle, path("rw").c_str(), mode(R | W | X),
	    TRUE, 0644), GNOME_VFS_OK);
    EXPECT_EQ(writeText(handle, "both"), GNOME_VFS_OK);
    EXPECT_EQ(gnome_vfs_seek(handle, GNOME_VFS_SEEK_START, 0), GNOME_VFS_OK);
    EXPECT_EQ(readSome(handle, 10, &result), "both");
    EXPECT_EQ(gnome_vfs_close(handle), GNOME_VFS_OK);
}

TEST_F(GioLayerHandle, CreateRefusals)
{
    makeDir("d");
    const struct {
	std::string name;
	int bits;
	gboolean exclusive;
	GnomeVFSResult expected;
    } cases[] = {
	{"readonly", R, TRUE, GNOME_VFS_ERROR_INVALID_OPEN_MODE},
	{"readonly", R | X, FALSE, GNOME_VFS_ERROR_INVALID_OPEN_MODE},
	{"d", W, TRUE, GNOME_VFS_ERROR_FILE_EXISTS},
	{"d", W, FALSE, GNOME_VFS_ERROR_IS_DIRECTORY},
	{"missing/f", W, TRUE, GNOME_VFS_ERROR_NOT_FOUND},
    };
    for (const auto &c : cases) {
	GnomeVFSHandle *handle = nullptr;
	EXPECT_EQ(gnome_vfs_create(&handle, path(c.name).c_str(), mode(c.bits),
		c.exclusive, 0644), c.expected) << c.name;
	EXPECT_EQ(handle, nullptr);
    }
    struct stat st;
    EXPECT_NE(stat(path("readonly").c_str(), &st), 0);
    EXPECT_EQ(gnome_vfs_create(nullptr, path("x").c_str(), mode(W), TRUE,
	    0644), GNOME_VFS_ERROR_BAD_PARAMETERS);
}

TEST_F(GioLayerHandle, ReadingTowardsTheEnd)
{
    writeFile("f", "0123456789");
    GnomeVFSHandle *handle = nullptr;
    ASSERT_EQ(gnome_vfs_open(&handle, path("f").c_str(), mode(R)),
	    GNOME_VFS_OK);
    GnomeVFSResult result;

    /* Zero bytes is no read at all, and does not count as the end. */
    EXPECT_EQ(readSome(handle, 0, &result), "");
    EXPECT_EQ(result, GNOME_VFS_OK);

    ASSERT_EQ(gnome_vfs_seek(handle, GNOME_VFS_SEEK_END, -3), GNOME_VFS_OK);
    EXPECT_EQ(readSome(handle, 10, &result), "789");
    EXPECT_EQ(result, GNOME_VFS_OK);
    readSome(handle, 10, &result);
    EXPECT_EQ(result, GNOME_VFS_ERROR_EOF);
    readSome(handle, 10, &result);
    EXPECT_EQ(result, GNOME_VFS_ERROR_EOF);
    EXPECT_EQ(readSome(handle, 0, &result), "");
    EXPECT_EQ(result, GNOME_VFS_OK);
    EXPECT_EQ(gnome_vfs_close(handle), GNOME_VFS_OK);
}

TEST_F(GioLayerHandle, SeekAndTell)
{
    writeFile("f", "0123456789");
    GnomeVFSHandle *handle = nullptr;
    ASSERT_EQ(gnome_vfs_open(&handle, path("f").c_str(), mode(R | W | X)),
	    GNOME_VFS_OK);
    static const struct {
	GnomeVFSSeekPosition whence;
	GnomeVFSFileOffset offset;
	GnomeVFSResult result;
	GnomeVFSFileSize after;
    } steps[] = {
	{GNOME_VFS_SEEK_START, 4, GNOME_VFS_OK, 4},
	{GNOME_VFS_SEEK_CURRENT, 2, GNOME_VFS_OK, 6},
	{GNOME_VFS_SEEK_CURRENT, -1, GNOME_VFS_OK, 5},
	{GNOME_VFS_SEEK_END, -1, GNOME_VFS_OK, 9},
	{GNOME_VFS_SEEK_END, 5, GNOME_VFS_OK, 15},
	{GNOME_VFS_SEEK_START, -1, GNOME_VFS_ERROR_BAD_PARAMETERS, 15},
	{GNOME_VFS_SEEK_CURRENT, -100, GNOME_VFS_ERROR_BAD_PARAMETERS, 15},
	{GNOME_VFS_SEEK_START, 0, GNOME_VFS_OK, 0},
    };
    for (const auto &s : steps) {
	SCOPED_TRACE("whence " + std::to_string(s.whence) + " offset "
		+ std::to_string(s.offset));
	EXPECT_EQ(gnome_vfs_seek(handle, s.whence, s.offset), s.result);
	EXPECT_EQ(position(handle), s.after);
    }

    /* Writing moves the position by what was written. */
    EXPECT_EQ(writeText(handle, "abcde"), GNOME_VFS_OK);
    EXPECT_EQ(position(handle), 5u);
    GnomeVFSFileSize done = 4711;
    EXPECT_EQ(gnome_vfs_write(handle, "", 0, &done), GNOME_VFS_OK);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(gnome_vfs_close(handle), GNOME_VFS_OK);
    EXPECT_EQ(readFile("f"), "abcde56789");
}

TEST_F(GioLayerHandle, UnseekableFile)
{
    /* Read and write on a fifo: open(2) does not block then. */
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    GnomeVFSHandle *handle = nullptr;
    ASSERT_EQ(gnome_vfs_open(&handle, path("fifo").c_str(), mode(R | W | X)),
	    GNOME_VFS_OK);
    EXPECT_EQ(gnome_vfs_seek(handle, GNOME_VFS_SEEK_START, 0),
	    GNOME_VFS_ERROR_NOT_SUPPORTED);
    GnomeVFSFileSize offset;
    EXPECT_EQ(gnome_vfs_tell(handle, &offset), GNOME_VFS_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(writeText(handle, "through"), GNOME_VFS_OK);
    GnomeVFSResult result;
    EXPECT_EQ(readSome(handle, 100, &result), "through");
    EXPECT_EQ(gnome_vfs_close(handle), GNOME_VFS_OK);
}

TEST(GioLayerNoHandle, EveryCallRefusesANullHandle)
{
    char buffer[4];
    GnomeVFSFileSize count = 4711;
    EXPECT_EQ(gnome_vfs_read(nullptr, buffer, 4, &count),
	    GNOME_VFS_ERROR_BAD_PARAMETERS);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(gnome_vfs_write(nullptr, buffer, 4, &count),
	    GNOME_VFS_ERROR_BAD_PARAMETERS);
    EXPECT_EQ(gnome_vfs_seek(nullptr, GNOME_VFS_SEEK_START, 0),
	    GNOME_VFS_ERROR_BAD_PARAMETERS);
    EXPECT_EQ(gnome_vfs_tell(nullptr, &count), GNOME_VFS_ERROR_BAD_PARAMETERS);
    EXPECT_EQ(gnome_vfs_close(nullptr), GNOME_VFS_ERROR_BAD_PARAMETERS);
}
