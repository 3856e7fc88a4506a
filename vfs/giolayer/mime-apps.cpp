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

#include <cstring>
#include <set>

#include <gio/gio.h>
#include <gio/gdesktopappinfo.h>

#include "glibguards.h"
#include "mime.h"
#include "paths.h"
#include "resultmap.h"

namespace giolayer {

struct DesktopEntry {
    vokil::GObj<GDesktopAppInfo> info;
};

namespace {

using vokil::GErrorSlot;
using vokil::GObj;
using vokil::GText;
/* A list of GAppInfo references, as GIO's type queries return them. */
using InfoList = vokil::GObjectList;
using TextList = vokil::GTextList;

/*
 * The field codes of an Exec line that take files, in the order they are
 * looked for: the first code found in this order, wherever it stands in
 * the line, decides how the application takes its files.
 */
struct FieldCode {
    const char *code;
    bool multiple;
    ArgumentKind arguments;
};
constexpr FieldCode fieldCodes[] = {
    {"%f", false, ArgumentKind::Paths},
    {"%d", false, ArgumentKind::Paths},
    {"%n", false, ArgumentKind::Paths},
    {"%F", true, ArgumentKind::Paths},
    {"%D", true, ArgumentKind::Paths},
    {"%N", true, ArgumentKind::Paths},
    {"%u", false, ArgumentKind::Uris},
    {"%U", true, ArgumentKind::Uris},
};

/*
 * describeExec --
 *	Fills command, canOpenMultipleFiles, arguments and uriSchemes from
 *	the Exec line (see mime.h).
 */
void
describeExec(Application &app, const char *execLine)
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
	app.command = exec;
	app.canOpenMultipleFiles = false;
	app.arguments = ArgumentKind::UrisForNonFiles;
    } else {
	/* Trailing blanks go, as g_strchomp takes them. */
	app.command = exec.substr(0, at);
	std::size_t last = app.command.find_last_not_of(" \t\n\v\f\r");
	app.command.erase(last == std::string::npos ? 0 : last + 1);
	app.canOpenMultipleFiles = found->multiple;
	app.arguments = found->arguments;
    }

    if (app.arguments != ArgumentKind::Paths) {
	const char *const *schemes =
		g_vfs_get_supported_uri_schemes(g_vfs_get_default());
	for (; schemes != nullptr && *schemes != nullptr; schemes++) {
	    app.uriSchemes.emplace_back(*schemes);
	}
    }
}

/*
 * applicationFromInfo --
 *	The application of a loaded desktop file, which keeps a reference
 *	to it; none when the file has no id, no Name or no Exec: such a file
 *	names no application that can be shown or started from its command.
 */
std::optional<Application>
applicationFromInfo(GDesktopAppInfo *info)
{
    const char *id = g_app_info_get_id(G_APP_INFO(info));
    if (id == nullptr || !g_desktop_app_info_has_key(info, "Name")) {
	return std::nullopt;
    }
    GText exec(g_desktop_app_info_get_string(info, "Exec"));
    if (!exec) {
	return std::nullopt;
    }

    Application app;
    app.entry = std::make_shared<DesktopEntry>(DesktopEntry{
	    GObj<GDesktopAppInfo>(G_DESKTOP_APP_INFO(g_object_ref(info)))});
    app.id = id;
    const char *name = g_app_info_get_name(G_APP_INFO(info));
    app.name = name != nullptr ? name : "";
    describeExec(app, exec.get());
    app.requiresTerminal = g_desktop_app_info_get_boolean(info, "Terminal");
    return app;
}

/*
 * applicationList --
 *	The default application of the type and then each application of
 *	the list, in order, each id once; applications that give no record
 *	are left out.
 */
std::vector<Application>
applicationList(const char *mimeType, GList *infos)
{
    GObj<GAppInfo> dflt(g_app_info_get_default_for_type(mimeType, FALSE));
    std::set<std::string> seen;
    std::vector<Application> result;

    auto add = [&](GAppInfo *info) {
	if (info == nullptr || !G_IS_DESKTOP_APP_INFO(info)) {
	    return;
	}
	const char *id = g_app_info_get_id(info);
	if (id == nullptr || seen.count(id) != 0) {
	    return;
	}
	std::optional<Application> app =
		applicationFromInfo(G_DESKTOP_APP_INFO(info));
	if (app) {
	    seen.insert(id);
	    result.push_back(std::move(*app));
	}
    };

    add(dflt.get());
    for (GList *l = infos; l != nullptr; l = l->next) {
	add(static_cast<GAppInfo *>(l->data));
    }
    return result;
}

/*
 * uriForText --
 *	A URI text stays as it is; a local path becomes the file: URI of the
 *	absolute path, a relative one taken from the current directory.
 *	Null when the path cannot be written as a URI, when the current
 *	directory is gone, or for a URI that GIO cannot take.
 */
char *
uriForText(const std::string &text)
{
    if (schemeLength(text.c_str()) > 0) {
	return uriSafeForGio(text.c_str()) ? g_strdup(text.c_str()) : nullptr;
    }
    Expected<std::string> path = absolutePath(text.c_str());
    if (!path) {
	return nullptr;
    }
    return g_filename_to_uri(path.value().c_str(), nullptr, nullptr);
}

} // namespace

std::vector<Application>
applicationsFor(const std::string &mimeType, bool all)
{
    InfoList infos(all ? g_app_info_get_all_for_type(mimeType.c_str())
	    : g_app_info_get_recommended_for_type(mimeType.c_str()));
    return applicationList(mimeType.c_str(), infos.get());
}

std::optional<Application>
defaultApplication(const std::string &mimeType)
{
    GObj<GAppInfo> info(g_app_info_get_default_for_type(mimeType.c_str(),
	    FALSE));
    if (!info || !G_IS_DESKTOP_APP_INFO(info.get())) {
	return std::nullopt;
    }
    return applicationFromInfo(G_DESKTOP_APP_INFO(info.get()));
}

DefaultAction
defaultAction(const std::string &mimeType)
{
    return defaultApplication(mimeType) ? DefaultAction::Application
	    : DefaultAction::None;
}

std::optional<Application>
applicationById(const std::string &id)
{
    if (id.empty()) {
	return std::nullopt;
    }
    GObj<GDesktopAppInfo> info(g_desktop_app_info_new(id.c_str()));
    if (!info) {
	return std::nullopt;
    }
    return applicationFromInfo(info.get());
}

Status
launch(const Application &application,
	const std::vector<Location> &locations)
{
    if (!application.entry || !application.entry->info
	    || locations.empty()) {
	return Result::BadParameters;
    }

    TextList uris;
    for (const Location &location : locations) {
	char *uri = uriForText(location.text());
	if (uri == nullptr) {
	    return Result::InvalidURI;
	}
	uris.reset(g_list_prepend(uris.release(), uri));
    }
    uris.reset(g_list_reverse(uris.release()));

    GErrorSlot err;
    if (!g_app_info_launch_uris(G_APP_INFO(application.entry->info.get()),
	    uris.get(), nullptr, err.out())) {
	return Status(Result::Launch, err ? err.message() : "");
    }
    return Result::Ok;
}

} // namespace giolayer
