/*
 * giolayer_remote.cpp --
 *
 *	The GIO route, taken for every scheme but file:. The resource: scheme
 *	needs no daemon: a bundle compiled at run time and registered with
 *	GIO gives read-only files to describe, list and read, and refusals
 *	for everything that writes. Also what the GIO backend does with what
 *	other backends answer: a fast content type alone, a location that
 *	is not mounted, a password in GIO's message.
 */

#include <gio/gio.h>

#include <map>

#include "backend.h"
#include "describe.h"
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

using giolayer::FileType;
using giolayer::Info;
using giolayer::Result;

TEST_F(GioLayerRemote, DescribeAndExist)
{
    giolayer::DescribeOptions withMime{false, true};
    giolayer::Expected<Info> info = at(uri("hello.txt")).describe(withMime);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "hello.txt");
    EXPECT_EQ(info->type, FileType::Regular);
    EXPECT_EQ(info->size, 5u);
    ASSERT_TRUE(info->flags);
    EXPECT_FALSE(info->flags->local);
    EXPECT_FALSE(info->flags->symlink);
    EXPECT_EQ(info->mimeType, "text/plain");

    info = at(uri("sub")).describe(withMime);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->type, FileType::Directory);
    EXPECT_EQ(info->mimeType, "x-directory/normal");

    EXPECT_EQ(at(uri("missing")).describe({}).result(), Result::NotFound);

    for (const char *name : {"hello.txt", "sub", "missing"}) {
	giolayer::Location where = at(uri(name));
	ASSERT_TRUE(where.isLocation());
	EXPECT_EQ(where.exists(), std::string(name) != "missing") << name;
    }
}

TEST_F(GioLayerRemote, ListDirectory)
{
    auto listAll = [](giolayer::DescribeOptions options) {
	std::map<std::string, Info> entries;
	auto dir = at(prefix).list(options);
	EXPECT_TRUE(dir);
	if (!dir) {
	    return entries;
	}
	giolayer::Expected<Info> entry = dir.value()->next();
	for (; entry; entry = dir.value()->next()) {
	    entries[entry->name] = entry.value();
	}
	EXPECT_EQ(entry.result(), Result::Eof);
	EXPECT_EQ(dir.value()->next().result(), Result::Eof);
	return entries;
    };

    std::map<std::string, Info> entries = listAll({});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries["hello.txt"].type, FileType::Regular);
    EXPECT_EQ(entries["sub"].type, FileType::Directory);

    /* Names alone: the same entries, described by nothing else. */
    entries = listAll({true, false});
    ASSERT_EQ(entries.size(), 2u);
    for (const auto &entry : entries) {
	EXPECT_FALSE(entry.second.type) << entry.first;
	EXPECT_FALSE(entry.second.flags) << entry.first;
	EXPECT_FALSE(entry.second.size) << entry.first;
    }
    EXPECT_EQ(entries.count("hello.txt") + entries.count("sub"), 2u);

    EXPECT_EQ(at(uri("missing")).list({}).result(), Result::NotFound);
}

TEST_F(GioLayerRemote, ReadSeekTell)
{
    auto file = at(uri("sub/inner")).open(giolayer::OpenMode{true});
    ASSERT_TRUE(file);
    giolayer::File &f = *file.value();
    char buffer[32];
    giolayer::Expected<std::size_t> got = f.read(buffer, 5);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(buffer, got.value()), "inner");
    EXPECT_EQ(f.write("x", 1).result(), Result::BadFile);

    ASSERT_TRUE(f.seek(giolayer::SeekOrigin::End, -4));
    EXPECT_EQ(f.tell().value(), 6u);
    /* Before the start is refused, and the position stays. */
    EXPECT_EQ(f.seek(giolayer::SeekOrigin::End, -11).result(),
	    Result::BadParameters);
    EXPECT_EQ(f.seek(giolayer::SeekOrigin::Current, -7).result(),
	    Result::BadParameters);
    EXPECT_EQ(f.tell().value(), 6u);
    got = f.read(buffer, sizeof(buffer));
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(buffer, got.value()), "data");
    EXPECT_EQ(f.read(buffer, sizeof(buffer)).result(), Result::Eof);
    EXPECT_TRUE(f.close());
}

