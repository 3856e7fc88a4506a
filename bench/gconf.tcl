# gconf.tcl --
#
#	The GConf benchmarks: vokil::gconf against a C++ program on GConf's
#	client API (bench/gconfref.cpp) and against gconftool-2 run through
#	exec. Run by bench/run.sh, or by hand under a private D-Bus session
#	after building the reference programs:
#
#	    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVOKIL_BENCH=ON
#	    cmake --build build-bench -j8
#	    TCLLIBPATH=$PWD/build-bench/lib/vokil0.9.91 \
#	    VOKIL_BENCH_BIN=$PWD/build-bench/bench \
#		tests/private-session.sh tclsh8.6 bench/gconf.tcl ?option ...?
#
#	Options (the sizes; --quick makes them small): --quick, --runs n,
#	--keys n (1000: keys set and read per run), --tool n (20: gconftool-2
#	runs per run), --rounds n (200, 30 with --quick: changes per latency
#	run), --gap ms (5: between those changes), --idle s (10: idle
#	window), --watches n (100),
#	--growth {n ...} (1000 10000 100000: getEntries directory sizes),
#	--memwatches n (10000, 3000 with --quick: watches whose memory is
#	measured), --only
#	{group ...} (all: which of client, tool, latency, idle, memory and
#	growth to run).
#
#	Everything goes below /apps/vokilbench, which is removed at the end.
#	In a HOME with no GConf tree yet (the private session's), the
#	directories of the growth rows are written as files before the
#	daemon starts (see below), much faster than through it.

package require Tcl 8.6-
source [file join [file dirname [info script]] benchlib.tcl]

namespace eval gbench {
    variable root /apps/vokilbench
    variable size
    array set size {
	keys 1000 tool 20 rounds 200 gap 5 idle 10 watches 100
	memwatches 10000
	growth {1000 10000 100000}
	only {client tool latency idle memory growth}
    }
}

set argv [bench::options $argv]
if {$bench::quick} {
    array set gbench::size {
	keys 300 tool 5 rounds 30 gap 5 idle 1 watches 100
	memwatches 3000 growth {1000 10000}
    }
}
bench::sizes gbench::size $argv "gconf.tcl ?--quick? ?--runs n? ?--keys n?\
	?--tool n? ?--rounds n? ?--gap ms? ?--idle s? ?--watches n?\
	?--memwatches n? ?--growth {n ...}? ?--only {group ...}?"
set gbench::program [bench::program gconfref]

# --- the growth rows' directories, written before the daemon starts ---
#
# Setting 100,000 keys through the daemon takes it a minute and a half,
# and unsetting them as long again. In a HOME that has no GConf tree yet
# (the private session's), the script writes those directories the way
# the daemon stores them (GConf's XML backend: one %gconf.xml a
# directory, below ~/.gconf, the path's read-write source) before its
# first call starts the daemon. The daemon reads such a directory in
# when it is first asked for it, and holds it from then on, as it holds
# one whose keys it set: the growth rows ask once before they time.

namespace eval gbench {
    # Growth directories written here: key directory -> folder.
    variable written
    array set written {}
}

proc gbench::writeTree {} {
    variable root
    variable size
    variable written
    global env
    set tree [file join $env(HOME) .gconf]
    if {![bench::want gbench::size growth] || [file exists $tree]
	    || ([info exists env(GCONF_CONFIG_SOURCE)]
		&& $env(GCONF_CONFIG_SOURCE) ne "")} {
	return
    }
    # Every directory on the way holds an empty file, as the daemon
    # leaves it.
    set folder $tree
    foreach part [lrange [file split $root] 1 end] {
	set folder [file join $folder $part]
	file mkdir $folder
	close [open [file join $folder %gconf.xml] w]
    }
    set mtime [clock seconds]
    set start [clock microseconds]
    foreach count $size(growth) {
	set dir [file join $folder grow$count]
	file mkdir $dir
	set f [open [file join $dir %gconf.xml] w]
	puts $f "<?xml version=\"1.0\"?>\n<gconf>"
	for {set i 0} {$i < $count} {incr i} {
	    puts $f "\t<entry name=\"k$i\" mtime=\"$mtime\" type=\"int\"\
		    value=\"$i\"/>"
	}
	puts $f </gconf>
	close $f
	set written($root/grow$count) $dir
    }
    puts stderr [format "  (wrote the growth directories' %s keys in %.1f s)" \
	    [join $size(growth) " + "] \
	    [expr {([clock microseconds] - $start) / 1e6}]]
}
gbench::writeTree

package require VokilGconf 0.9.91

interp alias {} gbench::want {} bench::want gbench::size

# gbench::ref work name n ?ms? --
#	Runs the reference program and returns what it printed.
interp alias {} gbench::ref {} bench::run $gbench::program

set gbench::dir $gbench::root/keys
set n $gbench::size(keys)

