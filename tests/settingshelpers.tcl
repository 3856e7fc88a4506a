# settingshelpers.tcl --
#
#	Helpers of the settings*.test files, which run under
#	settings-session.sh: dconf on a private session bus, the schemas of
#	tests/settings (org.vokil.test and friends) and a locked key.

package require VokilSettings 0.9.91

namespace eval ::settingstest {
    namespace export gs fresh waitFor refusal
}

# settingstest::gs args
#	What gsettings, another process, prints for the arguments.
proc ::settingstest::gs {args} {
    exec gsettings {*}$args
}

# settingstest::fresh
#	Every key of the test schemas back at its default, written.
proc ::settingstest::fresh {} {
    vokil::settings reset org.vokil.test
    vokil::settings reset org.vokil.test.sub
    foreach path {/org/vokil/r1/ /org/vokil/r2/} {
        vokil::settings reset org.vokil.test.reloc:$path
    }
    vokil::settings sync
}

# settingstest::waitFor condition ?ms?
#	Runs the event loop until the condition (evaluated at global level)
#	holds, 1, or ms have passed, 0.
proc ::settingstest::waitFor {condition {ms 5000}} {
    set end [expr {[clock milliseconds] + $ms}]
    while {![uplevel #0 [list expr $condition]]} {
        if {[clock milliseconds] > $end} {
            return 0
        }
        after 10 {set ::settingstest::tick 1}
        vwait ::settingstest::tick
    }
    return 1
}

# settingstest::refusal script
#	{kind message} of the error that script raises at global level, with
#	a check that its errorCode is VOKIL SETTINGS kind message.
proc ::settingstest::refusal {script} {
    if {![catch {uplevel #0 $script} msg opts]} {
        return "no error: $msg"
    }
    set code [dict get $opts -errorcode]
    if {[lrange $code 0 1] ne {VOKIL SETTINGS} || [lindex $code 3] ne $msg} {
        return "errorCode $code for: $msg"
    }
    list [lindex $code 2] $msg
}
