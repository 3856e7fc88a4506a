# gconf-notify.tcl --
#
#	Benchmark of vokil::gconf onChanged, run under a private D-Bus session:
#
#	    TCLLIBPATH=build/lib/vokil0.9.91 tests/private-session.sh \
#		tclsh bench/gconf-notify.tcl ?seconds? ?rounds?
#
#	(a) Idle cost: CPU time (user + system, from /proc/<pid>/stat) of a
#	    tclsh waiting in vwait for `seconds` (10) with 100 watches
#	    registered, against a plain tclsh waiting as long with none.
#	(b) Latency: time from just before `exec gconftool-2 --set ... &` to
#	    the notification script running, against the round trip of a
#	    synchronous `exec gconftool-2 --set` alone; and the delay between
#	    that synchronous exec returning and its notification running.
#	Each figure is reported with the ratio to its reference.

package require Tcl 8.6

set seconds [expr {[llength $argv] > 0 ? [lindex $argv 0] : 10}]
set rounds [expr {[llength $argv] > 1 ? [lindex $argv 1] : 20}]
set root /apps/vokilbench

# CPU time of this process so far, in milliseconds.
set cpuProc {
    proc cpuMs {} {
	set f [open /proc/self/stat]
	set stat [read $f]
	close $f
	# Fields after the command name, which is in parentheses.
	set rest [string range $stat [expr {[string last ) $stat] + 2}] end]
	set ticks [expr {[lindex $rest 11] + [lindex $rest 12]}]
	# USER_HZ is 100 on Linux.
	expr {$ticks * 10}
    }
}

proc runChild {script} {
    set f [file join [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : "/tmp"}] \
	       vokilbench[pid]-[incr ::seq].tcl]
    set c [open $f w]
    puts $c $script
    close $c
    set out [exec [info nameofexecutable] $f 2>@stderr]
    file delete $f
    lindex [split [string trim $out] \n] end
}

proc ratio {a b} {
    if {$b <= 0} {
	return [expr {$a <= 0 ? "1.0 (both 0)" : "inf (reference 0)"}]
    }
    format %.2f [expr {double($a) / $b}]
}

# (a) Idle CPU.
set idleMs [expr {int($seconds * 1000)}]
set plain [runChild "$cpuProc
    set t0 \[cpuMs\]
    after $idleMs {set done 1}
    vwait done
    puts \[expr {\[cpuMs\] - \$t0}\]"]
set watched [runChild "$cpuProc
    package require VokilGconf 0.9.91
    for {set i 0} {\$i < 100} {incr i} {
	vokil::gconf onChanged $root/idle/w\$i {set ::got %v}
    }
    set t0 \[cpuMs\]
    after $idleMs {set done 1}
    vwait done
    puts \[expr {\[cpuMs\] - \$t0}\]"]
puts "idle CPU over ${seconds} s: plain tclsh $plain ms,\
	100 watches $watched ms ([format %.2f [expr {100.0 * $watched / $idleMs}]]%\
	of one CPU), ratio [ratio $watched $plain]"

# (b) Latency, in the benchmark process itself.
package require VokilGconf 0.9.91
set key $root/lat/k
exec gconftool-2 --set --type int $key 0
vokil::gconf onChanged $key {set ::arrived [clock microseconds]}
set async {}
set sync {}
set after {}
for {set i 0} {$i < $rounds} {incr i} {
    unset -nocomplain ::arrived
    set t0 [clock microseconds]
    exec gconftool-2 --set --type int $key [expr {2 * $i}] &
    set id [after 5000 {set ::arrived timeout}]
    vwait ::arrived
    after cancel $id
    if {$::arrived ne "timeout"} {lappend async [expr {$::arrived - $t0}]}

    unset -nocomplain ::arrived
    set t0 [clock microseconds]
    exec gconftool-2 --set --type int $key [expr {2 * $i + 1}]
    set t1 [clock microseconds]
    set id [after 5000 {set ::arrived timeout}]
    vwait ::arrived
    after cancel $id
    lappend sync [expr {$t1 - $t0}]
    if {$::arrived ne "timeout"} {lappend after [expr {$::arrived - $t1}]}
}
exec gconftool-2 --recursive-unset $root

proc median {l} {
    set l [lsort -integer $l]
    if {![llength $l]} {return 0}
    lindex $l [expr {[llength $l] / 2}]
}
set ms {apply {{us} {format %.2f [expr {$us / 1000.0}]}}}
set a [median $async]
set s [median $sync]
set d [median $after]
puts "latency (median of $rounds): set & to script [{*}$ms $a] ms,\
	gconftool-2 round trip [{*}$ms $s] ms, ratio [ratio $a $s]"
puts "delay from the synchronous exec returning to the script:\
	[{*}$ms $d] ms (max [{*}$ms [lindex [lsort -integer $after] end]] ms);\
	[expr {$rounds - [llength $async]}] + [expr {$rounds - [llength $after]}]\
	notifications missed"
