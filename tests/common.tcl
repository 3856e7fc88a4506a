# common.tcl --
#
#	Helpers shared by the test files. Each test file sources it right
#	after loading tcltest.

namespace eval ::vokiltest {
    variable here [file dirname [file normalize [info script]]]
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

# vokiltest::readBytes path
proc ::vokiltest::readBytes {path} {
    set c [open $path rb]
    set data [read $c]
    close $c
    return $data
}

# vokiltest::nobodyHome
#	Makes the folder that nobody works in, with a copy of this shell and
#	of the package folder, and returns it.
proc ::vokiltest::nobodyHome {} {
    variable nobodyHome
    if {$nobodyHome eq ""} {
	set nobodyHome /tmp/vokil-nobody-[pid]
	file delete -force $nobodyHome
	file mkdir $nobodyHome
	file copy [info nameofexecutable] $nobodyHome/tclsh
	file copy [lindex $::env(TCLLIBPATH) 0] $nobodyHome/lib
	exec chmod -R a+rX $nobodyHome
    }
    return $nobodyHome
}

# vokiltest::nobodyScratch
#	A scratch folder that nobody can reach.
proc ::vokiltest::nobodyScratch {} {
    set d [nobodyHome]/scratch[incr ::vokiltest::seq]
    file mkdir $d
    file attributes $d -permissions 0755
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
    file attributes $f -permissions 0644
    catch {exec env TCLLIBPATH=$home/lib {*}$asNobody $home/tclsh $f \
	    2>@1} out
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
