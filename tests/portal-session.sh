#!/bin/sh
# portal-session.sh ?--no-portal? command ...
#   Runs the command under a virtual X server and a private D-Bus session
#   bus, with a private HOME and XDG folders (set before the bus starts:
#   the services it activates, dconf-service and the desktop portal with
#   its GTK backend, take the bus's environment) and XDG_CURRENT_DESKTOP
#   GNOME, so that the portal picks the GTK backend. The bus activates
#   dconf, the portal, its GTK backend and the permission store only (no
#   document portal and its FUSE mount, no GVfs); with --no-portal, dconf
#   alone, so that no portal answers. Everything the bus started ends
#   with it.
set -e
portal=yes
if [ "${1:-}" = --no-portal ]; then
    portal=""
    shift
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vokil-portal.XXXXXX")
# A session daemon (GVfs's metadata store) may still be writing below
# HOME as the bus goes: try again once, and never fail the run for it.
trap 'rm -rf "$scratch" 2>/dev/null || { sleep 1; rm -rf "$scratch"; } || :' EXIT
mkdir -p "$scratch/home/.config" "$scratch/home/.local/share" \
    "$scratch/home/.cache" "$scratch/runtime" "$scratch/services"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home"
export XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_CONFIG_HOME="$scratch/home/.config"
export XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_CACHE_HOME="$scratch/home/.cache"
export XDG_CURRENT_DESKTOP=GNOME
export GTK_A11Y=none NO_AT_BRIDGE=1
unset DBUS_SESSION_BUS_ADDRESS
services="ca.desrt.dconf"
[ -z "$portal" ] || services="$services org.freedesktop.portal.Desktop
    org.freedesktop.impl.portal.desktop.gtk org.freedesktop.impl.portal.PermissionStore"
for s in $services; do
    cp "/usr/share/dbus-1/services/$s.service" "$scratch/services/"
done
sh "$(dirname "$0")/bus-config.sh" "$scratch"
status=0
xvfb-run -a -s "-screen 0 640x480x24" \
    dbus-run-session --config-file="$scratch/bus.conf" -- "$@" || status=$?
exit $status
