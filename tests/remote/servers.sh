# servers.sh -- sourced by the scripts that run vokil::file against real
# servers on 127.0.0.1 (tests/remote/run-tests.sh, bench/run.sh).
#
#   remote_start
#	Makes a scratch folder $remote_dir (readable by the test user) and
#	starts, as the unprivileged user $remote_user (created when missing),
#	on free ports of 127.0.0.1:
#	  - OpenSSH's sshd with a private config and host key, logging in
#	    with a key held by an ssh-agent ($remote_dir/run/agent);
#	  - Apache with mod_dav at a virtual host's root, own ServerRoot and
#	    pid file;
#	  - a pyftpdlib FTP server: anonymous (read-only) and the user "vokil"
#	    with the password "ftp-secret-pw".
#	Exports what the tests read (VOKIL_REMOTE_*, see below). Every
#	server's pid goes to $remote_dir/pids; remote_stop stops them. The
#	caller sets the trap: trap remote_stop EXIT.
#
#   remote_as_user command ...
#	Runs the command as $remote_user in a private session: own HOME,
#	a short XDG_RUNTIME_DIR (ssh's control socket must fit in 107 bytes),
#	SSH_AUTH_SOCK of the agent, and dbus-run-session, so that the
#	D-Bus-activated gvfsd and its backends belong to this session and
#	inherit the agent. Nothing is mounted beforehand.
#
#   remote_stop
#	Stops every server and agent by pid and removes $remote_dir.
#
#   Exported for the tests (the share folders are written by the test user
#   directly, the URIs reach the same files through each server):
#     VOKIL_REMOTE_SFTP      sftp://127.0.0.1:<port><sftp share>
#     VOKIL_REMOTE_SFTP_DIR  the sftp share's folder
#     VOKIL_REMOTE_DAV       dav://127.0.0.1:<port>      (share = its root)
#     VOKIL_REMOTE_DAV_DIR
#     VOKIL_REMOTE_FTP       ftp://vokil@127.0.0.1:<port>   (user's root)
#     VOKIL_REMOTE_FTP_ANON  ftp://127.0.0.1:<port>         (anonymous)
#     VOKIL_REMOTE_FTP_DIR
#     VOKIL_REMOTE_FTP_PASSWORD  the user's password
#     VOKIL_REMOTE_SSH_PORT  the sshd port (a host alias that asks about
#                            its host key is "vokil-askhost")
#     VOKIL_REMOTE_SSHD_PIDFILE  the sshd's pid file (the processes that
#                            serve the connections are its children)
#     VOKIL_REMOTE_DEAD_PORT a port of 127.0.0.1 nothing listens on
#
#   Needs root (to create the user and to switch to it).

remote_user=vokiltest
remote_home=/home/$remote_user
remote_python=/usr/bin/python3

remote_fail() {
    echo "servers.sh: $*" >&2
    exit 1
}

