/*
 * giolayer_info.cpp --
 *
 *	Describing real files: the facts known for each kind of file,
 *	symbolic links described as themselves, MIME types in GnomeVFS's
 *	spelling, and the record's name.
 */

#include <sys/socket.h>
#include <sys/un.h>

#include "giolayer_support.h"

using GioLayerInfo = GioLayerTest;
using giolayer::FileType;
using giolayer::Info;
using giolayer::Result;

namespace {

constexpr giolayer::DescribeOptions plain{};
constexpr giolayer::DescribeOptions withMime{false, true};

/* The description of a file that must be there. */
Info
describe(const std::string &text, giolayer::DescribeOptions options = plain)
{
    giolayer::Expected<Info> info = at(text).describe(options);
    EXPECT_TRUE(info) << text << ": " << info.result();
    return info ? info.value() : Info{};
}

} // namespace

TEST_F(GioLayerInfo, RegularFile)
{
    writeFile("f.txt", "hello");
    Info info = describe(path("f.txt"));
    EXPECT_EQ(info.name, "f.txt");
    EXPECT_EQ(info.type, FileType::Regular);
    ASSERT_TRUE(info.flags);
    EXPECT_TRUE(info.flags->local);
    EXPECT_FALSE(info.flags->symlink);
    EXPECT_EQ(info.size, 5u);
    EXPECT_FALSE(info.symlinkTarget);
    EXPECT_FALSE(info.mimeType);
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
	FileType type;
	const char *mime;
    } cases[] = {
	{"d", FileType::Directory, "x-directory/normal"},
	{"fifo", FileType::Fifo, "x-special/fifo"},
	{"s", FileType::Socket, "x-special/socket"},
    };
    for (const auto &c : cases) {
	Info info = describe(path(c.name), withMime);
	EXPECT_EQ(info.type, c.type) << c.name;
	EXPECT_EQ(info.mimeType, c.mime) << c.name;
	EXPECT_TRUE(info.size) << c.name;
    }
    close(sock);

    Info null = describe("/dev/null", withMime);
    EXPECT_EQ(null.type, FileType::CharDevice);
    EXPECT_EQ(null.mimeType, "x-special/device-char");
}

TEST(GioLayerTypeWords, OneWordPerType)
{
    static const struct {
	FileType type;
	const char *word;
    } cases[] = {
	{FileType::Unknown, "unknown"}, {FileType::Regular, "regular"},
	{FileType::Directory, "directory"}, {FileType::Fifo, "fifo"},
	{FileType::Socket, "socket"}, {FileType::CharDevice, "charDevice"},
	{FileType::BlockDevice, "blockDevice"},
	{FileType::SymbolicLink, "symbolicLink"},
    };
    for (const auto &c : cases) {
	EXPECT_STREQ(giolayer::fileTypeWord(c.type), c.word);
    }
}

TEST_F(GioLayerInfo, MimeTypeOnlyWhenAsked)
{
    writeFile("notes.txt", "plain words\n");
    EXPECT_FALSE(describe(path("notes.txt")).mimeType);
    EXPECT_EQ(describe(path("notes.txt"), withMime).mimeType, "text/plain");
}

TEST_F(GioLayerInfo, SymbolicLinkDescribedAsItself)
{
    writeFile("target.txt", "0123456789");
    makeLink("target.txt", "link");

    Info info = describe(path("link"), withMime);
    EXPECT_EQ(info.type, FileType::SymbolicLink);
    ASSERT_TRUE(info.flags);
    EXPECT_TRUE(info.flags->symlink);
    EXPECT_TRUE(info.flags->local);
    EXPECT_EQ(info.symlinkTarget, "target.txt");
    EXPECT_EQ(info.size, std::strlen("target.txt"));
    EXPECT_EQ(info.mimeType, "x-special/symlink");

    /* The file behind it knows nothing of the link. */
    Info target = describe(path("target.txt"));
    EXPECT_FALSE(target.flags->symlink);
    EXPECT_FALSE(target.symlinkTarget);
}

TEST_F(GioLayerInfo, LinksThatLeadNowhereAreLinks)
{
    makeLink("missing", "dangling");
    makeLink("loop2", "loop1");
    makeLink("loop1", "loop2");

    /* A dangling link, or a loop, is an ordinary link, never followed. */
    Info info = describe(path("dangling"));
    EXPECT_EQ(info.type, FileType::SymbolicLink);
    EXPECT_EQ(info.symlinkTarget, "missing");
    info = describe(path("loop1"));
    EXPECT_EQ(info.type, FileType::SymbolicLink);
    EXPECT_EQ(info.symlinkTarget, "loop2");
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
	Info info = describe(c.text);
	EXPECT_EQ(info.name, c.name) << c.text;
	EXPECT_EQ(info.type, FileType::Directory) << c.text;
    }
}

TEST_F(GioLayerInfo, RelativePathAgainstCurrentDirectory)
{
    writeFile("rel.txt", "abc");
    char *old = g_get_current_dir();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    giolayer::Expected<Info> plainName = at("rel.txt").describe(plain);
    giolayer::Expected<Info> dotted = at("./rel.txt").describe(plain);
    ASSERT_EQ(chdir(old), 0);
    g_free(old);
    ASSERT_TRUE(plainName);
    ASSERT_TRUE(dotted);
    EXPECT_EQ(plainName->size, 3u);
    EXPECT_EQ(dotted->size, 3u);
}

TEST_F(GioLayerInfo, Failures)
{
    writeFile("file", "");
    const struct {
	std::string text;
	Result expected;
    } cases[] = {
	{path("missing"), Result::NotFound},
	{path("file/"), Result::NotADirectory},
	{"file://" + path("file/"), Result::NotADirectory},
	{path("file/x"), Result::NotADirectory},
	{path(std::string(300, 'n')), Result::NameTooLong},
	/* Text that names no location: GnomeVFS said unsupported here. */
	{"", Result::NotSupported},
	{"nosuchscheme:/x", Result::NotSupported},
	{"file:///bad%zzescape", Result::InvalidURI},
    };
    for (const auto &c : cases) {
	EXPECT_EQ(at(c.text).describe(plain).result(), c.expected) << c.text;
    }
}

TEST_F(GioLayerInfo, AccessDeniedInsideUnsearchableDirectory)
{
    if (isRoot()) {
	GTEST_SKIP() << "root is never refused";
    }
    makeDir("locked");
    writeFile("locked/f", "");
    ASSERT_EQ(chmod(path("locked").c_str(), 0), 0);
    EXPECT_EQ(at(path("locked/f")).describe(plain).result(),
	    Result::AccessDenied);
}
