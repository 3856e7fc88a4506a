# common.tcl --
#
#	Helpers shared by the test files. Each test file sources it right
#	after loading tcltest.

namespace eval ::vokiltest {
    variable here [file dirname [file normalize [info script]]]
    # The errorCode of Tcl's own reading of a word that is no integer:
    # TCL VALUE INTEGER under Tcl 8.6, TCL VALUE NUMBER under Tcl 9.
    catch {string repeat a x} - options
    variable notAnInteger [dict get $options -errorcode]
    unset options
    # The access tests run a child tclsh as nobody, which needs root to
    # switch to. The checkout may lie where nobody cannot look (below
    # /root, say), so the child's shell, the packages and the folders it
    # works on are copied to a folder of their own under /tmp first.
    variable asNobody {setpriv --reuid=nobody --regid=nogroup --clear-groups}
    variable nobodyHome {}
}
::tcltest::testConstraint asNobody [expr {
    [exec id -u] == 0 && [auto_execok setpriv] ne ""
    && ![catch {exec {*}$::vokiltest::asNobody true}]
}]

# vokiltest::library name
#	The built library of the package whose library is named name (vokil,
#	vokilVFS ...), in the folder that TCLLIBPATH names: lib<name>.so for
#	Tcl 8.6, libtcl9<name>.so for Tcl 9.
proc ::vokiltest::library {name} {
    set prefix [expr {[package vsatisfies [package provide Tcl] 9.0-]
                      ? "libtcl9" : "lib"}]
    file join [lindex $::env(TCLLIBPATH) 0] $prefix$name[info sharedlibextension]
}

# vokiltest::regexpError pattern
#	Tcl's own message for a pattern that does not compile (its wording
#	differs between Tcl 8.6 and Tcl 9).
proc ::vokiltest::regexpError {pattern} {
    catch {regexp -- $pattern {}} msg
    return $msg
}

# vokiltest::child script
#	Runs script in a new tclsh that loads the packages as the test process
#	does, and returns {exit-code stdout stderr}. Used to read what the
#	commands print on standard output.
proc ::vokiltest::child {script} {
    set f [::tcltest::makeFile $script vokilchild[pid][incr ::vokiltest::seq].tcl]
    set out [::tcltest::makeFile {} vokilchild[pid]-$::vokiltest::seq.out]
    set err [::tcltest::makeFile {} vokilchild[pid]-$::vokiltest::seq.err]
    set code [catch {
        exec [info nameofexecutable] $f >$out 2>$err
    }]
    set o [read [set c [open $out]]][close $c]
    set e [read [set c [open $err]]][close $c]
    file delete $f $out $err
    list $code $o $e
}

# vokiltest::childOutOfDescriptors script
#	Runs script in a new tclsh allowed 128 descriptors and returns
#	{exit-code stdout}; what it writes on standard error is dropped (GConf
#	warns there when it cannot connect). The script may call exhaust, which opens /dev/null until
#	that is refused, and giveBack, which closes them all again.
proc ::vokiltest::childOutOfDescriptors {script} {
    set prelude {
	proc exhaust {} {
	    while {![catch {open /dev/null} f]} {
		lappend ::heldDescriptors $f
	    }
	}
	proc giveBack {} {
	    foreach f $::heldDescriptors {
		close $f
	    }
	    set ::heldDescriptors {}
	}
    }
    set f [::tcltest::makeFile $prelude$script vokilchild[pid][incr ::vokiltest::seq].tcl]
    set code [catch {
	exec sh -c {ulimit -n 128 && exec "$0" "$1" 2>/dev/null} \
		[info nameofexecutable] $f
    } out opts]
    file delete $f
    if {$code} {
	set code [lindex [dict get $opts -errorcode] end]
    }
    list $code $out
}

# vokiltest::scratch
#	A new empty folder below tcltest's temporary folder; its path.
proc ::vokiltest::scratch {} {
    set d [file join [::tcltest::temporaryDirectory] \
               scratch[pid]-[incr ::vokiltest::seq]]
    file delete -force $d
    file mkdir $d
    return $d
}

# vokiltest::writeBytes path bytes
#	Writes exactly the given bytes (makeFile would add a newline).
proc ::vokiltest::writeBytes {path bytes} {
    set c [open $path wb]
    puts -nonewline $c $bytes
    close $c
    return $path
}

# vokiltest::valueBytes value
#	The bytes of value's string representation, as a byte array: what a
#	handle's write sends for a value that is no pure byte array (Tcl 9
#	has no script command that gives them).
proc ::vokiltest::valueBytes {value} {
    set path [file join [::tcltest::temporaryDirectory] valuebytes[pid]]
    set fh [vokil::file create $path -force 1]
    $fh write $value
    $fh close
    set bytes [readBytes $path]
    file delete $path
    return $bytes
}

# vokiltest::readBytes path
proc ::vokiltest::readBytes {path} {
    set c [open $path rb]
    set data [read $c]
    close $c
    return $data
}

# vokiltest::nobodyHome
#	Makes the folder that nobody works in, with a copy of this shell and
#	of the package folder, and returns it. A Tcl of the checkout's own
#	(deps/tcl9.0) comes along: the libraries the shell loads from outside
#	the system's folders, and its script library.
proc ::vokiltest::nobodyHome {} {
    variable nobodyHome
    if {$nobodyHome eq ""} {
	set nobodyHome /tmp/vokil-nobody-[pid]
	file delete -force $nobodyHome
	file mkdir $nobodyHome $nobodyHome/shlib
	file copy [info nameofexecutable] $nobodyHome/tclsh
	file copy [lindex $::env(TCLLIBPATH) 0] $nobodyHome/lib
	foreach {- path} [regexp -all -inline {=> (/\S+)} \
			      [exec ldd [info nameofexecutable]]] {
	    if {![regexp {^/(usr/)?lib} $path]} {
		exec cp -L $path $nobodyHome/shlib
	    }
	}
	if {![string match /usr/* [info library]]} {
	    file copy [info library] $nobodyHome/tcllib
	}
	exec chmod -R a+rX $nobodyHome
    }
    return $nobodyHome
}

# vokiltest::nobodyScratch
#	A scratch folder that nobody can reach.
proc ::vokiltest::nobodyScratch {} {
    set d [nobodyHome]/scratch[incr ::vokiltest::seq]
    file mkdir $d
    file attributes $d -permissions 0o755
    return $d
}

# vokiltest::asNobody script
#	Runs script in a child tclsh as the user nobody and returns what the
#	script printed on a line of its own after "RESULT: ".
proc ::vokiltest::asNobody {script} {
    variable asNobody
    set home [nobodyHome]
    set f $home/child.tcl
    writeBytes $f "package require VokilVFS 0.9.91\n$script"
    file attributes $f -permissions 0o644
    set tcllib [expr {[file exists $home/tcllib]
		      ? [list TCL_LIBRARY=$home/tcllib] : {}}]
    catch {exec env TCLLIBPATH=$home/lib LD_LIBRARY_PATH=$home/shlib \
	    {*}$tcllib {*}$asNobody $home/tclsh $f 2>@1} out
    file delete $f
    if {![regexp -line {^RESULT: (.*)$} $out -> result]} {
	return "no result: $out"
    }
    return $result
}

# vokiltest::dropNobodyHome
#	Removes the folder of nobodyHome, if one was made; for the end of a
#	test file.
proc ::vokiltest::dropNobodyHome {} {
    variable nobodyHome
    if {$nobodyHome ne ""} {
	file delete -force $nobodyHome
	set nobodyHome {}
    }
}