TEST_F(GioLayerRemote, WritingIsRefused)
{
    /* Opening for writing looks first: the resource says no one may. */
    EXPECT_EQ(at(uri("hello.txt")).open(giolayer::OpenMode{false, true})
	    .result(), Result::AccessDenied);
    EXPECT_EQ(at(uri("missing")).open(giolayer::OpenMode{false, true})
	    .result(), Result::NotFound);
    EXPECT_EQ(at(uri("sub")).open(giolayer::OpenMode{true, true, true})
	    .result(), Result::IsDirectory);
    EXPECT_EQ(at(uri("new")).create(giolayer::OpenMode{false, true}, true,
	    0644).result(), Result::NotSupported);

    enum class Op { Remove, RemoveDir };
    static const struct {
	Op op;
	const char *name;
	Result expected;
    } cases[] = {
	{Op::Remove, "hello.txt", Result::NotSupported},
	{Op::Remove, "sub", Result::IsDirectory},
	{Op::Remove, "missing", Result::NotFound},
	{Op::RemoveDir, "hello.txt", Result::NotADirectory},
	{Op::RemoveDir, "sub", Result::NotSupported},
    };
    for (const auto &c : cases) {
	giolayer::Location where = at(uri(c.name));
	giolayer::Status status = c.op == Op::Remove ? where.remove()
		: where.removeDirectory();
	EXPECT_EQ(status.result(), c.expected) << c.name;
    }
    EXPECT_EQ(at(uri("newdir")).makeDirectory(0755).result(),
	    Result::NotSupported);
}

TEST(GioLayerMime, FastContentTypeWhereTheBackendGivesNoOther)
{
    /* What sftp and ftp answer: a type guessed from the name alone. */
    vokil::GObj<GFileInfo> fileInfo(g_file_info_new());
    g_file_info_set_file_type(fileInfo.get(), G_FILE_TYPE_REGULAR);
    g_file_info_set_attribute_string(fileInfo.get(),
	    G_FILE_ATTRIBUTE_STANDARD_FAST_CONTENT_TYPE, "text/html");
    giolayer::DescribeOptions withMime{false, true};
    giolayer::Expected<Info> info = giolayer::describeGio(fileInfo.get(),
	    "page.html", withMime);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->mimeType, "text/html");

    /* The full content type wins where there is one. */
    g_file_info_set_content_type(fileInfo.get(), "text/plain");
    info = giolayer::describeGio(fileInfo.get(), "page.html", withMime);
    EXPECT_EQ(info->mimeType, "text/plain");
}

TEST(GioLayerCalls, NotMountedIsMountedAndTriedOnce)
{
    vokil::GObj<GFile> file(g_file_new_for_uri("sftp://nobody@127.0.0.1:9/x"));
    int calls = 0;
    giolayer::Status status = giolayer::callGio(file.get(), "s3cret",
	    [&](GError **error) {
		calls++;
		g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_MOUNTED,
			"not mounted");
		return false;
	    });
    /* The mount cannot succeed here; its failure is the call's. */
    EXPECT_FALSE(status);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(status.detail().find("s3cret"), std::string::npos);

    calls = 0;
    status = giolayer::callGio(file.get(), "s3cret", [&](GError **) {
	return ++calls > 0;
    });
    EXPECT_TRUE(status);
    EXPECT_EQ(calls, 1);
}

TEST(GioLayerPasswords, NeverInAMessage)
{
    vokil::GObj<GFile> file(g_file_new_for_uri("ftp://u@127.0.0.1:9/x"));
    giolayer::Status status = giolayer::callGio(file.get(), "p@ss word",
	    [](GError **error) {
		g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED,
			"login as u:p@ss word or u:p%40ss%20word refused");
		return false;
	    });
    EXPECT_EQ(status.result(), Result::Generic);
    EXPECT_EQ(status.detail(), "login as u:*** or u:*** refused");

    EXPECT_EQ(giolayer::shownText("ftp://u:secret@host/d"), "ftp://u@host/d");
    EXPECT_EQ(giolayer::shownText("/local/u:secret@host"),
	    "/local/u:secret@host");
}
