/*
 * mime-apps.cpp --
 *
 *	Applications from their desktop files, through GIO: the applications
 *	that handle a MIME type, the default one, an application by its
 *	desktop file id, and launching an application on a list of URIs.
 *
 *	Launching is GIO's own: it applies the desktop entry rules to the Exec
 *	line, quotes every argument, finds a terminal for a Terminal=true
 *	application and activates a D-Bus application over the bus.
 */

#include "gnomevfs-mime.h"
#include "internal.h"

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include <gio/gio.h>
#include <gio/gdesktopappinfo.h>

struct GnomeVFSMimeApplicationPrivate {
    GDesktopAppInfo *info;	/* a reference, dropped with the record */
};

namespace {

using Text = vokil::GText;
template <class T>
using Ref = vokil::GObj<T>;
/* A list of GAppInfo references, as GIO's type queries return them. */
using InfoList = vokil::GObjectList;
using TextList = vokil::GTextList;

struct FreeApp {
    void operator()(GnomeVFSMimeApplication *app) const noexcept {
	gnome_vfs_mime_application_free(app);
    }
};
using App = std::unique_ptr<GnomeVFSMimeApplication, FreeApp>;

/*
 * The field codes of an Exec line that take files, in the order they are
 * looked for: the first code found in this order, wherever it stands in
 * the line, decides how the application takes its files.
 */
struct FieldCode {
    const char *code;
    gboolean multiple;
    GnomeVFSMimeApplicationArgumentType argType;
};
constexpr FieldCode fieldCodes[] = {
    {"%f", FALSE, GNOME_VFS_MIME_APPLICATION_ARGUMENT_TYPE_PATHS},
    {"%d", FALSE, GNOME_VFS_MIME_APPLICATION_ARGUMENT_TYPE_PATHS},
    {"%n", FALSE, GNOME_VFS_MIME_APPLICATION_ARGUMENT_TYPE_PATHS},
    {"%F", TRUE, GNOME_VFS_MIME_APPLICATION_ARGUMENT_TYPE_PATHS},
    {"%D", TRUE, GNOME_VFS_MIME_APPLICATION_ARGUMENT_TYPE_PATHS},
    {"%N", TRUE, GNOME_VFS_MIME_APPLICATION_ARGUMENT_TYPE_PATHS},
    {"%u", FALSE, GNOME_VFS_MIME_APPLICATION_ARGUMENT_TYPE_URIS},
    {"%U", TRUE, GNOME_VFS_MIME_APPLICATION_ARGUMENT_TYPE_URIS},
};

/*
 * describeExec --
 *	Fills command, can_open_multiple_files, expects_uris and
 *	supported_uri_schemes from the Exec line (see gnomevfs-mime.h).
 */
void
describeExec(GnomeVFSMimeApplication *app, const char *execLine)
{
    std::string exec(execLine);
    if (exec.find('%') == std::string::npos) {
	exec += " %f";
    }

    const FieldCode *found = nullptr;
    std::string::size_type at = std::string::npos;
    for (const FieldCode &fc : fieldCodes) {
	at = exec.find(fc.code);
	if (at != std::string::npos) {
	    found = &fc;
	    break;
	}
    }

    if (found == nullptr) {
	app->command = g_strdup(exec.c_str());
	app->can_open_multiple_files = FALSE;
	app->expects_uris =
		GNOME_VFS_MIME_APPLICATION_ARGUMENT_TYPE_URIS_FOR_NON_FILES;
    } else {
	app->command = g_strchomp(g_strndup(exec.c_str(), at));
	app->can_open_multiple_files = found->multiple;
	app->expects_uris = found->argType;
    }

    if (app->expects_uris != GNOME_VFS_MIME_APPLICATION_ARGUMENT_TYPE_PATHS) {
	const char *const *schemes =
		g_vfs_get_supported_uri_schemes(g_vfs_get_default());
	for (; schemes != nullptr && *schemes != nullptr; schemes++) {
	    app->supported_uri_schemes =
		    g_list_prepend(app->supported_uri_schemes, g_strdup(*schemes));
	}
	app->supported_uri_schemes = g_list_reverse(app->supported_uri_schemes);
    }
}

/*
 * applicationFromInfo --
 *	A new record for a loaded desktop file, which it takes a reference
 *	to; null when the file has no id, no Name or no Exec: such a file
 *	names no application that can be shown or started from its command.
 */
GnomeVFSMimeApplication *
applicationFromInfo(GDesktopAppInfo *info)
{
    const char *id = g_app_info_get_id(G_APP_INFO(info));
    if (id == nullptr || !g_desktop_app_info_has_key(info, "Name")) {
	return nullptr;
    }
    Text exec(g_desktop_app_info_get_string(info, "Exec"));
    if (!exec) {
	return nullptr;
    }

    App app(g_new0(GnomeVFSMimeApplication, 1));
    app->priv = g_new0(GnomeVFSMimeApplicationPrivate, 1);
    app->priv->info = G_DESKTOP_APP_INFO(g_object_ref(info));
    app->id = g_strdup(id);
    app->name = g_strdup(g_app_info_get_name(G_APP_INFO(info)));
    describeExec(app.get(), exec.get());
    app->requires_terminal = g_desktop_app_info_get_boolean(info, "Terminal");
    return app.release();
}

/*
 * applicationList --
 *	Records for the default application of the type and then for each
 *	application of the list, in order, each id once; applications that
 *	give no record are left out.
 */
GList *
applicationList(const char *mimeType, GList *infos)
{
    Ref<GAppInfo> dflt(g_app_info_get_default_for_type(mimeType, FALSE));
    std::set<std::string> seen;
    GList *result = nullptr;

    auto add = [&](GAppInfo *info) {
	if (info == nullptr || !G_IS_DESKTOP_APP_INFO(info)) {
	    return;
	}
	const char *id = g_app_info_get_id(info);
	if (id == nullptr || seen.count(id) != 0) {
	    return;
	}
	GnomeVFSMimeApplication *app =
		applicationFromInfo(G_DESKTOP_APP_INFO(info));
	if (app != nullptr) {
	    seen.insert(id);
	    result = g_list_prepend(result, app);
	}
    };

    add(dflt.get());
    for (GList *l = infos; l != nullptr; l = l->next) {
	add(static_cast<GAppInfo *>(l->data));
    }
    return g_list_reverse(result);
}

/*
 * uriForText --
 *	A URI text stays as it is; a local path becomes the file: URI of the
 *	absolute path, a relative one taken from the current directory.
 *	Null when the path cannot be written as a URI, when the current
 *	directory is gone, or for a URI that GIO cannot take.
 */
char *
uriForText(const char *text)
{
    if (giolayer::schemeLength(text) > 0) {
	return giolayer::uriSafeForGio(text) ? g_strdup(text) : nullptr;
    }
    std::string path;
    if (giolayer::absolutePath(text, path) != GNOME_VFS_OK) {
	return nullptr;
    }
    return g_filename_to_uri(path.c_str(), nullptr, nullptr);
}

} // namespace

