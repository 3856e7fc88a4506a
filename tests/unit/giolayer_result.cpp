/*
 * giolayer_result.cpp --
 *
 *	Result descriptions and names: the texts scripts see, including the
 *	two read-only texts that differ by a hyphen, the errorCode words, and
 *	the values outside the enum; the mapping of GIO errors and the detail
 *	a failure keeps.
 */

#include <csignal>

#include <gio/gio.h>

#include "giolayer_support.h"
#include "glibguards.h"
#include "resultmap.h"

using giolayer::Result;

TEST(GioLayerResult, NamesAndTexts)
{
    static const struct {
	int result;
	const char *name;
	const char *text;
    } cases[] = {
	{0, "OK", "No error"},
	{static_cast<int>(Result::NotFound), "NOT_FOUND", "File not found"},
	{static_cast<int>(Result::BadFile), "BAD_FILE", "Bad file handle"},
	{static_cast<int>(Result::ReadOnly), "READ_ONLY",
		"Read-only file system"},
	{static_cast<int>(Result::InvalidURI), "INVALID_URI", "Invalid URI"},
	{static_cast<int>(Result::Eof), "EOF", "End of file"},
	{static_cast<int>(Result::FileExists), "FILE_EXISTS", "File exists"},
	{static_cast<int>(Result::AccessDenied), "ACCESS_DENIED",
		"Access denied"},
	{static_cast<int>(Result::ReadOnlyFileSystem), "READ_ONLY_FILE_SYSTEM",
		"Read only file system"},
	{static_cast<int>(Result::ServiceObsolete), "SERVICE_OBSOLETE",
		"Request obsoletes service's data"},
	{static_cast<int>(Result::NotASymbolicLink), "NOT_A_SYMBOLIC_LINK",
		"Not a symbolic link"},
	{static_cast<int>(Result::NotASymbolicLink) + 1, "UNKNOWN",
		"Unknown error"},
	{-1, "UNKNOWN", "Unknown error"},
	{1000, "UNKNOWN", "Unknown error"},
    };
    for (const auto &c : cases) {
	auto result = static_cast<Result>(c.result);
	EXPECT_STREQ(giolayer::resultName(result), c.name) << c.result;
	EXPECT_STREQ(giolayer::resultText(result), c.text) << c.result;
    }
}

TEST(GioLayerResult, GioErrorsKeepTheirMessage)
{
    static const struct {
	GQuark domain;
	int code;
	bool makingLinks;
	Result expected;
    } cases[] = {
	{G_IO_ERROR, G_IO_ERROR_NOT_FOUND, false, Result::NotFound},
	{G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, false, Result::AccessDenied},
	{G_IO_ERROR, G_IO_ERROR_TOO_MANY_LINKS, false, Result::Loop},
	{G_IO_ERROR, G_IO_ERROR_TOO_MANY_LINKS, true, Result::TooManyLinks},
	{G_IO_ERROR, G_IO_ERROR_NOT_MOUNTED, false, Result::ServiceNotAvailable},
	{G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, false,
		Result::ServiceNotAvailable},
	{G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, false,
		Result::ServiceNotAvailable},
	{G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, false, Result::HostNotFound},
	{G_IO_ERROR, G_IO_ERROR_TIMED_OUT, false, Result::Timeout},
	{G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, false, Result::IO},
	{G_IO_ERROR, G_IO_ERROR_FAILED, false, Result::Generic},
	{G_FILE_ERROR, G_FILE_ERROR_NOENT, false, Result::Generic},
    };
    for (const auto &c : cases) {
	GError *error = g_error_new_literal(c.domain, c.code, "what GIO said");
	giolayer::Status status = giolayer::statusFromGError(error,
		c.makingLinks);
	g_error_free(error);
	EXPECT_EQ(status.result(), c.expected) << c.code;
	EXPECT_EQ(status.detail(), "what GIO said") << c.code;
	/* GIO's own code goes along; another domain's is -1. */
	EXPECT_EQ(status.gioCode(), c.domain == G_IO_ERROR ? c.code : -1)
		<< c.code;
	EXPECT_EQ(status.withDetail("***").gioCode(), status.gioCode());
    }
    EXPECT_TRUE(giolayer::statusFromGError(nullptr).ok());
    EXPECT_EQ(giolayer::statusFromGError(nullptr).gioCode(), 0);
}

TEST(GioLayerResult, ErrorSlotIsReusable)
{
    vokil::GErrorSlot err;
    EXPECT_EQ(err.code(), 0);
    EXPECT_FALSE(err.matches(G_IO_ERROR, G_IO_ERROR_EXISTS));
    g_set_error_literal(err.out(), G_IO_ERROR, G_IO_ERROR_EXISTS, "there");
    EXPECT_TRUE(err.matches(G_IO_ERROR, G_IO_ERROR_EXISTS));
    EXPECT_EQ(err.code(), G_IO_ERROR_EXISTS);
    err.reset();
    EXPECT_FALSE(err);
    /* GLib refuses to set an error over one already set: reset allows it. */
    g_set_error_literal(err.out(), G_IO_ERROR, G_IO_ERROR_BUSY, "busy");
    EXPECT_EQ(err.code(), G_IO_ERROR_BUSY);
}

TEST(GioLayerResult, InitIgnoresBrokenPipes)
{
    giolayer::initialize();
    giolayer::initialize();
    struct sigaction action;
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_IGN);
}
