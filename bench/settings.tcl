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
    array set sbench::size {ops 5000 tool 5 rounds 20 gap 20 idle 2}
}
bench::sizes sbench::size $argv "settings.tcl ?--quick? ?--runs n? ?--ops n?\
	?--tool n? ?--rounds n? ?--gap ms? ?--idle s? ?--watches n?\
	?--only {group ...}?"
set sbench::program [bench::program settingsref]
package require VokilSettings 0.9.91

interp alias {} sbench::want {} bench::want sbench::size
interp alias {} sbench::ref {} bench::run $sbench::program

# --- get and set against GSettings itself ---
#
# Each side in a process of its own, timed after one call that brings
# the schema and the database up; the sets end with the wait until
# dconf has them (sync), on both sides. Each side reports the fastest of
# three rounds: on a loaded machine a single round's time varies from
# one run to the next by more than the difference between the sides.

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
    # The fastest of three rounds, as the reference reports.
    vokil::settings get $schema $key
    set work [dict get {set setKey get getKey} $work]
    set best Inf
    for {set round 0} {$round < 3} {incr round} {
	set best [expr {min($best, [$work $schema $key $n])}]
    }
    puts $best
}

proc sbench::tcl {args} {
    variable client
    bench::script $client {*}$args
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
# Both watchers at once on the same changes (bench::latencyRows): ours (a
# child tclsh) and the reference (in a GLib main loop).
# onChanged: the reference's "stamp" sets a string key to its clock, and
# each watcher prints the delay. The script calls a procedure, as a
# callback is written: the script text differs with each value, so Tcl
# compiles what it holds anew each time.
# onAppearance: the reference's "toggle" switches the colour scheme and
# prints its clock before each switch; each watcher (our tclsh, or the
# reference subscribed to the portal's signal) prints its clock at each
# change, which the portal reports after its GTK backend has seen dconf's.

set sbench::latency {
    package require VokilSettings 0.9.91
    lassign $argv schema key
    proc report {v} {
	if {$v ne ""} {puts [expr {[clock microseconds] - $v}]}
    }
    vokil::settings onChanged $schema $key {report %v}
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

proc sbench::watcher {group which} {
    variable size
    variable schema
    variable textKey
    variable program
    switch $group/$which {
	latency/ours {
	    variable latency
	    return [bench::child $latency $schema $textKey]
	}
	latency/ref {
	    return [open |[list $program watch $schema $textKey \
		    $size(rounds) 2>@stderr] r]
	}
	appearance/ours {
	    variable appearance
	    return [bench::child $appearance]
	}
	appearance/ref {
	    return [open |[list $program portal $size(rounds) 2>@stderr] r]
	}
    }
}

foreach {group what} {
    latency "settings onChanged latency"
    appearance "settings onAppearance latency (portal)"
} {
    if {![sbench::want $group]} {
	continue
    }
    set rounds $sbench::size(rounds)
    set gap $sbench::size(gap)
    if {$group eq "latency"} {
	set change [list sbench::ref stamp $sbench::schema $sbench::textKey \
		$rounds $gap]
    } else {
	set change [list sbench::ref toggle $rounds $gap]
    }
    bench::latencyRows $what $rounds {<= 1.2} [dict create \
	    ours [list sbench::watcher $group ours] \
	    ref [list sbench::watcher $group ref]] $change
}

# --- idle cost of watches ---
#
# Our children and the reference's wait with the watches in place
# (onChanged on the schema's keys in turn, and one onAppearance), a child
# a run, all in one window (bench::idleRows); their CPU time and wake-ups
# over it come from /proc.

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

if {[sbench::want idle]} {
    set secs $sbench::size(idle)
    set watches $sbench::size(watches)
    set what "settings idle vwait, $watches watches + onAppearance"
    bench::idleRows "$what, CPU over $secs s, vs GLib loop" \
	    "$what, wake-ups over $secs s" $secs [dict create \
	    ours [list bench::child $sbench::idle $sbench::schema $watches] \
	    ref [list open |[list $sbench::program idle $sbench::schema \
		$watches 2>@stderr] r]]
}

foreach key [list $sbench::intKey $sbench::textKey color-scheme] {
    exec gsettings reset $sbench::schema $key
}
bench::finish
