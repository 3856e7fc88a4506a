/*
 * file.cpp --
 *
 *	The rules of open files and directories that hold for every backend:
 *	reads of nothing, complete writes, no seeking before the start, the
 *	end of a listing that stays the end.
 */

#include "file.h"

namespace giolayer {

Expected<std::size_t>
File::read(void *buffer, std::size_t count)
{
    if (closed_) {
	return Result::NotOpen;
    }
    if (count == 0) {
	return std::size_t(0);
    }
    if (!mode_.read) {
	return Result::BadFile;
    }
    Expected<std::size_t> got = readSome(buffer, count);
    if (got && got.value() == 0) {
	return Result::Eof;
    }
    return got;
}

Status
File::write(const void *data, std::size_t count)
{
    if (closed_) {
	return Result::NotOpen;
    }
    if (count > 0 && !mode_.write) {
	return Result::BadFile;
    }
    const char *rest = static_cast<const char *>(data);
    while (count > 0) {
	Expected<std::size_t> done = writeSome(rest, count);
	if (!done) {
	    return done.status();
	}
	if (done.value() == 0) {
	    /* A backend that takes nothing would never finish. */
	    return Result::IO;
	}
	rest += done.value();
	count -= done.value();
    }
    return Result::Ok;
}

Status
File::seek(SeekOrigin origin, std::int64_t offset)
{
    if (closed_) {
	return Result::NotOpen;
    }
    if (refusesNegativeSeeks()) {
	return seekTo(origin, offset);
    }
    /*
     * Where the backend tells the size, a seek from the end is one from
     * the start; the backends that do not are looked at afterwards.
     */
    Expected<std::int64_t> end = origin == SeekOrigin::End ? size()
	    : Expected<std::int64_t>(Result::NotSupported);
    if (end) {
	if (__builtin_add_overflow(end.value(), offset, &offset)) {
	    return Result::BadParameters;
	}
	origin = SeekOrigin::Start;
    }
    if (origin == SeekOrigin::Start && offset < 0) {
	return Result::BadParameters;
    }
    Expected<std::int64_t> before = position();
    if (origin == SeekOrigin::Current && before) {
	std::int64_t target;
	if (__builtin_add_overflow(before.value(), offset, &target)
		|| target < 0) {
	    return Result::BadParameters;
	}
    }
    Status status = seekTo(origin, offset);
    if (!status || origin != SeekOrigin::End || !before) {
	return status;
    }
    /* A backend that went before the start: go back. */
    Expected<std::int64_t> after = position();
    if (after && after.value() < 0) {
	(void) seekTo(SeekOrigin::Start, before.value());
	return Result::BadParameters;
    }
    return status;
}

Expected<std::uint64_t>
File::tell()
{
    if (closed_) {
	return Result::NotOpen;
    }
    Expected<std::int64_t> at = position();
    if (!at) {
	return at.status();
    }
    return static_cast<std::uint64_t>(at.value() < 0 ? 0 : at.value());
}

Status
File::close()
{
    if (closed_) {
	return Result::NotOpen;
    }
    closed_ = true;
    return closeFile();
}

Expected<Info>
DirReader::next()
{
    if (atEnd_) {
	return Result::Eof;
    }
    Expected<Info> entry = nextEntry();
    if (entry.result() == Result::Eof) {
	atEnd_ = true;
    }
    return entry;
}

} // namespace giolayer
