/*
 * portal.cpp --
 *
 *	The client of the desktop portal's Settings interface. Calls are
 *	synchronous, on GLib's shared session bus connection, whose own
 *	thread does the I/O: no main context is needed for them. The
 *	SettingChanged signal is dispatched on GLib's default main context,
 *	which the base package drives from Tcl's event loop.
 *
 *	Portals of interface version 1 (xdg-desktop-portal 1.16) have no
 *	ReadOne, and their Read wraps the value in a second variant. The
 *	first refusal of ReadOne is remembered for the process, so that
 *	each later read costs one call.
 */

#include <atomic>
#include <cstring>
#include <memory>

#include "portal.h"

namespace vokilsettings {

namespace {

const char portalName[] = "org.freedesktop.portal.Desktop";
const char portalPath[] = "/org/freedesktop/portal/desktop";
const char portalInterface[] = "org.freedesktop.portal.Settings";
const char notFoundError[] = "org.freedesktop.portal.Error.NotFound";

/* ReadOne was refused as an unknown method: Read serves from then on. */
std::atomic<bool> readOneMissing{false};

/*
 * The session bus (borrowed: the package keeps a reference for the
 * process once it has one; GLib keeps only a weak one to its shared
 * connection), or null with *messagePtr set.
 */
GDBusConnection *
sessionBus(
    vokil::GText *messagePtr)
{
    static std::atomic<GDBusConnection *> kept{nullptr};
    GDBusConnection *bus = kept.load();
    if (bus != nullptr) {
	return bus;
    }
    vokil::GErrorSlot err;
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, err.out());
    if (bus == nullptr) {
	messagePtr->reset(g_strdup_printf("no session bus: %s",
		err.message()));
	return nullptr;
    }
    GDBusConnection *none = nullptr;
    if (!kept.compare_exchange_strong(none, bus)) {
	/* Another thread was first, with the same shared connection. */
	g_object_unref(bus);
	bus = none;
    }
    return bus;
}

/*
 * A call of the Settings interface with a reply of type replyType; the
 * reply (a new reference), or null with the status and message set.
 */
GVariant *
callSettings(
    const char *method,
    GVariant *args,		/* floating, taken */
    const char *replyType,
    PortalStatus *statusPtr,
    vokil::GText *messagePtr,
    bool *unknownMethodPtr = nullptr)
{
    GDBusConnection *bus = sessionBus(messagePtr);
    if (bus == nullptr) {
	g_variant_unref(g_variant_ref_sink(args));
	*statusPtr = PortalStatus::NoPortal;
	return nullptr;
    }
    vokil::GErrorSlot err;
    GVariant *reply = g_dbus_connection_call_sync(bus, portalName,
	    portalPath, portalInterface, method, args,
	    G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
	    err.out());
    if (reply != nullptr) {
	*statusPtr = PortalStatus::Ok;
	return reply;
    }
    vokil::GText remote(g_dbus_error_get_remote_error(err.get()));
    if (unknownMethodPtr != nullptr) {
	*unknownMethodPtr = g_error_matches(err.get(), G_DBUS_ERROR,
		G_DBUS_ERROR_UNKNOWN_METHOD);
    }
    if (remote && std::strcmp(remote.get(), notFoundError) == 0) {
	*statusPtr = PortalStatus::NotFound;
    } else {
	*statusPtr = PortalStatus::NoPortal;
    }
    g_dbus_error_strip_remote_error(err.get());
    messagePtr->reset(g_strdup(err.message()));
    return nullptr;
}

/* The content of a variant (a new reference). */
GVariant *
unwrap(
    GVariant *variant)
{
    return g_variant_get_variant(variant);
}

/* One subscription: the procedure its changes go to. */
struct Subscription {
    PortalChangeProc *proc;
};

void
freeSubscription(
    gpointer data) noexcept
{
    delete static_cast<Subscription *>(data);
}

void
settingChanged(
    GDBusConnection *,
    const gchar *,		/* sender */
    const gchar *,		/* object path */
    const gchar *,		/* interface */
    const gchar *,		/* signal name */
    GVariant *parameters,	/* (ssv) */
    gpointer data) noexcept
{
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) {
	return;
    }
    const char *key = nullptr;
    GVariant *value = nullptr;
    g_variant_get(parameters, "(&s&sv)", nullptr, &key, &value);
    VariantPtr hold(value);
    static_cast<Subscription *>(data)->proc(key, value);
}

} // namespace

PortalStatus
portalRead(
    const char *space,		/* namespace */
    const char *key,
    VariantPtr *valuePtr,	/* receives the value */
    vokil::GText *messagePtr)	/* receives the reason of a failure */
{
    PortalStatus status;
    if (!readOneMissing.load()) {
	bool unknownMethod = false;
	VariantPtr reply(callSettings("ReadOne",
		g_variant_new("(ss)", space, key), "(v)", &status, messagePtr,
		&unknownMethod));
	if (reply) {
	    VariantPtr outer(g_variant_get_child_value(reply.get(), 0));
	    valuePtr->reset(unwrap(outer.get()));
	    return status;
	}
	if (!unknownMethod) {
	    return status;
	}
	readOneMissing.store(true);
    }
    VariantPtr reply(callSettings("Read", g_variant_new("(ss)", space, key),
	    "(v)", &status, messagePtr));
    if (!reply) {
	return status;
    }
    VariantPtr outer(g_variant_get_child_value(reply.get(), 0));
    VariantPtr inner(unwrap(outer.get()));
    /* The second wrapping of interface version 1. */
    if (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT)) {
	inner.reset(unwrap(inner.get()));
    }
    *valuePtr = std::move(inner);
    return status;
}

PortalStatus
portalReadSpace(
    const char *space,
    VariantPtr *valuePtr,
    vokil::GText *messagePtr)
{
    const char *spaces[] = {space, nullptr};
    PortalStatus status;
    VariantPtr reply(callSettings("ReadAll",
	    g_variant_new("(^as)", spaces), "(a{sa{sv}})", &status,
	    messagePtr));
    if (!reply) {
	return status;
    }
    VariantPtr all(g_variant_get_child_value(reply.get(), 0));
    GVariant *settings = g_variant_lookup_value(all.get(), space,
	    G_VARIANT_TYPE("a{sv}"));
    if (settings == nullptr) {
	settings = g_variant_ref_sink(g_variant_new_array(
		G_VARIANT_TYPE("{sv}"), nullptr, 0));
    }
    valuePtr->reset(settings);
    return status;
}

guint
portalSubscribe(
    const char *space,
    PortalChangeProc *proc)
{
    vokil::GText ignored;
    GDBusConnection *bus = sessionBus(&ignored);
    if (bus == nullptr) {
	return 0;
    }
    std::unique_ptr<Subscription> sub(new Subscription{proc});
    /*
     * By the well-known name: the bus routes the signals of whichever
     * process owns it, now or later.
     */
    return g_dbus_connection_signal_subscribe(bus, portalName,
	    portalInterface, "SettingChanged", portalPath, space,
	    G_DBUS_SIGNAL_FLAGS_NONE, settingChanged, sub.release(),
	    freeSubscription);
}

void
portalUnsubscribe(
    guint id)
{
    vokil::GText ignored;
    GDBusConnection *bus = sessionBus(&ignored);
    if (bus != nullptr && id != 0) {
	g_dbus_connection_signal_unsubscribe(bus, id);
    }
}

} // namespace vokilsettings
