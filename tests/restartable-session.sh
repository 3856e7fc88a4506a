#!/bin/sh
# restartable-session.sh command ...
#   Runs the command as private-session.sh does (a private D-Bus session
#   bus and a private HOME), on a bus that knows only the GConf service,
#   started through a wrapper that the command controls: while the file
#   named by VOKIL_GCONFD_REFUSE exists, D-Bus cannot start the daemon.
#   Tests use it to stop the daemon and keep it away for a while.
set -e
gconfd=/usr/lib/x86_64-linux-gnu/gconf/gconfd-2
[ -x "$gconfd" ] || gconfd=$(sed -n 's/^Exec=//p' \
    /usr/share/dbus-1/services/org.gnome.GConf.service)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vokil-session.XXXXXX")
# A session daemon (GVfs's metadata store) may still be writing below
# HOME as the bus goes: try again once, and never fail the run for it.
trap 'rm -rf "$scratch" 2>/dev/null || { sleep 1; rm -rf "$scratch"; } || :' EXIT
mkdir -p "$scratch/home" "$scratch/runtime" "$scratch/services"
chmod 700 "$scratch/runtime"

cat >"$scratch/gconfd.sh" <<EOS
#!/bin/sh
[ -e "$scratch/refuse" ] && exit 1
exec "$gconfd"
EOS
chmod 755 "$scratch/gconfd.sh"
cat >"$scratch/services/org.gnome.GConf.service" <<EOS
[D-BUS Service]
Name=org.gnome.GConf
Exec=$scratch/gconfd.sh
EOS
sh "$(dirname "$0")/bus-config.sh" "$scratch"

export HOME="$scratch/home"
export XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_CONFIG_HOME="$scratch/home/.config"
export XDG_DATA_HOME="$scratch/home/.local/share"
export GCONF_TMPDIR="$scratch/runtime"
export VOKIL_GCONFD_REFUSE="$scratch/refuse"
unset DBUS_SESSION_BUS_ADDRESS GCONF_CONFIG_SOURCE
status=0
dbus-run-session --config-file="$scratch/bus.conf" -- \
    sh -c '"$@"; rc=$?; rm -f "$VOKIL_GCONFD_REFUSE"; gconftool-2 --shutdown >/dev/null 2>&1; exit $rc' sh "$@" || status=$?
exit $status
