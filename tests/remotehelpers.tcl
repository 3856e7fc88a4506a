# remotehelpers.tcl --
#
#	What the tests against real servers share (tests/remote/run-tests.sh
#	starts sshd, Apache mod_dav and an FTP server on 127.0.0.1 and runs
#	the remote-*.test files in a private session, as an unprivileged
#	user, with the VOKIL_REMOTE_* variables set). Each case runs in a
#	child tclsh of its own under a time limit, so that a hang fails the
#	case instead of the run, and mounts made by one case are seen by the
#	next through the session's gvfsd.

namespace eval ::remote {
    variable limit 60
    variable seq 0
    variable ok [info exists ::env(VOKIL_REMOTE_SFTP)]
    # scheme -> {URI of the share, its folder on this machine}
    variable share
    if {$ok} {
	array set share [list \
	    sftp [list $::env(VOKIL_REMOTE_SFTP) $::env(VOKIL_REMOTE_SFTP_DIR)] \
	    dav  [list $::env(VOKIL_REMOTE_DAV) $::env(VOKIL_REMOTE_DAV_DIR)] \
	    ftp  [list $::env(VOKIL_REMOTE_FTP) $::env(VOKIL_REMOTE_FTP_DIR)]]
    }
}
::tcltest::testConstraint servers $::remote::ok

# remote::uri scheme ?name?
#	The URI of name (or of the share itself) on the scheme's server.
proc ::remote::uri {scheme {name {}}} {
    variable share
    set base [lindex $share($scheme) 0]
    return [expr {$name eq "" ? "$base/" : "$base/$name"}]
}

# remote::path scheme ?name?
#	The same file's path on this machine.
proc ::remote::path {scheme {name {}}} {
    variable share
    return [file join [lindex $share($scheme) 1] {*}$name]
}

# remote::fresh scheme
#	A new empty folder in the scheme's share; its name (relative to the
#	share).
proc ::remote::fresh {scheme} {
    set name t[pid]-[incr ::remote::seq]
    file mkdir [path $scheme $name]
    return $name
}

# remote::put path bytes ?permissions?
proc ::remote::put {path bytes {permissions 0644}} {
    vokiltest::writeBytes $path $bytes
    file attributes $path -permissions $permissions
    return $path
}

# remote::pattern n
#	n bytes holding every byte value, not repeating with a short period.
proc ::remote::pattern {n} {
    set block {}
    for {set i 0} {$i < 256} {incr i} {
	append block [binary format c $i]
    }
    for {set i 0} {$i < 251} {incr i} {
	append block [binary format c [expr {($i * 7) & 0xff}]]
    }
    set data [string repeat $block [expr {$n / [string length $block] + 1}]]
    return [string range $data 0 [expr {$n - 1}]]
}

# remote::gio args
#	Runs the gio tool of the session; its output, or "error: ...".
proc ::remote::gio {args} {
    if {[catch {exec timeout 30 gio {*}$args </dev/null 2>@1} out]} {
	return "error: $out"
    }
    return $out
}

# remote::mount scheme
#	Mounts the scheme's share with the gio tool (the FTP user's password
#	on its standard input).
proc ::remote::mount {scheme} {
    set uri [uri $scheme]
    if {$scheme eq "ftp"} {
	catch {exec timeout 30 gio mount $uri << $::env(VOKIL_REMOTE_FTP_PASSWORD)\n} out
    } else {
	catch {exec timeout 30 gio mount $uri </dev/null} out
    }
    return $out
}

# remote::unmountAll
#	Unmounts every location of the session.
proc ::remote::unmountAll {} {
    foreach line [split [gio mount -l] \n] {
	if {[regexp {^Mount\(\d+\): .* -> (\S+)$} $line -> where]} {
	    catch {exec timeout 30 gio mount -u $where 2>@1}
	}
    }
    # A mount only now being torn down must not count as present.
    for {set i 0} {$i < 50 && [regexp {Mount\(} [gio mount -l]]} {incr i} {
	after 100
    }
}

# remote::run script ?limit?
#	Runs script in a new tclsh that has loaded VokilVFS and the array
#	share of this file, bounded by limit seconds. Returns the script's
#	result; an error of the script comes back as "error: message". A
#	child that runs over its time or dies returns "child: ...". The
#	child's standard output is in ::remote::stdout afterwards.
proc ::remote::run {script {limit {}}} {
    variable share
    if {$limit eq ""} {
	set limit $::remote::limit
    }
    set dir [::tcltest::temporaryDirectory]
    set n [incr ::remote::seq]
    set f [file join $dir child[pid]-$n.tcl]
    set res [file join $dir child[pid]-$n.res]
    set out [file join $dir child[pid]-$n.out]
    vokiltest::writeBytes $f [string map [list @SHARE@ [list [array get share]] \
	    @RES@ [list $res] @SCRIPT@ [list $script]] {
	package require VokilVFS 0.9.91
	array set share @SHARE@
	proc uri {scheme {name {}}} {
	    set base [lindex $::share($scheme) 0]
	    expr {$name eq "" ? "$base/" : "$base/$name"}
	}
	# The message and errorCode (its first three words unless all is
	# given) of a script that fails.
	proc failure {script {all 0}} {
	    if {[catch {uplevel 1 $script} msg options]} {
		set code [dict get $options -errorcode]
		return [list $msg [expr {$all ? $code : [lrange $code 0 2]}]]
	    }
	    return [list ok $msg]
	}
	set code [catch @SCRIPT@ result]
	set c [open @RES@ w]
	fconfigure $c -translation binary -encoding utf-8
	puts -nonewline $c [expr {$code == 1 ? "error: $result" : $result}]
	close $c
	exit 0
    }]
    file delete $res
    set status [catch {
	exec timeout -k 5 $limit [info nameofexecutable] $f >$out 2>@1
    } msg options]
    set ::remote::stdout [vokiltest::readBytes $out]
    if {[file exists $res]} {
	set c [open $res]
	fconfigure $c -translation binary -encoding utf-8
	set result [read $c]
	close $c
    } elseif {$status} {
	set code [lindex [dict get $options -errorcode] 2]
	set result [expr {$code == 124 ? "child: over $limit s"
			  : "child: $msg"}]
    } else {
	set result "child: no result: $::remote::stdout"
    }
    file delete $f $res $out
    return $result
}
