/*
 * pathtext.cpp --
 *
 *	The GFile of a script's path text, the Status of a GIO failure, and
 *	the joining of path texts, for the transfers and the monitors.
 */

#include "pathtext.h"

#include "internal.h"

namespace giolayer {

Expected<vokil::GObj<GFile>>
fileFromText(const char *text)
{
    GText expanded;
    if (text[0] == '~') {
	expanded.reset(gnome_vfs_expand_initial_tilde(text));
	text = expanded.get();
    }
    Location where;
    GnomeVFSResult result = locate(text, where);
    if (result != GNOME_VFS_OK) {
	return static_cast<Result>(result);
    }
    if (where.file) {
	return std::move(where.file);
    }
    return GObj<GFile>(g_file_new_for_path(where.path.c_str()));
}

Status
statusFromGError(const GError *error)
{
    if (error == nullptr) {
	return {};
    }
    Result result = static_cast<Result>(resultFromGError(error));
    if (error->domain == G_IO_ERROR) {
	if (error->code == G_IO_ERROR_WOULD_RECURSE) {
	    result = Result::IsDirectory;
	} else if (error->code == G_IO_ERROR_WOULD_MERGE) {
	    result = Result::FileExists;
	}
    }
    return Status(result, error->message);
}

std::string
joinText(const std::string &base, const char *name)
{
    if (base.empty()) {
	return name;
    }
    if (base.back() == '/') {
	return base + name;
    }
    return base + "/" + name;
}

} // namespace giolayer