GList *
gnome_vfs_mime_get_all_applications(const char *mime_type)
{
    if (mime_type == nullptr) {
	return nullptr;
    }
    InfoList infos(g_app_info_get_all_for_type(mime_type));
    return applicationList(mime_type, infos.get());
}

GList *
gnome_vfs_mime_get_short_list_applications(const char *mime_type)
{
    if (mime_type == nullptr) {
	return nullptr;
    }
    InfoList infos(g_app_info_get_recommended_for_type(mime_type));
    return applicationList(mime_type, infos.get());
}

GnomeVFSMimeApplication *
gnome_vfs_mime_get_default_application(const char *mime_type)
{
    if (mime_type == nullptr) {
	return nullptr;
    }
    Ref<GAppInfo> info(g_app_info_get_default_for_type(mime_type, FALSE));
    if (!info || !G_IS_DESKTOP_APP_INFO(info.get())) {
	return nullptr;
    }
    return applicationFromInfo(G_DESKTOP_APP_INFO(info.get()));
}

GnomeVFSMimeActionType
gnome_vfs_mime_get_default_action_type(const char *mime_type)
{
    App app(gnome_vfs_mime_get_default_application(mime_type));
    return app ? GNOME_VFS_MIME_ACTION_TYPE_APPLICATION
	    : GNOME_VFS_MIME_ACTION_TYPE_NONE;
}

GnomeVFSMimeApplication *
gnome_vfs_mime_application_new_from_id(const char *id)
{
    if (id == nullptr || *id == '\0') {
	return nullptr;
    }
    Ref<GDesktopAppInfo> info(g_desktop_app_info_new(id));
    if (!info) {
	return nullptr;
    }
    return applicationFromInfo(info.get());
}

void
gnome_vfs_mime_application_free(GnomeVFSMimeApplication *application)
{
    if (application == nullptr) {
	return;
    }
    g_free(application->id);
    g_free(application->name);
    g_free(application->command);
    g_list_free_full(application->supported_uri_schemes, g_free);
    if (application->priv != nullptr) {
	g_clear_object(&application->priv->info);
	g_free(application->priv);
    }
    g_free(application);
}

void
gnome_vfs_mime_application_list_free(GList *list)
{
    g_list_free_full(list, [](gpointer app) {
	gnome_vfs_mime_application_free(
		static_cast<GnomeVFSMimeApplication *>(app));
    });
}

GnomeVFSResult
gnome_vfs_mime_application_launch(GnomeVFSMimeApplication *app, GList *uris)
{
    if (app == nullptr || app->priv == nullptr || app->priv->info == nullptr
	    || uris == nullptr) {
	return GNOME_VFS_ERROR_BAD_PARAMETERS;
    }

    GList *converted = nullptr;
    for (GList *l = uris; l != nullptr; l = l->next) {
	const char *text = static_cast<const char *>(l->data);
	char *uri = text != nullptr ? uriForText(text) : nullptr;
	if (uri == nullptr) {
	    g_list_free_full(converted, g_free);
	    return GNOME_VFS_ERROR_INVALID_URI;
	}
	converted = g_list_prepend(converted, uri);
    }
    TextList gioUris(g_list_reverse(converted));

    GError *err = nullptr;
    gboolean ok = g_app_info_launch_uris(G_APP_INFO(app->priv->info),
	    gioUris.get(), nullptr, &err);
    if (err != nullptr) {
	g_error_free(err);
    }
    return ok ? GNOME_VFS_OK : GNOME_VFS_ERROR_LAUNCH;
}
