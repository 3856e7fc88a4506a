/*
 * giolayer_handle.cpp --
 *
 *	Open files on real files: every open mode's truncation and access,
 *	create with and without exclusion, reads at and near the end, seek
 *	and tell, and calls on a closed file; and the rules every backend's
 *	files keep: complete writes, no seeking before the start.
 */

#include <algorithm>
#include <cstdint>

#include "giolayer_support.h"

using GioLayerHandle = GioLayerTest;
using giolayer::File;
using giolayer::OpenMode;
using giolayer::Result;
using giolayer::SeekOrigin;

namespace {

constexpr int R = 1, W = 2, X = 4;

OpenMode
mode(int bits)
{
    return OpenMode{(bits & R) != 0, (bits & W) != 0, (bits & X) != 0};
}

using Opened = giolayer::Expected<std::unique_ptr<File>>;

/* Reads up to n bytes; the text read, or "" with the result in *result. */
std::string
readSome(File &file, std::size_t n, Result *result)
{
    std::string buffer(n, '\0');
    giolayer::Expected<std::size_t> got = file.read(&buffer[0], n);
    *result = got.result();
    buffer.resize(got ? got.value() : 0);
    return buffer;
}

Result
writeText(File &file, const std::string &text)
{
    return file.write(text.data(), text.size()).result();
}

std::uint64_t
position(File &file)
{
    giolayer::Expected<std::uint64_t> offset = file.tell();
    EXPECT_TRUE(offset);
    return offset ? offset.value() : 4711;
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
	Result open, read, write;
	const char *after;
    } cases[] = {
	{R, Result::Ok, Result::Ok, Result::BadFile, "0123456789"},
	{R | X, Result::Ok, Result::Ok, Result::BadFile, "0123456789"},
	{W, Result::Ok, Result::BadFile, Result::Ok, "ab"},
	{W | X, Result::Ok, Result::BadFile, Result::Ok, "ab23456789"},
	{R | W, Result::Ok, Result::Eof, Result::Ok, "ab"},
	{R | W | X, Result::Ok, Result::Ok, Result::Ok, "0123ab6789"},
	{0, Result::InvalidOpenMode, {}, {}, "0123456789"},
	{X, Result::InvalidOpenMode, {}, {}, "0123456789"},
    };
    for (const auto &c : cases) {
	SCOPED_TRACE("mode " + std::to_string(c.bits));
	writeFile("f", "0123456789");
	Opened file = at(path("f")).open(mode(c.bits));
	ASSERT_EQ(file.result(), c.open);
	if (file) {
	    Result result;
	    std::string got = readSome(*file.value(), 4, &result);
	    EXPECT_EQ(result, c.read);
	    if (result == Result::Ok) {
		EXPECT_EQ(got, "0123");
	    }
	    EXPECT_EQ(writeText(*file.value(), "ab"), c.write);
	    EXPECT_TRUE(file.value()->close());
	}
	EXPECT_EQ(readFile("f"), c.after);
    }
}

TEST_F(GioLayerHandle, OpenRefusals)
{
    makeDir("d");
    const struct {
	std::string text;
	int bits;
	Result expected;
    } cases[] = {
	{path("missing"), R, Result::NotFound},
	{path("missing"), W, Result::NotFound},
	{path("d"), R, Result::IsDirectory},
	{path("d"), R | W | X, Result::IsDirectory},
	{"", R, Result::InvalidURI},
	{"nosuchscheme:/x", R, Result::InvalidURI},
    };
    for (const auto &c : cases) {
	EXPECT_EQ(at(c.text).open(mode(c.bits)).result(), c.expected)
		<< c.text;
    }
    struct stat st;
    EXPECT_NE(stat(path("missing").c_str(), &st), 0);
}

