/*
 * giolayer_remote.cpp --
 *
 *	The GIO route, taken for every scheme but file:. The resource: scheme
 *	needs no daemon: a bundle compiled at run time and registered with
 *	GIO gives read-only files to describe, list and read, and refusals
 *	for everything that writes.
 */

#include <gio/gio.h>

#include <map>

#include "giolayer_support.h"

namespace {

const char *const prefix = "resource:///org/vokil/test";

class GioLayerRemote : public GioLayerTest {
protected:
    void SetUp() override {
	GioLayerTest::SetUp();
	if (!registered_) {
	    registerBundle();
	}
	if (!registered_) {
	    GTEST_SKIP() << "glib-compile-resources is not available";
	}
    }

    /* Compiles hello.txt and sub/inner into a bundle and registers it. */
    void registerBundle() {
	writeFile("hello.txt", "hello");
	makeDir("sub");
	writeFile("sub/inner", "inner data");
	writeFile("bundle.xml",
		"<?xml version=\"1.0\"?><gresources>"
		"<gresource prefix=\"/org/vokil/test\">"
		"<file>hello.txt</file><file>sub/inner</file>"
		"</gresource></gresources>");
	std::string target = path("bundle.gresource");
	std::string source = "--sourcedir=" + dir_;
	const char *argv[] = {"glib-compile-resources", source.c_str(),
		"--target", target.c_str(), "bundle.xml", nullptr};
	gint status = -1;
	if (!g_spawn_sync(dir_.c_str(), const_cast<char **>(argv), nullptr,
		G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
		&status, nullptr) || status != 0) {
	    return;
	}
	GResource *resource = g_resource_load(target.c_str(), nullptr);
	if (resource != nullptr) {
	    g_resources_register(resource);
	    registered_ = true;
	}
    }

    static std::string uri(const char *name) {
	return std::string(prefix) + "/" + name;
    }

    static bool registered_;
};

bool GioLayerRemote::registered_ = false;

} // namespace

TEST_F(GioLayerRemote, DescribeAndExist)
{
    InfoRecord info;
    ASSERT_EQ(gnome_vfs_get_file_info(uri("hello.txt").c_str(), info.get(),
	    GNOME_VFS_FILE_INFO_GET_MIME_TYPE), GNOME_VFS_OK);
    EXPECT_STREQ(info->name, "hello.txt");
    EXPECT_EQ(info->type, GNOME_VFS_FILE_TYPE_REGULAR);
    EXPECT_EQ(info->size, 5u);
    EXPECT_EQ(info->flags, GNOME_VFS_FILE_FLAGS_NONE);
    EXPECT_NE(info->valid_fields & GNOME_VFS_FILE_INFO_FIELDS_SIZE, 0u);
    EXPECT_NE(info->valid_fields & GNOME_VFS_FILE_INFO_FIELDS_FLAGS, 0u);
    EXPECT_STREQ(info->mime_type, "text/plain");

    ASSERT_EQ(gnome_vfs_get_file_info(uri("sub").c_str(), info.get(),
	    GNOME_VFS_FILE_INFO_GET_MIME_TYPE), GNOME_VFS_OK);
    EXPECT_EQ(info->type, GNOME_VFS_FILE_TYPE_DIRECTORY);
    EXPECT_STREQ(info->mime_type, "x-directory/normal");

    EXPECT_EQ(gnome_vfs_get_file_info(uri("missing").c_str(), info.get(),
	    GNOME_VFS_FILE_INFO_DEFAULT), GNOME_VFS_ERROR_NOT_FOUND);

    for (const char *name : {"hello.txt", "sub", "missing"}) {
	GnomeVFSURI *location = gnome_vfs_uri_new(uri(name).c_str());
	ASSERT_NE(location, nullptr);
	EXPECT_EQ(gnome_vfs_uri_exists(location),
		std::string(name) != "missing") << name;
	gnome_vfs_uri_unref(location);
    }
}

