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
}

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
