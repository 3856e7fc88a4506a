/*
 * portal.h --
 *
 *	The client of the desktop portal's Settings interface
 *	(org.freedesktop.portal.Settings of org.freedesktop.portal.Desktop
 *	on the session bus): reading one setting or a whole namespace, and
 *	the SettingChanged signal. Plain GLib: nothing here makes Tcl values,
 *	so any thread may call it.
 */

#ifndef VOKIL_SETTINGS_PORTAL_H
#define VOKIL_SETTINGS_PORTAL_H

#include <gio/gio.h>

#include "vokilsettings.h"

namespace vokilsettings {

enum class PortalStatus {
    Ok,			/* the value is there */
    NotFound,		/* the portal answers but has no such setting */
    NoPortal		/* no bus, or no portal on it answers */
};

/*
 * One setting: ReadOne, or Read (wrapped once more) on portals that
 * have no ReadOne yet. With Ok, *valuePtr receives the value (a new
 * reference, the variant's content); otherwise *messagePtr says why.
 */
PortalStatus portalRead(const char *space, const char *key,
	VariantPtr *valuePtr, vokil::GText *messagePtr);

/*
 * Every setting of one namespace in a single call (ReadAll): with Ok,
 * *valuePtr is the namespace's a{sv} (empty when the portal knows none
 * of them).
 */
PortalStatus portalReadSpace(const char *space, VariantPtr *valuePtr,
	vokil::GText *messagePtr);

/*
 * Called for each SettingChanged of the namespace, with the key and the
 * new value, from GLib's default main context (under the base package's
 * dispatch lock).
 */
typedef void (PortalChangeProc)(const char *key, GVariant *value);

/*
 * Subscribes proc to the portal's SettingChanged of one namespace; the
 * subscription id, or 0 when there is no session bus. Changes arrive
 * while the portal runs, whether it was running at subscription or
 * started later.
 */
guint portalSubscribe(const char *space, PortalChangeProc *proc);
void portalUnsubscribe(guint id);

} // namespace vokilsettings

#endif /* VOKIL_SETTINGS_PORTAL_H */