TEST_F(GioLayerRemote, ListDirectory)
{
    GnomeVFSDirectoryHandle *dir = nullptr;
    ASSERT_EQ(gnome_vfs_directory_open(&dir, prefix,
	    GNOME_VFS_FILE_INFO_DEFAULT), GNOME_VFS_OK);
    InfoRecord info;
    std::map<std::string, GnomeVFSFileType> entries;
    while (gnome_vfs_directory_read_next(dir, info.get()) == GNOME_VFS_OK) {
	entries[info->name] = info->type;
    }
    EXPECT_EQ(gnome_vfs_directory_read_next(dir, info.get()),
	    GNOME_VFS_ERROR_EOF);
    EXPECT_EQ(gnome_vfs_directory_close(dir), GNOME_VFS_OK);
    std::map<std::string, GnomeVFSFileType> expected = {
	{"hello.txt", GNOME_VFS_FILE_TYPE_REGULAR},
	{"sub", GNOME_VFS_FILE_TYPE_DIRECTORY},
    };
    EXPECT_EQ(entries, expected);

    /* Names alone: the same entries, described by nothing else. */
    ASSERT_EQ(gnome_vfs_directory_open(&dir, prefix,
	    GNOME_VFS_FILE_INFO_NAME_ONLY), GNOME_VFS_OK);
    std::map<std::string, GnomeVFSFileType> named;
    while (gnome_vfs_directory_read_next(dir, info.get()) == GNOME_VFS_OK) {
	EXPECT_EQ(info->valid_fields, GNOME_VFS_FILE_INFO_FIELDS_NONE);
	named[info->name] = info->type;
    }
    EXPECT_EQ(gnome_vfs_directory_close(dir), GNOME_VFS_OK);
    EXPECT_EQ(named, (std::map<std::string, GnomeVFSFileType>{
	{"hello.txt", GNOME_VFS_FILE_TYPE_UNKNOWN},
	{"sub", GNOME_VFS_FILE_TYPE_UNKNOWN},
    }));

    dir = nullptr;
    EXPECT_EQ(gnome_vfs_directory_open(&dir, uri("missing").c_str(),
	    GNOME_VFS_FILE_INFO_DEFAULT), GNOME_VFS_ERROR_NOT_FOUND);
    EXPECT_EQ(dir, nullptr);
}

TEST_F(GioLayerRemote, ReadSeekTell)
{
    GnomeVFSHandle *handle = nullptr;
    ASSERT_EQ(gnome_vfs_open(&handle, uri("sub/inner").c_str(),
	    GNOME_VFS_OPEN_READ), GNOME_VFS_OK);
    char buffer[32];
    GnomeVFSFileSize got = 0;
    ASSERT_EQ(gnome_vfs_read(handle, buffer, 5, &got), GNOME_VFS_OK);
    EXPECT_EQ(std::string(buffer, got), "inner");
    EXPECT_EQ(gnome_vfs_write(handle, "x", 1, &got), GNOME_VFS_ERROR_BAD_FILE);

    ASSERT_EQ(gnome_vfs_seek(handle, GNOME_VFS_SEEK_END, -4), GNOME_VFS_OK);
    GnomeVFSFileSize offset = 0;
    ASSERT_EQ(gnome_vfs_tell(handle, &offset), GNOME_VFS_OK);
    EXPECT_EQ(offset, 6u);
    ASSERT_EQ(gnome_vfs_read(handle, buffer, sizeof(buffer), &got),
	    GNOME_VFS_OK);
    EXPECT_EQ(std::string(buffer, got), "data");
    EXPECT_EQ(gnome_vfs_read(handle, buffer, sizeof(buffer), &got),
	    GNOME_VFS_ERROR_EOF);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(gnome_vfs_close(handle), GNOME_VFS_OK);
}

TEST_F(GioLayerRemote, WritingIsRefused)
{
    GnomeVFSHandle *handle = nullptr;
    EXPECT_EQ(gnome_vfs_open(&handle, uri("hello.txt").c_str(),
	    GNOME_VFS_OPEN_WRITE), GNOME_VFS_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(gnome_vfs_create(&handle, uri("new").c_str(),
	    GNOME_VFS_OPEN_WRITE, TRUE, 0644), GNOME_VFS_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(handle, nullptr);

    static const struct {
	GnomeVFSResult (*call)(const char *);
	const char *name;
	GnomeVFSResult expected;
    } cases[] = {
	{gnome_vfs_unlink, "hello.txt", GNOME_VFS_ERROR_NOT_SUPPORTED},
	{gnome_vfs_unlink, "sub", GNOME_VFS_ERROR_IS_DIRECTORY},
	{gnome_vfs_unlink, "missing", GNOME_VFS_ERROR_NOT_FOUND},
	{gnome_vfs_remove_directory, "hello.txt", GNOME_VFS_ERROR_NOT_A_DIRECTORY},
	{gnome_vfs_remove_directory, "sub", GNOME_VFS_ERROR_NOT_SUPPORTED},
    };
    for (const auto &c : cases) {
	EXPECT_EQ(c.call(uri(c.name).c_str()), c.expected) << c.name;
    }
    EXPECT_EQ(gnome_vfs_make_directory(uri("newdir").c_str(), 0755),
	    GNOME_VFS_ERROR_NOT_SUPPORTED);
}
