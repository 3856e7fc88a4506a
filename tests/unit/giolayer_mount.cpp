/*
 * giolayer_mount.cpp --
 *
 *	Mounting on demand against real servers on 127.0.0.1. Runs only in
 *	the session that tests/remote/run-tests.sh makes (VOKIL_REMOTE_*
 *	set, gvfsd on its private bus); skipped anywhere else.
 */

#include <cstdlib>
#include <string>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "mount.h"

namespace {

using giolayer::Result;
using giolayer::Status;

std::string env(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

struct FileRef {
    explicit FileRef(const std::string &uri) : file(g_file_new_for_uri(uri.c_str())) {}
    ~FileRef() { g_object_unref(file); }
    FileRef(const FileRef &) = delete;
    FileRef &operator=(const FileRef &) = delete;
    GFile *file;
};

Status mount(const std::string &uri, const std::string &password = "")
{
    FileRef where(uri);
    return giolayer::mountEnclosingVolume(where.file, password);
}

void unmount(const std::string &uri)
{
    std::string command = "gio mount -u '" + uri + "' 2>/dev/null";
    (void)std::system(command.c_str());
}

/* Unmounts everything of the session and waits (5 s at most) until done. */
void unmountAll()
{
    (void)std::system("gio mount -l | sed -n 's/^Mount([0-9]*): .* -> //p'"
		      " | xargs -r -n1 gio mount -u 2>/dev/null;"
		      " i=0; while gio mount -l | grep -q '^Mount(' && [ $i -lt 50 ];"
		      " do sleep 0.1; i=$((i + 1)); done");
}

/*
 * The size of uri, queried as the file layer does: a stale mount is
 * caught up with and retried, a location not mounted is mounted once.
 * -1 when the query still failed; what it said in *said.
 */
goffset sizeOf(const std::string &uri, std::string *said)
{
    FileRef where(uri);
    int stale = 0;
    bool mounted = false;
    for (;;) {
	GError *error = nullptr;
	GFileInfo *info = g_file_query_info(where.file, G_FILE_ATTRIBUTE_STANDARD_SIZE,
		G_FILE_QUERY_INFO_NONE, nullptr, &error);
	if (info) {
	    goffset size = g_file_info_get_size(info);
	    g_object_unref(info);
	    return size;
	}
	*said = error->message;
	bool isStale = giolayer::staleMount(error);
	bool notMounted = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_MOUNTED);
	g_error_free(error);
	if (isStale && stale++ < giolayer::staleMountRetries) {
	    giolayer::refreshMounts();
	} else if (notMounted && !mounted) {
	    mounted = true;
	    Status status = giolayer::mountEnclosingVolume(where.file, "");
	    if (!status) {
		*said = status.detail();
		return -1;
	    }
	} else {
	    return -1;
	}
    }
}

class Mount : public ::testing::Test {
protected:
    void SetUp() override {
	if (env("VOKIL_REMOTE_SFTP").empty()) {
	    GTEST_SKIP() << "no servers: run through tests/remote/run-tests.sh";
	}
    }
    std::string ftpUser() { return env("VOKIL_REMOTE_FTP") + "/"; }
    std::string ftpAnonymous() { return env("VOKIL_REMOTE_FTP_ANON") + "/"; }
    std::string sftpShare() { return env("VOKIL_REMOTE_SFTP") + "/"; }
};

TEST_F(Mount, AnonymousPasswordAndAlreadyMounted)
{
    unmount(ftpAnonymous());
    unmount(ftpUser());
    EXPECT_TRUE(mount(ftpAnonymous()).ok());
    EXPECT_TRUE(mount(ftpAnonymous()).ok());
    Status user = mount(ftpUser(), env("VOKIL_REMOTE_FTP_PASSWORD"));
    EXPECT_TRUE(user.ok()) << user.detail();
    /* No password where one is needed and anonymous login is not offered. */
    unmount(ftpUser());
    Status none = mount(ftpUser());
    EXPECT_EQ(none.result(), Result::LoginFailed);
    EXPECT_NE(none.detail().find("none was given"), std::string::npos) << none.detail();
}

TEST_F(Mount, WrongPasswordIsLoginFailedAndNeverShown)
{
    std::string uri = ftpUser();
    uri.replace(uri.find("vokil@"), 6, "nobody@");
    Status status = mount(uri, "Wrong-Secret");
    EXPECT_EQ(status.result(), Result::LoginFailed);
    EXPECT_FALSE(status.detail().empty());
    EXPECT_EQ(status.detail().find("Wrong-Secret"), std::string::npos) << status.detail();
}

TEST_F(Mount, UnknownHostKeyIsRefused)
{
    /* GVfs's ssh reuses an open connection to the same address and port
     * without checking the key again: none may be open. */
    unmountAll();
    Status status = mount("sftp://vokil-askhost:" + env("VOKIL_REMOTE_SSH_PORT") + "/");
    EXPECT_EQ(status.result(), Result::LoginFailed);
    EXPECT_NE(status.detail().find("answered no"), std::string::npos) << status.detail();
}

TEST_F(Mount, NothingListening)
{
    for (const char *scheme : {"sftp", "dav", "ftp"}) {
	Status status = mount(std::string(scheme) + "://127.0.0.1:"
		+ env("VOKIL_REMOTE_DEAD_PORT") + "/x");
	EXPECT_EQ(status.result(), Result::ServiceNotAvailable) << scheme;
	EXPECT_NE(status.detail().find("refused"), std::string::npos)
	    << scheme << ": " << status.detail();
    }
}

TEST_F(Mount, WebDavFileAndMissingFile)
{
    std::string dav = env("VOKIL_REMOTE_DAV");
    std::string dir = env("VOKIL_REMOTE_DAV_DIR") + "/mountdir";
    g_mkdir_with_parents(dir.c_str(), 0755);
    ASSERT_TRUE(g_file_set_contents((dir + "/f.txt").c_str(), "x", 1, nullptr));
    unmount(dav + "/");
    Status file = mount(dav + "/mountdir/f.txt");
    EXPECT_TRUE(file.ok()) << file.detail();
    unmount(dav + "/");
    Status missing = mount(dav + "/mountdir/none/deeper.txt");
    EXPECT_TRUE(missing.ok()) << missing.detail();
}

TEST_F(Mount, UnmountedAndMountedAgainBehindOurBack)
{
    std::string path = env("VOKIL_REMOTE_SFTP_DIR") + "/stale.txt";
    ASSERT_TRUE(g_file_set_contents(path.c_str(), "12345", 5, nullptr));
    std::string uri = env("VOKIL_REMOTE_SFTP") + "/stale.txt";
    std::string said;
    EXPECT_EQ(sizeOf(uri, &said), 5) << said;
    unmount(sftpShare());
    EXPECT_EQ(sizeOf(uri, &said), 5) << said;
    unmount(sftpShare());
    std::string command = "gio mount '" + sftpShare() + "' </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(sizeOf(uri, &said), 5) << said;
}

TEST(MountErrors, StaleMountSigns)
{
    GError *gone = g_error_new_literal(G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
	    "Object does not exist at path /org/gtk/vfs/mount/1");
    GError *missing = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "gone");
    EXPECT_TRUE(giolayer::staleMount(gone));
    EXPECT_FALSE(giolayer::staleMount(missing));
    EXPECT_FALSE(giolayer::staleMount(nullptr));
    g_error_free(gone);
    g_error_free(missing);
}

} // namespace
