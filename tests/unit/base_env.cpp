/*
 * base_env.cpp --
 *
 *	Process set-up of the base package's unit tests: Tcl finds its
 *	library and encodings, and GLib's warnings are counted so that the
 *	main-loop tests can insist on none (GLib warns, for one, when its
 *	loop is entered from inside a source's prepare or check).
 */

#include "base_fixture.h"

std::atomic<int> vokiltest::glibWarnings{0};

namespace {

GLogWriterOutput
countingWriter(GLogLevelFlags level, const GLogField *fields, gsize nFields,
	gpointer)
{
    if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)) {
	vokiltest::glibWarnings++;
    }
    return g_log_writer_default(level, fields, nFields, nullptr);
}

class TclEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
	Tcl_FindExecutable(nullptr);
	g_log_set_writer_func(countingWriter, nullptr, nullptr);
    }
};

const auto *registered =
	::testing::AddGlobalTestEnvironment(new TclEnvironment);

} // namespace
