/*
 * vokiltrace.h --
 *
 *	The trace lines that some commands print on standard output as they
 *	go (the listing of a directory, the watching of a GConf key), kept
 *	byte for byte for the scripts that read them. They are written here
 *	and nowhere else.
 *
 *	The lines go into C's buffer of standard output, one stdio call per
 *	line: stdio locks the stream for each call, so lines that several
 *	threads write at once never mix. The buffer is flushed whenever a
 *	command hands control back to Tcl (traceFlush, TraceFlush), so in a
 *	pipe or a file the lines keep their place among what scripts write
 *	through Tcl's channels, without a system call per line.
 *
 *	Header only, like vokilguards.h.
 */

#ifndef VOKIL_TRACE_H
#define VOKIL_TRACE_H

#include <cstdarg>
#include <cstdio>

namespace vokil {

/* One whole line, its newline included, formatted as by printf. */
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
inline void
trace(
    const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
}

/* Writes out what was traced so far. */
inline void
traceFlush()
{
    std::fflush(stdout);
}

/* Writes out what was traced when the guard goes. */
struct TraceFlush {
    TraceFlush() = default;
    TraceFlush(const TraceFlush &) = delete;
    TraceFlush &operator=(const TraceFlush &) = delete;
    ~TraceFlush() { traceFlush(); }
};

} // namespace vokil

#endif /* VOKIL_TRACE_H */