# remote_port: a port of 127.0.0.1 that nothing listens on just now.
remote_port() {
    "$remote_python" -c 'import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# remote_wait_port port what: waits (10 s at most) until the port accepts.
remote_wait_port() {
    "$remote_python" - "$1" <<'EOF' || remote_fail "$2 did not start on port $1 (see $remote_dir/*.log)"
import socket, sys, time
end = time.time() + 10
while time.time() < end:
    try:
        socket.create_connection(("127.0.0.1", int(sys.argv[1])), 0.5).close()
        sys.exit(0)
    except OSError:
        time.sleep(0.05)
sys.exit(1)
EOF
}

remote_run_user() {
    setpriv --reuid="$remote_user" --regid="$remote_user" --init-groups \
	env HOME="$remote_home" USER="$remote_user" LOGNAME="$remote_user" "$@"
}

# remote_spawn log command ...: starts the command as the test user in the
# background, its pid recorded for remote_stop (the subshell, setpriv and
# env each exec the next: the pid is the server's own). Should the caller
# be killed before it can stop them (SIGKILL), the servers get SIGTERM.
remote_spawn() {
    log=$1; shift
    (exec setpriv --reuid="$remote_user" --regid="$remote_user" --init-groups \
	--pdeathsig TERM env HOME="$remote_home" USER="$remote_user" LOGNAME="$remote_user" \
	"$@" >"$log" 2>&1) &
    echo $! >>"$remote_dir/pids"
}

remote_user_setup() {
    if ! id "$remote_user" >/dev/null 2>&1; then
	useradd --create-home --home-dir "$remote_home" --shell /bin/sh \
	    --user-group "$remote_user" || remote_fail "cannot create $remote_user"
    fi
    # ssh reads ~/.ssh of the password database's home, not $HOME: the
    # alias whose host key nobody knows lives there. The port comes with
    # each URI, so concurrent runs share it.
    mkdir -p "$remote_home/.ssh"
    cat >"$remote_home/.ssh/config" <<'EOF'
Host vokil-askhost
    HostName 127.0.0.1
    HostKeyAlias vokil-askhost
    UserKnownHostsFile /dev/null
EOF
    chown -R "$remote_user:$remote_user" "$remote_home"
    chmod 700 "$remote_home/.ssh"
    chmod 600 "$remote_home/.ssh/config"
}

remote_sshd() {
    d=$remote_dir/sshd
    mkdir -p "$d"
    ssh-keygen -q -t ed25519 -N '' -f "$d/host_key"
    ssh-keygen -q -t ed25519 -N '' -f "$d/user_key"
    cp "$d/user_key.pub" "$d/authorized_keys"
    port=$(remote_port)
    cat >"$d/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $d/host_key
PidFile $d/sshd.pid
AuthorizedKeysFile $d/authorized_keys
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
AllowUsers $remote_user
Subsystem sftp internal-sftp
EOF
    chown -R "$remote_user:$remote_user" "$d"
    # Run as the test user itself: it can then log in only as itself,
    # which is all the tests want, and needs no privilege separation
    # folder of the system's.
    remote_spawn "$remote_dir/sshd.log" /usr/sbin/sshd -D -e -f "$d/sshd_config"
    remote_wait_port "$port" sshd
    VOKIL_REMOTE_SSH_PORT=$port
    VOKIL_REMOTE_SSHD_PIDFILE=$d/sshd.pid
    VOKIL_REMOTE_SFTP_DIR=$remote_dir/share/sftp
    VOKIL_REMOTE_SFTP=sftp://127.0.0.1:$port$VOKIL_REMOTE_SFTP_DIR
    # The agent runs outside the private D-Bus session, which inherits
    # SSH_AUTH_SOCK; ssh-agent answers only its own user.
    SSH_AUTH_SOCK=$remote_dir/run/agent
    remote_spawn "$remote_dir/agent.log" ssh-agent -D -a "$SSH_AUTH_SOCK"
    i=0
    while [ ! -S "$SSH_AUTH_SOCK" ] && [ $i -lt 100 ]; do
	sleep 0.05; i=$((i + 1))
    done
    remote_run_user env SSH_AUTH_SOCK="$SSH_AUTH_SOCK" \
	ssh-add -q "$d/user_key" 2>>"$remote_dir/agent.log" \
	|| remote_fail "ssh-add failed"
}

remote_apache() {
    d=$remote_dir/apache
    mkdir -p "$d/logs" "$d/run" "$d/lock"
    port=$(remote_port)
    m=/usr/lib/apache2/modules
    cat >"$d/httpd.conf" <<EOF
ServerRoot $d
ServerName 127.0.0.1
Listen 127.0.0.1:$port
PidFile $d/run/httpd.pid
DefaultRuntimeDir $d/run
Mutex file:$d/lock default
ErrorLog $d/logs/error.log
LogLevel warn
LoadModule mpm_prefork_module $m/mod_mpm_prefork.so
LoadModule authz_core_module $m/mod_authz_core.so
LoadModule mime_module $m/mod_mime.so
LoadModule dav_module $m/mod_dav.so
LoadModule dav_fs_module $m/mod_dav_fs.so
TypesConfig /etc/mime.types
StartServers 2
MinSpareServers 2
MaxSpareServers 4
DavLockDB $d/lock/davlock
<VirtualHost 127.0.0.1:$port>
    DocumentRoot $remote_dir/share/dav
    <Directory $remote_dir/share/dav>
        Dav On
        Options None
        AllowOverride None
        Require all granted
    </Directory>
</VirtualHost>
EOF
    chown -R "$remote_user:$remote_user" "$d"
    # In the foreground (-DFOREGROUND) the parent keeps its pid, and
    # stopping it stops its children.
    remote_spawn "$remote_dir/apache.log" /usr/sbin/apache2 -f "$d/httpd.conf" \
	-DFOREGROUND
    remote_wait_port "$port" apache
    VOKIL_REMOTE_DAV_DIR=$remote_dir/share/dav
    VOKIL_REMOTE_DAV=dav://127.0.0.1:$port
}

remote_ftp() {
    port=$(remote_port)
    VOKIL_REMOTE_FTP_PASSWORD=ftp-secret-pw
    VOKIL_REMOTE_FTP_DIR=$remote_dir/share/ftp
    cat >"$remote_dir/ftpd.py" <<'EOF'
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
port, root, password = int(sys.argv[1]), sys.argv[2], sys.argv[3]
auth = DummyAuthorizer()
auth.add_user("vokil", password, root, perm="elradfmwMT")
auth.add_anonymous(root)
FTPHandler.authorizer = auth
FTPHandler.passive_ports = None
FTPServer(("127.0.0.1", port), FTPHandler).serve_forever()
EOF
    remote_spawn "$remote_dir/ftpd.log" "$remote_python" "$remote_dir/ftpd.py" \
	"$port" "$VOKIL_REMOTE_FTP_DIR" "$VOKIL_REMOTE_FTP_PASSWORD"
    remote_wait_port "$port" ftpd
    VOKIL_REMOTE_FTP=ftp://vokil@127.0.0.1:$port
    VOKIL_REMOTE_FTP_ANON=ftp://127.0.0.1:$port
}

remote_start() {
    [ "$(id -u)" -eq 0 ] || remote_fail "needs root (creates and becomes $remote_user)"
    remote_user_setup
    remote_dir=$(mktemp -d /tmp/vr.XXXXXX)
    : >"$remote_dir/pids"
    mkdir -p "$remote_dir/share/sftp" "$remote_dir/share/dav" \
	"$remote_dir/share/ftp" "$remote_dir/run" "$remote_dir/tmp"
    chmod 755 "$remote_dir"
    chown "$remote_user:$remote_user" "$remote_dir/share" "$remote_dir/share/"* \
	"$remote_dir/run" "$remote_dir/tmp"
    remote_run_user mkdir "$remote_dir/tmp/home"
    chmod 700 "$remote_dir/run"
    remote_sshd
    remote_apache
    remote_ftp
    VOKIL_REMOTE_DEAD_PORT=$(remote_port)
    export VOKIL_REMOTE_SFTP VOKIL_REMOTE_SFTP_DIR VOKIL_REMOTE_DAV \
	VOKIL_REMOTE_DAV_DIR VOKIL_REMOTE_FTP VOKIL_REMOTE_FTP_ANON \
	VOKIL_REMOTE_FTP_DIR VOKIL_REMOTE_FTP_PASSWORD VOKIL_REMOTE_SSH_PORT \
	VOKIL_REMOTE_SSHD_PIDFILE VOKIL_REMOTE_DEAD_PORT
}

remote_as_user() {
    remote_run_user env -u DBUS_SESSION_BUS_ADDRESS -u GIO_USE_VFS \
	HOME="$remote_dir/tmp/home" XDG_RUNTIME_DIR="$remote_dir/run" \
	XDG_CONFIG_HOME="$remote_dir/tmp/config" \
	XDG_DATA_HOME="$remote_dir/tmp/data" \
	XDG_CACHE_HOME="$remote_dir/tmp/cache" \
	SSH_AUTH_SOCK="$SSH_AUTH_SOCK" GVFS_REMOTE_VOLUME_MONITOR_IGNORE=1 \
	dbus-run-session -- "$@"
}

remote_stop() {
    [ -n "${remote_dir:-}" ] && [ -d "$remote_dir" ] || return 0
    if [ -f "$remote_dir/pids" ]; then
	while read -r pid; do
	    kill "$pid" 2>/dev/null || true
	done <"$remote_dir/pids"
	for pid in $(cat "$remote_dir/pids"); do
	    i=0
	    while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do
		sleep 0.1; i=$((i + 1))
	    done
	    kill -9 "$pid" 2>/dev/null || true
	done
    fi
    rm -rf "$remote_dir"
}
