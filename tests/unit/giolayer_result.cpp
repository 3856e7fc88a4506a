/*
 * giolayer_result.cpp --
 *
 *	Result descriptions and names: the texts scripts see, including the
 *	two read-only texts that differ by a hyphen, the errorCode words, and
 *	the values outside the enum.
 */

#include <csignal>

#include "giolayer_support.h"

TEST(GioLayerResult, DescriptionTexts)
{
    static const struct {
	int result;
	const char *text;
    } cases[] = {
	{GNOME_VFS_OK, "No error"},
	{GNOME_VFS_ERROR_NOT_FOUND, "File not found"},
	{GNOME_VFS_ERROR_BAD_FILE, "Bad file handle"},
	{GNOME_VFS_ERROR_READ_ONLY, "Read-only file system"},
	{GNOME_VFS_ERROR_INVALID_URI, "Invalid URI"},
	{GNOME_VFS_ERROR_EOF, "End of file"},
	{GNOME_VFS_ERROR_FILE_EXISTS, "File exists"},
	{GNOME_VFS_ERROR_READ_ONLY_FILE_SYSTEM, "Read only file system"},
	{GNOME_VFS_ERROR_SERVICE_OBSOLETE, "Request obsoletes service's data"},
	{GNOME_VFS_ERROR_NOT_A_SYMBOLIC_LINK, "Not a symbolic link"},
	{GNOME_VFS_NUM_ERRORS, "Unknown error"},
	{-1, "Unknown error"},
	{1000, "Unknown error"},
    };
    for (const auto &c : cases) {
	EXPECT_STREQ(gnome_vfs_result_to_string(
		static_cast<GnomeVFSResult>(c.result)), c.text)
		<< "result " << c.result;
    }
}

TEST(GioLayerResult, Names)
{
    static const struct {
	int result;
	const char *name;
    } cases[] = {
	{GNOME_VFS_OK, "OK"},
	{GNOME_VFS_ERROR_NOT_FOUND, "NOT_FOUND"},
	{GNOME_VFS_ERROR_READ_ONLY, "READ_ONLY"},
	{GNOME_VFS_ERROR_EOF, "EOF"},
	{GNOME_VFS_ERROR_FILE_EXISTS, "FILE_EXISTS"},
	{GNOME_VFS_ERROR_ACCESS_DENIED, "ACCESS_DENIED"},
	{GNOME_VFS_ERROR_READ_ONLY_FILE_SYSTEM, "READ_ONLY_FILE_SYSTEM"},
	{GNOME_VFS_ERROR_NOT_A_SYMBOLIC_LINK, "NOT_A_SYMBOLIC_LINK"},
	{GNOME_VFS_NUM_ERRORS, "UNKNOWN"},
	{-1, "UNKNOWN"},
    };
    for (const auto &c : cases) {
	EXPECT_STREQ(gnome_vfs_result_name(
		static_cast<GnomeVFSResult>(c.result)), c.name)
		<< "result " << c.result;
    }
}

TEST(GioLayerResult, InitIgnoresBrokenPipes)
{
    EXPECT_TRUE(gnome_vfs_init());
    EXPECT_TRUE(gnome_vfs_init());
    struct sigaction action;
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_IGN);
}
