#!/bin/sh
# bus-config.sh scratch
#   Writes scratch/bus.conf, the configuration of a private session bus
#   that listens in scratch/runtime and can start only the services whose
#   .service files lie in scratch/services (dbus-run-session
#   --config-file=scratch/bus.conf).
set -e
cat >"$1/bus.conf" <<EOS
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=$1/runtime</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$1/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOS
