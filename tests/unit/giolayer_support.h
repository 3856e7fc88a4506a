/*
 * giolayer_support.h --
 *
 *	The fixture of the GIO layer's tests: every test runs in a fresh
 *	temporary directory, removed with all it holds in teardown, under
 *	umask 022.
 */

#ifndef VOKIL_GIOLAYER_SUPPORT_H
#define VOKIL_GIOLAYER_SUPPORT_H

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "location.h"

class GioLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
	oldMask_ = umask(022);
	char *dir = g_dir_make_tmp("giolayer-XXXXXX", nullptr);
	ASSERT_NE(dir, nullptr);
	dir_ = dir;
	g_free(dir);
	giolayer::initialize();
    }

    void TearDown() override {
	/* Restore search and write rights that a test took away. */
	nftw(dir_.c_str(), [](const char *p, const struct stat *st, int type,
		struct FTW *) {
	    if (type == FTW_D || type == FTW_DNR) {
		chmod(p, st->st_mode | 0700);
	    }
	    return 0;
	}, 16, FTW_PHYS);
	nftw(dir_.c_str(), [](const char *p, const struct stat *, int,
		struct FTW *) { return remove(p); }, 16, FTW_DEPTH | FTW_PHYS);
	umask(oldMask_);
    }

    std::string path(const std::string &name) const {
	return dir_ + "/" + name;
    }

    void writeFile(const std::string &name, const std::string &content) {
	ASSERT_TRUE(g_file_set_contents(path(name).c_str(), content.data(),
		content.size(), nullptr));
    }

    std::string readFile(const std::string &name) {
	char *data = nullptr;
	gsize length = 0;
	if (!g_file_get_contents(path(name).c_str(), &data, &length, nullptr)) {
	    return "<missing>";
	}
	std::string content(data, length);
	g_free(data);
	return content;
    }

    void makeDir(const std::string &name) {
	ASSERT_EQ(g_mkdir(path(name).c_str(), 0755), 0);
    }

    void makeLink(const std::string &target, const std::string &name) {
	ASSERT_EQ(symlink(target.c_str(), path(name).c_str()), 0);
    }

    static bool isRoot() { return geteuid() == 0; }

    std::string dir_;

private:
    mode_t oldMask_ = 022;
};

/* The location of a text, taken as written. */
inline giolayer::Location
at(const std::string &text)
{
    return giolayer::Location::fromText(text);
}

/* Results print as their names in failure messages. */
namespace giolayer {
inline std::ostream &
operator<<(std::ostream &out, Result result)
{
    return out << resultName(result);
}
} // namespace giolayer

#endif /* VOKIL_GIOLAYER_SUPPORT_H */
