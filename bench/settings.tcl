# settings.tcl --
#
#	The settings benchmarks: vokil::settings against a C++ program on
#	GSettings and GDBus (bench/settingsref.cpp) and against gsettings run
#	through exec. Run by bench/run.sh, or by hand under the private
#	session with the desktop portal after building the reference
#	programs:
#
#	    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVOKIL_BENCH=ON
#	    cmake --build build-bench -j8
#	    TCLLIBPATH=$PWD/build-bench/lib/vokil0.9.91 \
#	    VOKIL_BENCH_BIN=$PWD/build-bench/bench \
#		tests/portal-session.sh tclsh8.6 bench/settings.tcl ?option ...?
#
#	Options (the sizes; --quick makes them small): --quick, --runs n,
#	--ops n (20000: gets and sets per run), --tool n (20: gsettings runs
#	per run), --rounds n (100: changes per latency run), --gap ms (20:
#	between those changes), --idle s (10: idle window), --watches n
#	(100), --only {group ...} (all: which of client, tool, latency,
#	appearance and idle to run).
#
#	The keys are those of org.gnome.desktop.interface, in the private
#	session's own dconf database; they are reset at the end.

package require Tcl 8.6-
source [file join [file dirname [info script]] benchlib.tcl]

namespace eval sbench {
    variable schema org.gnome.desktop.interface
    variable intKey cursor-size
    variable textKey gtk-theme
    variable size
    array set size {
	ops 20000 tool 20 rounds 100 gap 20 idle 10 watches 100
	only {client tool latency appearance idle}
    }
}

set argv [bench::options $argv]
if {$bench::quick} {
    array set sbench::size {ops 5000 tool 5 rounds 30 gap 20 idle 2}
}
bench::sizes sbench::size $argv "settings.tcl ?--quick? ?--runs n? ?--ops n?\
	?--tool n? ?--rounds n? ?--gap ms? ?--idle s? ?--watches n?\
	?--only {group ...}?"
set sbench::program [bench::program settingsref]
package require VokilSettings 0.9.91

proc sbench::want {group} {
    variable size
    expr {$group in $size(only)}
}

proc sbench::ref {args} {
    variable program
    string trim [exec -ignorestderr $program {*}$args 2>@stderr]
}

# --- get and set against GSettings itself ---
#
# Each side in a process of its own, timed after one call that brings
# the schema and the database up; the sets end with the wait until
# dconf has them (sync), on both sides.

set sbench::client {
    package require VokilSettings 0.9.91
    lassign $argv work schema key n
    proc setKey {schema key n} {
	set start [clock microseconds]
	for {set i 0} {$i < $n} {incr i} {
	    vokil::settings set $schema $key [expr {16 + $i % 64}]
	}
	vokil::settings sync
	expr {([clock microseconds] - $start) / 1e6}
    }
    proc getKey {schema key n} {
	set start [clock microseconds]
	for {set i 0} {$i < $n} {incr i} {
	    vokil::settings get $schema $key
	}
	expr {([clock microseconds] - $start) / 1e6}
    }
    vokil::settings get $schema $key
    puts [[dict get {set setKey get getKey} $work] $schema $key $n]
}

proc sbench::tcl {args} {
    variable client
    variable clientFile
    if {![info exists clientFile]} {
	set clientFile [bench::scratchFile $client]
    }
    string trim [exec -ignorestderr [info nameofexecutable] $clientFile \
	    {*}$args 2>@stderr]
}

set n $sbench::size(ops)
set s $sbench::schema
set k $sbench::intKey

if {[sbench::want client]} {
    bench::pair "settings set, $n times, vs C++ GSettings client" ops/s \
	    higher {>= 0.9} {
	expr {$n / [sbench::tcl set $s $k $n]}
    } {
	expr {$n / [sbench::ref set $s $k $n]}
    }
    bench::pair "settings get, $n times, vs C++ GSettings client" ops/s \
	    higher {>= 0.9} {
	expr {$n / [sbench::tcl get $s $k $n]}
    } {
	expr {$n / [sbench::ref get $s $k $n]}
    }
}

# --- get against exec gsettings ---

if {[sbench::want tool]} {
    set tool $sbench::size(tool)
    bench::pair "settings get vs exec gsettings get" ops/s higher {>= 40} {
	expr {$n / [sbench::tcl get $s $k $n]}
    } {
	expr {$tool / [bench::clock {
	    for {set i 0} {$i < $tool} {incr i} {
		exec gsettings get $s $k
	    }
	}]}
    }
}