TEST_F(GioLayerHandle, Create)
{
    /* A new file gets perm less the umask. */
    Opened file = at(path("private")).create(mode(W), true, 0600);
    ASSERT_TRUE(file);
    EXPECT_EQ(writeText(*file.value(), "secret"), Result::Ok);
    Result result;
    readSome(*file.value(), 1, &result);
    EXPECT_EQ(result, Result::BadFile);
    EXPECT_TRUE(file.value()->close());
    file = at(path("shared")).create(mode(W | X), true, 0777);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file.value()->close());
    struct stat st;
    ASSERT_EQ(stat(path("private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(stat(path("shared").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    /* Exclusive creation leaves an existing file alone. */
    EXPECT_EQ(at(path("private")).create(mode(W), true, 0644).result(),
	    Result::FileExists);
    EXPECT_EQ(readFile("private"), "secret");

    /* Otherwise the file is truncated in place and keeps its mode. */
    file = at(path("private")).create(mode(W), false, 0644);
    ASSERT_TRUE(file);
    EXPECT_EQ(readFile("private"), "");
    EXPECT_EQ(writeText(*file.value(), "new"), Result::Ok);
    EXPECT_TRUE(file.value()->close());
    EXPECT_EQ(readFile("private"), "new");
    ASSERT_EQ(stat(path("private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    /* Reading as well as writing. */
    file = at(path("rw")).create(mode(R | W | X), true, 0644);
    ASSERT_TRUE(file);
    EXPECT_EQ(writeText(*file.value(), "both"), Result::Ok);
    EXPECT_TRUE(file.value()->seek(SeekOrigin::Start, 0));
    EXPECT_EQ(readSome(*file.value(), 10, &result), "both");
    EXPECT_TRUE(file.value()->close());
}

TEST_F(GioLayerHandle, CreateRefusals)
{
    makeDir("d");
    const struct {
	std::string name;
	int bits;
	bool exclusive;
	Result expected;
    } cases[] = {
	{"readonly", R, true, Result::InvalidOpenMode},
	{"readonly", R | X, false, Result::InvalidOpenMode},
	{"d", W, true, Result::FileExists},
	{"d", W, false, Result::IsDirectory},
	{"missing/f", W, true, Result::NotFound},
    };
    for (const auto &c : cases) {
	EXPECT_EQ(at(path(c.name)).create(mode(c.bits), c.exclusive, 0644)
		.result(), c.expected) << c.name;
    }
    struct stat st;
    EXPECT_NE(stat(path("readonly").c_str(), &st), 0);
}

TEST_F(GioLayerHandle, ReadingTowardsTheEnd)
{
    writeFile("f", "0123456789");
    Opened file = at(path("f")).open(mode(R));
    ASSERT_TRUE(file);
    File &f = *file.value();
    Result result;

    /* Zero bytes is no read at all, and does not count as the end. */
    EXPECT_EQ(readSome(f, 0, &result), "");
    EXPECT_EQ(result, Result::Ok);

    ASSERT_TRUE(f.seek(SeekOrigin::End, -3));
    EXPECT_EQ(readSome(f, 10, &result), "789");
    EXPECT_EQ(result, Result::Ok);
    readSome(f, 10, &result);
    EXPECT_EQ(result, Result::Eof);
    readSome(f, 10, &result);
    EXPECT_EQ(result, Result::Eof);
    EXPECT_EQ(readSome(f, 0, &result), "");
    EXPECT_EQ(result, Result::Ok);
    EXPECT_TRUE(f.close());
}

TEST_F(GioLayerHandle, SeekAndTell)
{
    writeFile("f", "0123456789");
    Opened file = at(path("f")).open(mode(R | W | X));
    ASSERT_TRUE(file);
    File &f = *file.value();
    static const struct {
	SeekOrigin origin;
	std::int64_t offset;
	Result result;
	std::uint64_t after;
    } steps[] = {
	{SeekOrigin::Start, 4, Result::Ok, 4},
	{SeekOrigin::Current, 2, Result::Ok, 6},
	{SeekOrigin::Current, -1, Result::Ok, 5},
	{SeekOrigin::End, -1, Result::Ok, 9},
	{SeekOrigin::End, 5, Result::Ok, 15},
	{SeekOrigin::Start, -1, Result::BadParameters, 15},
	{SeekOrigin::Current, -100, Result::BadParameters, 15},
	{SeekOrigin::End, -100, Result::BadParameters, 15},
	{SeekOrigin::Current, INT64_MAX, Result::BadParameters, 15},
	{SeekOrigin::Start, 0, Result::Ok, 0},
    };
    for (const auto &s : steps) {
	SCOPED_TRACE("origin " + std::to_string(static_cast<int>(s.origin))
		+ " offset " + std::to_string(s.offset));
	EXPECT_EQ(f.seek(s.origin, s.offset).result(), s.result);
	EXPECT_EQ(position(f), s.after);
    }

    /* Writing moves the position by what was written. */
    EXPECT_EQ(writeText(f, "abcde"), Result::Ok);
    EXPECT_EQ(position(f), 5u);
    EXPECT_EQ(writeText(f, ""), Result::Ok);
    EXPECT_TRUE(f.close());
    EXPECT_EQ(readFile("f"), "abcde56789");
}

TEST_F(GioLayerHandle, UnseekableFile)
{
    /* Read and write on a fifo: open(2) does not block then. */
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    Opened file = at(path("fifo")).open(mode(R | W | X));
    ASSERT_TRUE(file);
    File &f = *file.value();
    EXPECT_EQ(f.seek(SeekOrigin::Start, 0).result(), Result::NotSupported);
    EXPECT_EQ(f.tell().result(), Result::NotSupported);
    EXPECT_EQ(writeText(f, "through"), Result::Ok);
    Result result;
    EXPECT_EQ(readSome(f, 100, &result), "through");
    EXPECT_TRUE(f.close());
}

namespace {

/*
 * A backend's file that takes at most three bytes per write, fails when
 * told to, and keeps a position that may go below the start, as some
 * GIO backends let it; or, told its size, one that clamps a position
 * before the start to the start, as others do.
 */
class ShortFile : public File {
public:
    ShortFile() : File(OpenMode{true, true, true}) {}
    std::string written;
    std::size_t failAt = SIZE_MAX;
    std::int64_t at = 0;
    std::int64_t knownSize = -1;

protected:
    giolayer::Expected<std::size_t> readSome(void *, std::size_t) override {
	return std::size_t(0);
    }
    giolayer::Expected<std::size_t> writeSome(const void *data,
	    std::size_t count) override {
	if (written.size() >= failAt) {
	    return giolayer::Status(Result::NoSpace, "disk full");
	}
	std::size_t n = std::min<std::size_t>(count, 3);
	written.append(static_cast<const char *>(data), n);
	return n;
    }
    giolayer::Status seekTo(SeekOrigin origin, std::int64_t offset) override {
	at = origin == SeekOrigin::Start ? offset
		: origin == SeekOrigin::Current ? at + offset : 10 + offset;
	if (knownSize >= 0 && at < 0) {
	    at = 0;
	}
	return Result::Ok;
    }
    giolayer::Expected<std::int64_t> size() override {
	if (knownSize < 0) {
	    return Result::NotSupported;
	}
	return knownSize;
    }
    giolayer::Expected<std::int64_t> position() override { return at; }
    giolayer::Status closeFile() override { return Result::Ok; }
};

} // namespace

TEST(GioLayerFileRules, WritesAreCompleteOrFail)
{
    ShortFile file;
    std::string data(100000, 'x');
    for (std::size_t i = 0; i < data.size(); i++) {
	data[i] = static_cast<char>(i * 7);
    }
    EXPECT_TRUE(file.write(data.data(), data.size()));
    EXPECT_TRUE(file.written == data);

    ShortFile failing;
    failing.failAt = 7;
    giolayer::Status status = failing.write(data.data(), 20);
    EXPECT_EQ(status.result(), Result::NoSpace);
    EXPECT_EQ(status.detail(), "disk full");
}

TEST(GioLayerFileRules, NoSeekBeforeTheStart)
{
    static const struct {
	SeekOrigin origin;
	std::int64_t offset;
    } refused[] = {
	{SeekOrigin::Start, -1}, {SeekOrigin::Current, -5},
	{SeekOrigin::End, -11}, {SeekOrigin::Current, INT64_MAX},
	{SeekOrigin::End, INT64_MIN},
    };
    for (std::int64_t knownSize : {-1, 10}) {
	SCOPED_TRACE(knownSize < 0 ? "unknown size" : "clamping");
	ShortFile file;
	file.knownSize = knownSize;
	ASSERT_TRUE(file.seek(SeekOrigin::Start, 4));
	for (const auto &r : refused) {
	    EXPECT_EQ(file.seek(r.origin, r.offset).result(),
		    Result::BadParameters)
		    << static_cast<int>(r.origin) << " " << r.offset;
	    EXPECT_EQ(file.tell().value(), 4u);
	}
	EXPECT_TRUE(file.seek(SeekOrigin::End, -10));
	EXPECT_EQ(file.tell().value(), 0u);
    }
}

TEST_F(GioLayerHandle, EveryCallRefusesAClosedFile)
{
    writeFile("f", "data");
    Opened file = at(path("f")).open(mode(R | W | X));
    ASSERT_TRUE(file);
    File &f = *file.value();
    EXPECT_TRUE(f.close());
    char buffer[4];
    EXPECT_EQ(f.read(buffer, 4).result(), Result::NotOpen);
    EXPECT_EQ(f.write(buffer, 4).result(), Result::NotOpen);
    EXPECT_EQ(f.seek(SeekOrigin::Start, 0).result(), Result::NotOpen);
    EXPECT_EQ(f.tell().result(), Result::NotOpen);
    EXPECT_EQ(f.close().result(), Result::NotOpen);
}
