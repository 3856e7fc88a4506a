/*
 * gnomevfs-mime.h --
 *
 *	The subset of the GnomeVFS 2 MIME API that the VFS extension uses,
 *	implemented on GIO: the applications that handle a MIME type, what the
 *	MIME database knows of a type, the applications themselves (read from
 *	their desktop files) and launching an application on a list of URIs.
 *	Enumerations keep GnomeVFS's names and values.
 *
 *	A MIME type is "known" when the MIME database has a definition for it
 *	(after its alias, if it is one, is replaced by the canonical type).
 *	An application id is a desktop file id, such as "gedit.desktop".
 *
 *	Everything here is internal to the extension: the layer is a static
 *	library compiled with hidden visibility.
 */

#ifndef VOKIL_GIOLAYER_GNOMEVFS_MIME_H
#define VOKIL_GIOLAYER_GNOMEVFS_MIME_H

#include <glib.h>

#include "gnomevfs.h"

G_BEGIN_DECLS

#pragma GCC visibility push(hidden)

/* How an application wants the files it is given. */
typedef enum {
    GNOME_VFS_MIME_APPLICATION_ARGUMENT_TYPE_URIS,
    GNOME_VFS_MIME_APPLICATION_ARGUMENT_TYPE_PATHS,
    GNOME_VFS_MIME_APPLICATION_ARGUMENT_TYPE_URIS_FOR_NON_FILES
} GnomeVFSMimeApplicationArgumentType;

/* What opening a file of a type does by default. */
typedef enum {
    GNOME_VFS_MIME_ACTION_TYPE_NONE,
    GNOME_VFS_MIME_ACTION_TYPE_APPLICATION,
    GNOME_VFS_MIME_ACTION_TYPE_COMPONENT
} GnomeVFSMimeActionType;

/* What the layer keeps for launching: the loaded desktop file. */
typedef struct GnomeVFSMimeApplicationPrivate GnomeVFSMimeApplicationPrivate;

/*
 * One application, described from its desktop file. The texts and the
 * scheme list belong to the record; gnome_vfs_mime_application_free
 * releases them all.
 *
 * command, can_open_multiple_files and expects_uris come from the Exec
 * line: when it has no "%" at all, " %f" is added to it; then the first
 * field code is looked for, trying %f %d %n (one path), %F %D %N (several
 * paths), %u (one URI), %U (several URIs) in that order; command is the
 * Exec text before that code, trailing blanks removed. With none of these
 * codes the application takes URIs for non-files and command is the whole
 * Exec text. supported_uri_schemes is empty for an application that takes
 * paths, else every URI scheme GIO supports. requires_terminal is the
 * Terminal key.
 */
typedef struct GnomeVFSMimeApplication {
    char *id;			/* desktop file id */
    char *name;			/* localized Name */
    char *command;
    gboolean can_open_multiple_files;
    GnomeVFSMimeApplicationArgumentType expects_uris;
    GList *supported_uri_schemes;	/* of char*, in GIO's order */
    gboolean requires_terminal;
    GnomeVFSMimeApplicationPrivate *priv;
} GnomeVFSMimeApplication;

/*
 * Applications for a type, as a list of records that the caller frees with
 * gnome_vfs_mime_application_list_free; null when there is none. Both put
 * the default application first and hold each application once. The short
 * list is the applications recommended for the type itself; the full list
 * adds every application that handles one of its parent types.
 */
GList *gnome_vfs_mime_get_all_applications(const char *mime_type);
GList *gnome_vfs_mime_get_short_list_applications(const char *mime_type);

/* The default application for the type (new record), or null. */
GnomeVFSMimeApplication *gnome_vfs_mime_get_default_application(
	const char *mime_type);

/* APPLICATION when the type has a default application, else NONE. */
GnomeVFSMimeActionType gnome_vfs_mime_get_default_action_type(
	const char *mime_type);

/*
 * For a known type: whether it is, or derives from, an executable or plain
 * text. An unknown type may be executable, except a directory type (one
 * that starts with "x-directory").
 */
gboolean gnome_vfs_mime_can_be_executable(const char *mime_type);

/*
 * The description and the icon name of a known type; null for a type the
 * database does not know, or one without an icon. The texts are interned
 * and live as long as the process: callers only read them.
 */
const char *gnome_vfs_mime_get_description(const char *mime_type);
const char *gnome_vfs_mime_get_icon(const char *mime_type);

/*
 * The application of a desktop file id (new record), or null when no
 * usable desktop file has that id or the file lacks a Name or Exec key.
 */
GnomeVFSMimeApplication *gnome_vfs_mime_application_new_from_id(
	const char *id);
void gnome_vfs_mime_application_free(GnomeVFSMimeApplication *application);
/* Frees a list of records together with its cells. */
void gnome_vfs_mime_application_list_free(GList *list);

/*
 * Starts the application on a list of texts (char*), each a URI or a local
 * path; a relative path is taken from the current directory. The launch
 * follows the desktop file, through GIO's launcher. BAD_PARAMETERS for a
 * null application or an empty list, INVALID_URI for a path that cannot be
 * written as a URI, LAUNCH when the application could not be started.
 */
GnomeVFSResult gnome_vfs_mime_application_launch(
	GnomeVFSMimeApplication *app, GList *uris);

#pragma GCC visibility pop

G_END_DECLS

#endif /* VOKIL_GIOLAYER_GNOMEVFS_MIME_H */
