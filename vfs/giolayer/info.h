/*
 * info.h --
 *
 *	What the file layer tells of one file: its name, its type (in one of
 *	the words scripts see), whether it is local and whether it is a
 *	symbolic link, its size, the link's target and its MIME type. Each
 *	fact but the name may be unknown.
 */

#ifndef VOKIL_GIOLAYER_INFO_H
#define VOKIL_GIOLAYER_INFO_H

#include <cstdint>
#include <optional>
#include <string>

#pragma GCC visibility push(hidden)

namespace giolayer {

/* The kinds of file, in the order of their words. */
enum class FileType {
    Unknown, Regular, Directory, Fifo, Socket, CharDevice, BlockDevice,
    SymbolicLink
};

/*
 * The word of a type: "unknown", "regular", "directory", "fifo",
 * "socket", "charDevice", "blockDevice" or "symbolicLink". Static text.
 */
const char *fileTypeWord(FileType type);

/* Whether a file is local and whether it is a symbolic link. */
struct FileFlags {
    bool local = false;
    bool symlink = false;
};

struct Info {
    std::string name;			/* always there */
    std::optional<FileType> type;
    std::optional<FileFlags> flags;
    std::optional<std::uint64_t> size;
    std::optional<std::string> symlinkTarget;
    std::optional<std::string> mimeType;	/* only when asked for */
};

/*
 * What describing asks for. nameOnly gives the name and nothing else
 * (no stat at all); mimeType adds the MIME type; followLinks describes
 * the file a link leads to instead of the link (a link that leads
 * nowhere is described as itself).
 */
struct DescribeOptions {
    bool nameOnly = false;
    bool mimeType = false;
    bool followLinks = false;
};

} // namespace giolayer

#pragma GCC visibility pop

#endif /* VOKIL_GIOLAYER_INFO_H */