# --- set, get and getEntries against the client API ---
#
# Each side runs in a process of its own, started for the run and timed
# after one call that brings its connection to the daemon up: the
# reference program, or a tclsh with the script below. Its loops run in
# procedures, as a program's would, over keys made beforehand, as the
# reference makes its own; it prints the seconds.

set gbench::client {
    package require VokilGconf 0.9.91
    lassign $argv work dir n

    proc setKeys {keys} {
	set start [clock microseconds]
	set i 0
	foreach key $keys {
	    vokil::gconf set $key $i -type integer
	    incr i
	}
	expr {([clock microseconds] - $start) / 1e6}
    }

    proc getKeys {keys} {
	set start [clock microseconds]
	foreach key $keys {
	    vokil::gconf get $key
	}
	expr {([clock microseconds] - $start) / 1e6}
    }

    proc entries {dir times} {
	set start [clock microseconds]
	for {set t 0} {$t < $times} {incr t} {
	    vokil::gconf getEntries $dir
	}
	expr {([clock microseconds] - $start) / 1e6}
    }

    set keys {}
    for {set i 0} {$i < $n} {incr i} {
	lappend keys $dir/k$i
    }
    vokil::gconf get $dir/warm
    switch -- $work {
	set {puts [setKeys $keys]}
	get {puts [getKeys $keys]}
	entries {puts [entries $dir $n]}
    }
}

# gbench::tcl work dir n --
#	Runs the client script in a new tclsh; returns its seconds.

proc gbench::tcl {args} {
    variable client
    bench::script $client {*}$args
}

set keys {}
for {set i 0} {$i < $n} {incr i} {
    lappend keys $gbench::dir/k$i
}

if {[gbench::want client]} {
    bench::pair "gconf set, $n keys, vs C++ client API" keys/s higher {>= 0.9} {
	expr {$n / [gbench::tcl set $gbench::dir $n]}
    } {
	expr {$n / [gbench::ref set $gbench::dir $n]}
    }
    bench::pair "gconf get (not cached), $n keys, vs C++ client API" keys/s \
	    higher {>= 0.9} {
	expr {$n / [gbench::tcl get $gbench::dir $n]}
    } {
	expr {$n / [gbench::ref get $gbench::dir $n]}
    }
    # GConf's client decodes the daemon's answer on both sides: some 7,600
    # instructions per entry. A Tcl list of {key value type} per entry,
    # and freeing the previous call's, adds some 1,500 (callgrind, both
    # Tcls): 0.83 of the reference in the client's work, a little more in
    # time, since the daemon's share is the same on both sides.
    set times [expr {max(1, 10000 / $n)}]
    bench::pair "gconf getEntries of $n entries, vs C++ client API" entries/s \
	    higher {>= 0.85} {
	expr {$n * $times / [gbench::tcl entries $gbench::dir $times]}
    } {
	expr {$n * $times / [gbench::ref entries $gbench::dir $times]}
    }
}

# --- get and set against exec gconftool-2 ---

# A get is one round trip to the daemon, on our side as on the client
# API's (within 3 % in instructions); a gconftool-2 run is a process
# started. Their ratio is the machine's, and the client API's own row
# shows how far ours can go.

proc gbench::toolGets {keys} {
    bench::clock {
	foreach key $keys {
	    exec gconftool-2 --get $key
	}
    }
}

if {[gbench::want tool]} {
    set tool $gbench::size(tool)
    set toolKeys [lrange $keys 0 $tool-1]
    # The keys have values also when the client group did not run first
    # (gconftool-2 --get fails on a key without one).
    gbench::ref set $gbench::dir $n
    bench::pair "gconf get vs exec gconftool-2 --get" ops/s higher {>= 30} {
	expr {$n / [gbench::tcl get $gbench::dir $n]}
    } {
	expr {$tool / [gbench::toolGets $toolKeys]}
    }
    bench::pair "gconf get, C++ client API vs exec gconftool-2 --get" ops/s \
	    higher {} {
	expr {$n / [gbench::ref get $gbench::dir $n]}
    } {
	expr {$tool / [gbench::toolGets $toolKeys]}
    }
    bench::pair "gconf set vs exec gconftool-2 --set" ops/s higher {>= 40} {
	expr {$n / [gbench::tcl set $gbench::dir $n]}
    } {
	expr {$tool / [bench::clock {
	    set i 0
	    foreach key [lrange $keys 0 $tool-1] {
		exec gconftool-2 --set --type int $key $i
		incr i
	    }
	}]}
    }
}

# --- change notification latency ---
#
# Both watchers at once on the same key and the same changes
# (bench::latencyRows): our tclsh with onChanged, and the reference
# program in a GLib main loop. The reference program's "stamp" work is the
# one setter: it sets the key to its clock, and each watcher prints the
# delay when the change reaches it. The script calls a procedure, as a
# callback is written: the script text differs with each value, so Tcl
# compiles what it holds anew each time.

