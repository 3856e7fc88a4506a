# common.tcl --
#
#	Helpers shared by the test files. Each test file sources it right
#	after loading tcltest.

namespace eval ::vokiltest {
    variable here [file dirname [file normalize [info script]]]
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
