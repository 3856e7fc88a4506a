#!/bin/sh
# settings-session.sh command ...
#   Runs the command as private-session.sh does (a private D-Bus session,
#   HOME and XDG folders, in which D-Bus starts dconf-service), with the
#   tests' own schemas compiled and named by GSETTINGS_SCHEMA_DIR, and a
#   dconf profile (DCONF_PROFILE) whose system database locks a key of
#   them: the lockdown of tests/settings/lockdown, compiled by dconf.
#   A GLib critical warning ends the process that gives it, so that a
#   value handed to GLib unchecked fails its test.
set -e
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vokil-settings.XXXXXX")
# A session daemon (GVfs's metadata store) may still be writing below
# HOME as the bus goes: try again once, and never fail the run for it.
trap 'rm -rf "$scratch" 2>/dev/null || { sleep 1; rm -rf "$scratch"; } || :' EXIT
mkdir -p "$scratch/schemas"
cp "$here/settings/"*.gschema.xml "$scratch/schemas/"
glib-compile-schemas --strict "$scratch/schemas"
dconf compile "$scratch/lockdown.db" "$here/settings/lockdown"
printf 'user-db:user\nfile-db:%s\n' "$scratch/lockdown.db" >"$scratch/profile"
export GSETTINGS_SCHEMA_DIR="$scratch/schemas"
export DCONF_PROFILE="$scratch/profile"
export VOKIL_TEST_SCHEMAS="$here/settings"
export G_DEBUG=fatal-criticals
unset GSETTINGS_BACKEND
status=0
sh "$here/private-session.sh" "$@" || status=$?
exit $status
