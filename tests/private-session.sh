#!/bin/sh
# private-session.sh command ...
#   Runs the command under a private D-Bus session bus with a private HOME,
#   so that the GConf daemon it starts sees no real user's settings, and
#   stops that daemon again afterwards.
set -e
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vokil-session.XXXXXX")
# A session daemon (GVfs's metadata store) may still be writing below
# HOME as the bus goes: try again once, and never fail the run for it.
trap 'rm -rf "$scratch" 2>/dev/null || { sleep 1; rm -rf "$scratch"; } || :' EXIT
mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home"
export XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_CONFIG_HOME="$scratch/home/.config"
export XDG_DATA_HOME="$scratch/home/.local/share"
export GCONF_TMPDIR="$scratch/runtime"
unset DBUS_SESSION_BUS_ADDRESS GCONF_CONFIG_SOURCE
status=0
dbus-run-session -- sh -c '"$@"; rc=$?; gconftool-2 --shutdown >/dev/null 2>&1; exit $rc' sh "$@" || status=$?
exit $status