set gbench::latency {
    package require VokilGconf 0.9.91
    lassign $argv key
    proc report {v} {
	puts [expr {[clock microseconds] - $v}]
    }
    vokil::gconf onChanged $key {report %v}
    fconfigure stdout -buffering line
    puts ready
    vwait forever
}

if {[gbench::want latency]} {
    set rounds $gbench::size(rounds)
    set key $gbench::root/lat/k
    exec gconftool-2 --set --type string $key 0
    bench::latencyRows "gconf notify latency" $rounds {<= 1.2} [dict create \
	    ours [list bench::child $gbench::latency $key] \
	    ref [list open |[list $gbench::program watch $key $rounds \
		2>@stderr] r]] \
	    [list gbench::ref stamp $key $rounds $gbench::size(gap)]
}

# --- idle cost of watches ---
#
# Our children and the reference's wait with the watches in place, a
# child a run, all in one window (bench::idleRows); their CPU time and
# wake-ups over it are read from /proc.

set watches $gbench::size(watches)
set gbench::idle [string map [list @dir $gbench::root/idle @n $watches] {
    package require VokilGconf 0.9.91
    for {set i 0} {$i < @n} {incr i} {
	vokil::gconf onChanged @dir/k$i {set ::got %v}
    }
    fconfigure stdout -buffering line
    puts ready
    vwait forever
}]

if {[gbench::want idle]} {
    set secs $gbench::size(idle)
    exec gconftool-2 --set --type int $gbench::root/idle/k0 0
    bench::idleRows \
	    "gconf idle vwait, $watches watches, CPU over $secs s, vs GLib loop" \
	    "gconf idle vwait, $watches watches, wake-ups over $secs s" \
	    $secs [dict create \
	    ours [list bench::child $gbench::idle] \
	    ref [list open |[list $gbench::program idle $gbench::root/idle \
		$watches 2>@stderr] r]]
}

# --- memory of watches ---
#
# A child sets one watch that brings in what a first watch needs, then
# many on keys of one directory; it prints the growth of its resident
# set per watch. The reference is the same on the client API, in the
# way doIdle sets its watches up.

set gbench::memory {
    package require VokilGconf 0.9.91
    lassign $argv dir n
    proc rss {} {
	set f [open /proc/self/status]
	regexp {VmRSS:\s+(\d+)} [read $f] -> kib
	close $f
	return $kib
    }
    vokil::gconf onChanged $dir/warm {set ::got %v}
    set keys {}
    for {set i 0} {$i < $n} {incr i} {
	lappend keys $dir/k$i
    }
    set before [rss]
    foreach key $keys {
	vokil::gconf onChanged $key {set ::got %v}
    }
    puts [expr {([rss] - $before) * 1024.0 / $n}]
}

if {[gbench::want memory]} {
    set watches $gbench::size(memwatches)
    set memoryFile [bench::scratchFile $gbench::memory]
    # The figures are the same from run to run (2.198, 2.198 and 2.198
    # of the reference in five runs): a steady comparison. Our figure is
    # the last line, after the package's trace lines.
    bench::steadyPair "gconf memory per onChanged watch, $watches watches,\
	    vs GLib loop" bytes lower {<= 1.5} \
	    [list [info nameofexecutable] $memoryFile $gbench::root/mem \
		$watches] \
	    [list $gbench::program memory $gbench::root/mem $watches]
}

# --- growth of getEntries ---

if {[gbench::want growth]} {
    foreach count $gbench::size(growth) {
	set d $gbench::root/grow$count
	# The keys written beforehand, or else set through the daemon.
	if {![info exists gbench::written($d)]
		|| [llength [vokil::gconf getEntries $d]] != $count} {
	    set t [bench::clock {gbench::ref fill $d $count}]
	    puts stderr [format "  (filled %d keys in %.1f s)" $count $t]
	    unset -nocomplain gbench::written($d)
	}
	vokil::gconf getEntries $d
	set ms {}
	for {set i 0} {$i < 3} {incr i} {
	    lappend ms [expr {1000 * [bench::clock {
		set got [llength [vokil::gconf getEntries $d]]
	    }]}]
	}
	if {$got != $count} {
	    puts stderr "  (getEntries of $d gave $got entries, not $count)"
	}
	set m [bench::median $ms]
	bench::note "gconf getEntries, $count entries (median of 3)" ms $m
	bench::note "gconf getEntries, $count entries, per entry" us \
		[expr {1000.0 * $m / $count}]
    }
}

bench::finish
# The directories written beforehand go as they came, as files: the
# daemon never changed them, and forgets them when it ends (the private
# session ends it next), whereas unsetting the keys of one of 100,000 it
# holds takes it 50 s. It unsets the others (the root holds no keys of
# its own).
foreach {d folder} [array get gbench::written] {
    file delete -force $folder
}
catch {
    foreach d [exec gconftool-2 --all-dirs $gbench::root] {
	if {![info exists gbench::written($d)]} {
	    exec gconftool-2 --recursive-unset $d
	}
    }
}