# --- change-to-script latency ---
#
# onChanged: the watcher is a child on either side (our tclsh, or the
# reference in a GLib main loop); the reference's "stamp" sets a string
# key to its clock for both, and the watcher prints the delay.
# onAppearance: the reference's "toggle" switches the colour scheme and
# prints its clock before each switch; the watcher (our tclsh, or the
# reference subscribed to the portal's signal) prints its clock at each
# change, which the portal reports after its GTK backend has seen dconf's.

set sbench::latency {
    package require VokilSettings 0.9.91
    lassign $argv schema key
    vokil::settings onChanged $schema $key {
	if {%v ne ""} {puts [expr {[clock microseconds] - %v}]}
    }
    fconfigure stdout -buffering line
    puts ready
    vwait forever
}

set sbench::appearance {
    package require VokilSettings 0.9.91
    vokil::settings onAppearance {
	if {"%k" eq "colorScheme"} {puts [clock microseconds]}
    }
    vokil::settings appearance
    fconfigure stdout -buffering line
    puts ready
    vwait forever
}

proc sbench::latencyRun {group which} {
    variable size
    variable schema
    variable textKey
    variable latency
    variable appearance
    set rounds $size(rounds)
    switch $group/$which {
	latency/ours {set ch [bench::child $latency $schema $textKey]}
	latency/ref {
	    variable program
	    set ch [open |[list $program watch $schema $textKey $rounds \
		    2>@stderr] r]
	}
	appearance/ours {set ch [bench::child $appearance]}
	appearance/ref {
	    variable program
	    set ch [open |[list $program portal $rounds 2>@stderr] r]
	}
    }
    bench::untilReady $ch
    after 100
    if {$group eq "latency"} {
	ref stamp $schema $textKey $rounds $size(gap)
	set delays [bench::lines $ch $rounds]
    } else {
	set sent [split [ref toggle $rounds $size(gap)] \n]
	set delays {}
	foreach t $sent r [bench::lines $ch $rounds] {
	    if {$r ne ""} {
		lappend delays [expr {$r - $t}]
	    }
	}
    }
    bench::stop $ch
    if {[llength $delays] < $rounds} {
	puts stderr "  ($group $which: [expr {$rounds - [llength $delays]}]\
		of $rounds changes merged or lost)"
    }
    variable p99s
    lappend p99s($group/$which) [expr {[bench::p99 $delays] / 1000.0}]
    expr {[bench::median $delays] / 1000.0}
}

foreach {group what} {
    latency "settings onChanged latency"
    appearance "settings onAppearance latency (portal)"
} {
    if {![sbench::want $group]} {
	continue
    }
    set rounds $sbench::size(rounds)
    bench::pair "$what median, $rounds changes, vs GLib loop" ms lower \
	    {<= 1.2} [list sbench::latencyRun $group ours] \
	    [list sbench::latencyRun $group ref]
    bench::pair "$what p99, $rounds changes, vs GLib loop" ms lower \
	    {<= 1.2} [list bench::pop sbench::p99s($group/ours)] \
	    [list bench::pop sbench::p99s($group/ref)]
}

# --- idle cost of watches ---
#
# A child waits with the watches in place (onChanged on the schema's
# keys in turn, and one onAppearance); its CPU time and wake-ups over the
# window come from /proc.

set sbench::idle {
    package require VokilSettings 0.9.91
    lassign $argv schema n
    set keys [vokil::settings keys $schema]
    for {set i 0} {$i < $n} {incr i} {
	vokil::settings onChanged $schema [lindex $keys [expr {$i % [llength $keys]}]] {
	    set ::got %v
	}
    }
    vokil::settings onAppearance {set ::got %v}
    fconfigure stdout -buffering line
    puts ready
    vwait forever
}

proc sbench::idleRun {which} {
    variable size
    variable schema
    variable idle
    if {$which eq "ours"} {
	set ch [bench::child $idle $schema $size(watches)]
    } else {
	variable program
	set ch [open |[list $program idle $schema $size(watches) \
		2>@stderr] r]
    }
    lassign [bench::idleUsage $ch $size(idle)] cpu wakes
    variable wakeups
    lappend wakeups($which) $wakes
    return $cpu
}

if {[sbench::want idle]} {
    set secs $sbench::size(idle)
    set watches $sbench::size(watches)
    bench::pair "settings idle vwait, $watches watches + onAppearance,\
	    CPU over $secs s, vs GLib loop" ms lower {<= 1.0} {
	sbench::idleRun ours
    } {
	sbench::idleRun ref
    }
    bench::pair "settings idle vwait, $watches watches + onAppearance,\
	    wake-ups over $secs s" wake-ups lower {<= 1.0} {
	bench::pop sbench::wakeups(ours)
    } {
	bench::pop sbench::wakeups(ref)
    }
}

foreach key [list $sbench::intKey $sbench::textKey color-scheme] {
    exec gsettings reset $sbench::schema $key
}
bench::finish
