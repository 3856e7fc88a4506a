/*
 * mime-types.cpp --
 *
 *	Facts about a MIME type from the shared MIME database, through GIO's
 *	content types: whether the database knows the type, whether files of
 *	it can be executable, its description and its icon name.
 *
 *	GIO answers every question for every type, inventing a description
 *	("foo/bar type") and an icon name for a type it has never heard of.
 *	The MIME database had no such answers, so the questions are asked only
 *	for a known type; and because GIO has no public call that replaces an
 *	alias by its canonical type, the aliases files are read here.
 */

#include <cstring>
#include <string>

#include <gio/gio.h>

#include "glibguards.h"
#include "mime.h"

namespace giolayer {

namespace {

using Text = vokil::GText;
using Icon = vokil::GObj<GIcon>;
using TextList = vokil::GTextList;

/*
 * canonicalType --
 *	The type an alias stands for, from the "aliases" files of the MIME
 *	folders ("alias canonical" per line), the user's folder first; the
 *	type itself when it is no alias.
 */
std::string
canonicalType(const char *mimeType)
{
    for (const char *const *dir = g_content_type_get_mime_dirs();
	    *dir != nullptr; dir++) {
	Text path(g_build_filename(*dir, "aliases", nullptr));
	char *raw = nullptr;
	if (!g_file_get_contents(path.get(), &raw, nullptr, nullptr)) {
	    continue;
	}
	Text contents(raw);
	for (char *line = contents.get(); line != nullptr && *line != '\0'; ) {
	    char *next = std::strchr(line, '\n');
	    if (next != nullptr) {
		*next++ = '\0';
	    }
	    char *blank = std::strchr(line, ' ');
	    if (blank != nullptr) {
		*blank = '\0';
		if (std::strcmp(line, mimeType) == 0) {
		    return std::string(blank + 1);
		}
	    }
	    line = next;
	}
    }
    return std::string(mimeType);
}

/*
 * knownType --
 *	Whether the MIME database has a definition for the canonical type;
 *	the types with a definition are exactly those GIO lists as
 *	registered. Matching is exact, so "Text/Plain" is unknown.
 */
bool
knownType(const std::string &canonical)
{
    TextList registered(g_content_types_get_registered());
    for (GList *l = registered.get(); l != nullptr; l = l->next) {
	if (canonical == static_cast<const char *>(l->data)) {
	    return true;
	}
    }
    return false;
}

} // namespace

bool
canBeExecutable(const std::string &mimeType)
{
    std::string canonical = canonicalType(mimeType.c_str());
    if (knownType(canonical)) {
	return g_content_type_can_be_executable(canonical.c_str());
    }

    /*
     * Nothing is known of the type, so nothing rules execution out; only
     * a directory cannot be run.
     */
    return !g_str_has_prefix(mimeType.c_str(), "x-directory");
}

std::optional<std::string>
description(const std::string &mimeType)
{
    std::string canonical = canonicalType(mimeType.c_str());
    if (!knownType(canonical)) {
	return std::nullopt;
    }
    Text text(g_content_type_get_description(canonical.c_str()));
    if (!text || *text == '\0') {
	return std::nullopt;
    }

    /*
     * A definition without a comment gets GIO's made-up "<type> type",
     * in GLib's translation: that is no description.
     */
    Text madeUp(g_strdup_printf(g_dgettext("glib20", "%s type"),
	    canonical.c_str()));
    if (std::strcmp(text.get(), madeUp.get()) == 0) {
	return std::nullopt;
    }
    return std::string(text.get());
}

/*
 * The first name of the type's themed icon: the icon the database names
 * for the type, or else the name formed from the type itself
 * ("text/x-csrc" gives "text-x-csrc"). The further names GIO adds are
 * fallbacks for icon themes, not the type's icon.
 */
std::optional<std::string>
icon(const std::string &mimeType)
{
    std::string canonical = canonicalType(mimeType.c_str());
    if (!knownType(canonical)) {
	return std::nullopt;
    }
    Icon themed(g_content_type_get_icon(canonical.c_str()));
    if (!themed || !G_IS_THEMED_ICON(themed.get())) {
	return std::nullopt;
    }
    const char *const *names =
	    g_themed_icon_get_names(G_THEMED_ICON(themed.get()));
    if (names == nullptr || names[0] == nullptr || names[0][0] == '\0') {
	return std::nullopt;
    }
    return std::string(names[0]);
}

} // namespace giolayer
