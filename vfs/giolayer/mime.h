/*
 * mime.h --
 *
 *	The MIME side of the file layer, on GIO: the applications that handle
 *	a MIME type, what the MIME database knows of a type, the applications
 *	themselves (read from their desktop files) and launching an
 *	application on a list of files.
 *
 *	A MIME type is "known" when the MIME database has a definition for it
 *	(after its alias, if it is one, is replaced by the canonical type).
 *	An application id is a desktop file id, such as "gedit.desktop".
 *
 *	Everything here is internal to the extension: the layer is a static
 *	library compiled with hidden visibility.
 */

#ifndef VOKIL_GIOLAYER_MIME_H
#define VOKIL_GIOLAYER_MIME_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "location.h"
#include "result.h"

#pragma GCC visibility push(hidden)

namespace giolayer {

/* How an application wants the files it is given. */
enum class ArgumentKind { Uris, Paths, UrisForNonFiles };

/* What opening a file of a type does by default. */
enum class DefaultAction { None, Application, Component };

/* The loaded desktop file an Application is launched through. */
struct DesktopEntry;

/*
 * One application, described from its desktop file. A value: copies
 * share the loaded desktop file.
 *
 * command, canOpenMultipleFiles and arguments come from the Exec line:
 * when it has no "%" at all, " %f" is added to it; then the first field
 * code is looked for, trying %f %d %n (one path), %F %D %N (several
 * paths), %u (one URI), %U (several URIs) in that order; command is the
 * Exec text before that code, trailing blanks removed. With none of these
 * codes the application takes URIs for non-files and command is the whole
 * Exec text. uriSchemes is empty for an application that takes paths,
 * else every URI scheme GIO supports, in GIO's order. requiresTerminal is
 * the Terminal key.
 */
struct Application {
    std::string id;		/* desktop file id */
    std::string name;		/* localized Name */
    std::string command;
    bool canOpenMultipleFiles = false;
    ArgumentKind arguments = ArgumentKind::Uris;
    std::vector<std::string> uriSchemes;
    bool requiresTerminal = false;
    std::shared_ptr<const DesktopEntry> entry;
};

/*
 * Applications for a type, the default application first and each
 * application once. The short list (all false) is the applications
 * recommended for the type itself; the full list adds every application
 * that handles one of its parent types.
 */
std::vector<Application> applicationsFor(const std::string &mimeType,
	bool all);

/* The default application for the type, if there is one. */
std::optional<Application> defaultApplication(const std::string &mimeType);

/* Application when the type has a default application, else None. */
DefaultAction defaultAction(const std::string &mimeType);

/*
 * For a known type: whether it is, or derives from, an executable or plain
 * text. An unknown type may be executable, except a directory type (one
 * that starts with "x-directory").
 */
bool canBeExecutable(const std::string &mimeType);

/*
 * The description and the icon name of a known type; none for a type the
 * database does not know, or one without an icon.
 */
std::optional<std::string> description(const std::string &mimeType);
std::optional<std::string> icon(const std::string &mimeType);

/*
 * The application of a desktop file id; none when no usable desktop file
 * has that id or the file lacks a Name or Exec key.
 */
std::optional<Application> applicationById(const std::string &id);

/*
 * Starts the application on a list of locations: each one's text, a URI
 * as it is or a local path as its file: URI (a relative path taken from
 * the current directory). The launch follows the desktop file, through
 * GIO's launcher. BadParameters for an empty list or an application
 * without its desktop file, InvalidURI for a path that cannot be written
 * as a URI, Launch (with GIO's message) when the application could not be
 * started.
 */
Status launch(const Application &application,
	const std::vector<Location> &locations);

} // namespace giolayer

#pragma GCC visibility pop

#endif /* VOKIL_GIOLAYER_MIME_H */
