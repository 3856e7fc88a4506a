# benchlib.tcl --
#
#	Side-by-side measurement for the benchmarks: each comparison runs our
#	work and its reference interleaved (a warm-up of each, then A B A B
#	...), and reports both figures with the ratio ours / reference as the
#	median, min and max over the runs.
#
#	    source benchlib.tcl
#	    bench::pair "handle read 256 MiB / 64 KiB" MiB/s higher {>= 1.2} \
#		    {ourScript} {referenceScript}
#	    bench::finish
#
#	Each script does the work once and returns its figure in the unit
#	given (a throughput, a time, ...). "higher" or "lower" says which way
#	is better, so the target is read the right way round. Rows go to the
#	file named by VOKIL_BENCH_ROWS when it is set (the benchmark command
#	collects every script's rows there and prints one table), otherwise
#	bench::finish prints the table itself.
#
#	    tclsh benchlib.tcl --table rows-file
#	    tclsh benchlib.tcl --tables rows-file-8.6 rows-file-9.0
#
#	prints the table of a rows file, or of the rows of two runs side by
#	side (the same work under Tcl 8.6 and 9.0, with how far our figure
#	under the second is from the first's).

namespace eval bench {
    variable rows {}
    # Runs per comparison (after the warm-up); --quick lowers it.
    variable runs 5
    # Whether a comparison warms up (a run of each side, not counted).
    variable warmUp 1
    variable quick 0
}

# bench::options --
#
#	Reads the common options off a benchmark script's arguments: --quick
#	and --runs N. Returns the other arguments.

proc bench::options {argv} {
    variable runs
    variable quick
    set rest {}
    for {set i 0} {$i < [llength $argv]} {incr i} {
	set word [lindex $argv $i]
	switch -- $word {
	    --quick {set quick 1; set runs 3}
	    --runs {set runs [lindex $argv [incr i]]}
	    default {lappend rest $word}
	}
    }
    return $rest
}

# bench::sizes arrayName argv usage --
#
#	Reads the options "--name value" left by bench::options into the
#	array of a script's sizes, whose elements name the options it
#	knows; any other word prints "usage: <usage>" and ends the script.

proc bench::sizes {arrayName argv usage} {
    upvar 1 $arrayName size
    foreach {word value} $argv {
	set name [string range $word 2 end]
	if {![string match --* $word] || ![info exists size($name)]} {
	    puts stderr "usage: $usage"
	    exit 2
	}
	set size($name) $value
    }
}

# bench::program name --
#
#	The path of a reference program: in VOKIL_BENCH_BIN, else in the
#	build-bench tree of the checkout.

# bench::want sizeArray group --
#	Whether the group of rows is among those the run's --only names
#	(sizeArray is the script's array of sizes, fully qualified).

proc bench::want {sizeArray group} {
    upvar #0 $sizeArray size
    expr {$group in $size(only)}
}

# bench::run program ?arg ...? --
#	Runs a reference program and returns what it printed; its standard
#	error goes to ours.

proc bench::run {program args} {
    string trim [exec -ignorestderr $program {*}$args 2>@stderr]
}

proc bench::program {name} {
    if {[info exists ::env(VOKIL_BENCH_BIN)]} {
	return [file join $::env(VOKIL_BENCH_BIN) $name]
    }
    file join [file dirname [file dirname [file normalize [info script]]]] \
	    build-bench bench $name
}

# bench::remoteMib script rest --
#
#	The size in MiB of the sftp rows of a remote script: --remote-mib
#	from the options left by bench::options, else 50 (8 with --quick).
#	Ends the script when it runs without the remote tests' servers
#	(VOKIL_REMOTE_SFTP unset).

proc bench::remoteMib {script rest} {
    variable quick
    global env
    set mib [expr {$quick ? 8 : 50}]
    foreach {option value} $rest {
	if {$option eq "--remote-mib"} {
	    set mib $value
	}
    }
    if {![info exists env(VOKIL_REMOTE_SFTP)]} {
	puts stderr "$script: no servers (VOKIL_REMOTE_SFTP unset): skipped"
	exit 0
    }
    return $mib
}

# bench::clock --
#
#	Runs a script once and returns its wall time in seconds.

proc bench::clock {script} {
    set start [::clock microseconds]
    uplevel 1 $script
    return [expr {([::clock microseconds] - $start) / 1e6}]
}

# bench::fill path data pieces --
#	Writes the file path anew: pieces times the bytes data; its size.

proc bench::fill {path data pieces} {
    set ch [open $path {WRONLY CREAT TRUNC}]
    fconfigure $ch -translation binary
    for {set i 0} {$i < $pieces} {incr i} {
	puts -nonewline $ch $data
    }
    close $ch
    return [file size $path]
}

# bench::upload path mib size script --
#	The MiB/s of script writing the file path (removed first) of mib
#	MiB, after checking that it left size bytes there.

proc bench::upload {path mib size script} {
    file delete $path
    set t [expr {$mib / [bench::clock [list uplevel #0 $script]]}]
    if {[file size $path] != $size} {
	error "upload to $path holds [file size $path] bytes, not $size"
    }
    return $t
}

# bench::usage pid --
#	{cpu wakeups} of a process so far, over all its threads: CPU time in
#	ms (the scheduler's figure in /proc/<pid>/task/*/sched, to the
#	microsecond; user and system time from /proc/<pid>/stat, in clock
#	ticks of 10 ms, where that is missing), and voluntary context
#	switches, that is, how often it slept and was woken.

proc bench::usage {pid} {
    set cpu 0.0
    set wakeups 0
    set fine 1
    foreach task [glob -nocomplain /proc/$pid/task/*] {
	if {[catch {open $task/status} f]} {
	    continue
	}
	regexp -line {^voluntary_ctxt_switches:\s*(\d+)} [read $f] -> n
	close $f
	incr wakeups $n
	if {$fine && ![catch {open $task/sched} f]} {
	    if {[regexp -line {^se\.sum_exec_runtime\s*:\s*([0-9.]+)} \
		    [read $f] -> ms]} {
		set cpu [expr {$cpu + $ms}]
	    } else {
		set fine 0
	    }
	    close $f
	} else {
	    set fine 0
	}
    }
    if {!$fine} {
	set f [open /proc/$pid/stat]
	set stat [read $f]
	close $f
	set rest [string range $stat [expr {[string last ) $stat] + 2}] end]
	set cpu [expr {([lindex $rest 11] + [lindex $rest 12]) * 10.0}]
    }
    list $cpu $wakeups
}

# bench::pop var --
#	Takes the first figure off a list of figures measured beforehand.

proc bench::pop {var} {
    upvar 1 $var list
    set list [lassign $list first]
    return $first
}

proc bench::median {values} {
    set sorted [lsort -real $values]
    set n [llength $sorted]
    if {$n % 2} {
	return [lindex $sorted [expr {$n / 2}]]
    }
    return [expr {([lindex $sorted [expr {$n / 2 - 1}]]
	    + [lindex $sorted [expr {$n / 2}]]) / 2.0}]
}

# bench::pair --
#
#	Measures one comparison and records its row. what names the work,
#	unit the figures' unit, better "higher" or "lower", target the
#	ratio's goal as an operator and a number ({>= 1.2}, {<= 1.2}), or
#	{} for none.

proc bench::pair {what unit better target ours reference} {
    variable runs
    variable rows
    variable warmUp
    if {$warmUp} {
	uplevel 1 $ours
	uplevel 1 $reference
    }
    set mine {}
    set theirs {}
    set ratios {}
    for {set i 0} {$i < $runs} {incr i} {
	set a [uplevel 1 $ours]
	set b [uplevel 1 $reference]
	lappend mine $a
	lappend theirs $b
	# Nothing against nothing (no wake-ups on either side) is a tie.
	lappend ratios [expr {$b == 0 ? ($a == 0 ? 1.0 : "Inf")
		: double($a) / $b}]
    }
    set row [list $what $unit $better $target [median $mine] [median $theirs] \
	    [median $ratios] [tcl::mathfunc::min {*}$ratios] \
	    [tcl::mathfunc::max {*}$ratios] $runs]
    lappend rows $row
    puts stderr [format "  %-58s ratio %.3g" $what [lindex $row 6]]
    return $row
}

# bench::steadyPair what unit better target ours reference --
#	A comparison of figures that are the same from run to run (memory,
#	counted in pages), each side a child process: ours and reference are
#	commands as exec takes them, each printing its figure last. Both
#	sides of a run go at once, as neither measures anything but itself;
#	three runs at most say what there is to say, and a warm-up changes
#	nothing in them.

namespace eval bench {
    # The reference's figures of each steady comparison's runs so far.
    variable steadyRef
}

proc bench::steadyPair {what unit better target ours reference} {
    variable runs
    variable warmUp
    set all $runs
    set runs [expr {min($all, 3)}]
    set warmUp 0
    try {
	pair $what $unit $better $target \
		[list bench::steadyRun $what $ours $reference] \
		[list bench::pop ::bench::steadyRef($what)]
    } finally {
	set runs $all
	set warmUp 1
    }
}

# bench::steadyRun what ours reference --
#	One run of a steady comparison: starts both sides, keeps the
#	reference's figure, returns ours.

proc bench::steadyRun {what ours reference} {
    variable steadyRef
    set children [lmap command [list $ours $reference] {
	open |[list {*}$command 2>@stderr] r
    }]
    set figures [lmap ch $children {
	set out [string trim [read $ch]]
	close $ch
	lindex [split $out \n] end
    }]
    lappend steadyRef($what) [lindex $figures 1]
    lindex $figures 0
}

# bench::note --
#
#	Records a row that is a single figure, with no reference (growth
#	tables, memory).

proc bench::note {what unit value} {
    variable rows
    lappend rows [list $what $unit {} {} $value {} {} {} {} 1]
}

proc bench::met {row} {
    lassign $row what unit better target ours ref ratio
    if {$target eq "" || $ratio eq ""} {
	return ""
    }
    lassign $target op goal
    return [expr "$ratio $op $goal" ? "yes" : "NO"]
}

proc bench::figure {value} {
    if {$value eq ""} {
	return ""
    }
    if {![string is double -strict $value]} {
	return $value
    }
    return [format %.4g $value]
}

proc bench::table {rows} {
    # The work and unit columns are as wide as their longest entry.
    set workWidth [string length work]
    set unitWidth [string length unit]
    foreach row $rows {
	lassign $row what unit
	set workWidth [expr {max($workWidth, [string length $what])}]
	set unitWidth [expr {max($unitWidth, [string length $unit])}]
    }
    set form "%-${workWidth}s %10s %10s %-${unitWidth}s %7s %7s %7s %-7s %s"
    set lines {}
    lappend lines [string trimright [format $form \
	    work ours reference unit ratio min max target met]]
    foreach row $rows {
	lassign $row what unit better target ours ref ratio lo hi
	lappend lines [string trimright [format $form \
		$what [figure $ours] [figure $ref] $unit [figure $ratio] \
		[figure $lo] [figure $hi] $target [met $row]]]
    }
    return [join $lines \n]
}

# --- child processes ---
#
# The benchmarks that watch for changes run each side in a child process
# that prints "ready" once its watches are in place and then one line per
# change; the script files of those children are removed by
# bench::finish.

namespace eval bench {
    # Script files of the child processes.
    variable scratch {}
    # The file of each script bench::script runs.
    variable scriptFiles {}
}

# bench::scratchFile script --
#	Writes a script into a file of its own; returns the file's name.

proc bench::scratchFile {script} {
    variable scratch
    set f [file join [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR)
	    : "/tmp"}] vokilbench[pid]-[llength $scratch].tcl]
    set c [open $f w]
    puts $c $script
    close $c
    lappend scratch $f
    return $f
}

# bench::script script ?arg ...? --
#	Runs script with the arguments in another tclsh (the same program,
#	with the same package path), as bench::run a reference program, and
#	returns what it printed. The script is written to its file once.

proc bench::script {script args} {
    variable scriptFiles
    if {![dict exists $scriptFiles $script]} {
	dict set scriptFiles $script [scratchFile $script]
    }
    run [info nameofexecutable] [dict get $scriptFiles $script] {*}$args
}

# bench::child script ?arg ...? --
#	Starts another tclsh (the same program, with the same package path)
#	that runs script with the arguments, and returns the channel of its
#	standard output.

proc bench::child {script args} {
    open |[list [info nameofexecutable] [scratchFile $script] {*}$args \
	    2>@stderr] r
}

# bench::lines ch n ?ms? --
#	Reads up to n lines from a child, waiting no longer than ms for the
#	next one; returns those read.

proc bench::lines {ch n {ms 5000}} {
    variable got
    fconfigure $ch -blocking 0 -buffering line
    set out {}
    while {[llength $out] < $n} {
	if {[gets $ch line] >= 0} {
	    lappend out $line
	    continue
	}
	if {[eof $ch]} {
	    break
	}
	set got 0
	fileevent $ch readable {set ::bench::got 1}
	set id [after $ms {set ::bench::got timeout}]
	vwait ::bench::got
	after cancel $id
	fileevent $ch readable {}
	if {$got eq "timeout"} {
	    break
	}
    }
    return $out
}

# bench::untilReady ch --
#	Skips a child's output up to its line "ready".

proc bench::untilReady {ch} {
    while 1 {
	set l [lines $ch 1 20000]
	if {$l eq ""} {
	    error "a benchmark child did not get ready"
	}
	if {$l eq "ready"} {
	    return
	}
    }
}

proc bench::stop {ch} {
    catch {exec kill [pid $ch]}
    catch {close $ch}
}

# --- idle cost, every run in one window ---
#
# Every run of an idle comparison, ours and the reference's, waits at
# once, each in a child process of its own that prints "ready" once its
# watches are in place. The window opens when all are ready and their
# start-up has settled, so that nothing one does while starting falls
# into another's window, and it closes for all at once. Nothing changes
# while they wait: none hears of another. Each child is watched from
# half a second after it is ready to the end of the window, as it would
# be alone, and all under the same load of the machine; one window
# instead of one after the other for each side and run.

namespace eval bench {
    # CPU (ms) and wake-ups of each side's runs over the window, by
    # "what/side".
    variable idleCpu
    variable idleWakeups
}

# bench::idleWindow what secs starts --
#	The runs of the idle comparison what: starts holds the commands (run
#	at the global level) that start the sides "ours" and "ref", each
#	returning the channel of a child that prints "ready" once it waits;
#	bench::runs children of each side wait over one window of secs
#	seconds (bench::usage), and are stopped. Keeps their figures.

proc bench::idleWindow {what secs starts} {
    variable runs
    variable idleCpu
    variable idleWakeups
    set children {}
    for {set i 0} {$i < $runs} {incr i} {
	foreach side {ours ref} {
	    lappend children $side [uplevel #0 [dict get $starts $side]]
	}
    }
    try {
	foreach {side ch} $children {
	    untilReady $ch
	}
	after 500
	set before [lmap {side ch} $children {usage [pid $ch]}]
	after [expr {int($secs * 1000)}]
	set after [lmap {side ch} $children {usage [pid $ch]}]
    } finally {
	foreach {side ch} $children {
	    stop $ch
	}
    }
    foreach {side ch} $children b $before a $after {
	lappend idleCpu($what/$side) [expr {[lindex $a 0] - [lindex $b 0]}]
	lappend idleWakeups($what/$side) [expr {[lindex $a 1] - [lindex $b 1]}]
    }
}

# bench::idleRows cpuWhat wakeupsWhat secs starts --
#	The rows of an idle comparison, from the figures of one window
#	(bench::idleWindow): the CPU time over it, and the wake-ups. Both
#	targets are <= 1.0. A window has nothing to warm up (the start-up
#	comes before it): the runs have none.

proc bench::idleRows {cpuWhat wakeupsWhat secs starts} {
    variable warmUp
    idleWindow $cpuWhat $secs $starts
    set warmUp 0
    try {
	pair $cpuWhat ms lower {<= 1.0} \
		[list bench::pop ::bench::idleCpu($cpuWhat/ours)] \
		[list bench::pop ::bench::idleCpu($cpuWhat/ref)]
	pair $wakeupsWhat wake-ups lower {<= 1.0} \
		[list bench::pop ::bench::idleWakeups($cpuWhat/ours)] \
		[list bench::pop ::bench::idleWakeups($cpuWhat/ref)]
    } finally {
	set warmUp 1
    }
}

# The 99th percentile, rounded up to a whole sample.
proc bench::p99 {values} {
    set n [llength $values]
    set i [expr {min($n - 1, int(ceil(0.99 * $n)) - 1)}]
    lindex [lsort -real $values] $i
}

# --- latency of watchers timed together ---
#
# Both sides of a latency comparison watch the same changes at once, each
# in a child process, so that every change is timed on both under the same
# load of the machine; the first to subscribe takes turns from run to run.
# Timed one after the other, the medians of the two sides moved apart by
# as much as the machine's load moved between their windows.

namespace eval bench {
    # Runs so far of each comparison, and the medians and 99th
    # percentiles (ms) of its sides, by "what/side".
    variable turns
    variable medians
    variable p99s
}

# bench::together what rounds starts change --
#	One run of the comparison what: starts holds the commands (run at
#	the global level) that start the sides "ours" and "ref", each
#	returning the channel of a child that prints "ready" once it
#	watches and then one line per change. Once both are ready, the
#	command change makes the rounds changes; it returns nothing when the
#	children print the delay of each change (microseconds), or the clock
#	before each change, one a line, when they print their clock at
#	each. Keeps each side's median and p99 in ms; returns our median.

proc bench::together {what rounds starts change} {
    variable turns
    variable medians
    variable p99s
    set order {ours ref}
    if {[incr turns($what)] % 2 == 0} {
	set order {ref ours}
    }
    foreach side $order {
	set ch($side) [uplevel #0 [dict get $starts $side]]
	untilReady $ch($side)
    }
    after 100
    set sent [split [uplevel #0 $change] \n]
    foreach side $order {
	set got [lines $ch($side) $rounds]
	stop $ch($side)
	if {[llength $sent]} {
	    set delays {}
	    foreach t $sent r $got {
		if {$r ne ""} {
		    lappend delays [expr {$r - $t}]
		}
	    }
	} else {
	    set delays $got
	}
	if {[llength $delays] < $rounds} {
	    # A client may merge changes of one key that arrive together.
	    puts stderr "  ($what, $side: [expr {$rounds - [llength $delays]}]\
		    of $rounds changes merged or lost)"
	}
	lappend p99s($what/$side) [expr {[p99 $delays] / 1000.0}]
	lappend medians($what/$side) [expr {[median $delays] / 1000.0}]
    }
    pop medians($what/ours)
}

# bench::latencyRows what rounds target starts change --
#	The rows "<what> median" and "<what> p99" of a latency comparison,
#	each paired run timing both sides at once (bench::together); the
#	p99 row takes the figures of the median row's runs.

proc bench::latencyRows {what rounds target starts change} {
    pair "$what median, $rounds changes, vs GLib loop" ms lower $target \
	    [list bench::together $what $rounds $starts $change] \
	    [list bench::pop ::bench::medians($what/ref)]
    pair "$what p99, $rounds changes, vs GLib loop" ms lower $target \
	    [list bench::pop ::bench::p99s($what/ours)] \
	    [list bench::pop ::bench::p99s($what/ref)]
}

# bench::finish --
#
#	Hands the rows to the benchmark command's file, or prints them, and
#	removes the children's script files.

proc bench::finish {} {
    variable rows
    variable scratch
    file delete {*}$scratch
    set scratch {}
    if {[info exists ::env(VOKIL_BENCH_ROWS)]} {
	set f [open $::env(VOKIL_BENCH_ROWS) a]
	foreach row $rows {
	    puts $f [list $row]
	}
	close $f
    } else {
	puts [table $rows]
    }
    set rows {}
}

# bench::tables first second --
#
#	The rows of two runs side by side, matched by their work (leaving out
#	a figure in brackets at the end of it, as the growth rows have): our
#	figure, the ratio and whether it is met under each, and how far our
#	figure of the second run is from the first's, in per cent (better or
#	worse as the unit goes). Rows of one run only come at the end.

proc bench::work {row} {
    regsub { \([^()]*\)$} [lindex $row 0] {} what
    return $what
}

proc bench::tables {first second} {
    foreach row $second {
	set other([work $row]) $row
    }
    set table {}
    foreach row $first {
	set what [work $row]
	if {[info exists other($what)]} {
	    lappend table [list $row $other($what)]
	    unset other($what)
	} else {
	    lappend table [list $row {}]
	}
    }
    foreach row $second {
	if {[info exists other([work $row])]} {
	    lappend table [list {} $row]
	}
    }
    set workWidth [string length work]
    set unitWidth [string length unit]
    foreach pair $table {
	set row [lindex $pair [expr {[lindex $pair 0] eq "" ? 1 : 0}]]
	set unit [lindex $row 1]
	set workWidth [expr {max($workWidth, [string length [work $row]])}]
	set unitWidth [expr {max($unitWidth, [string length $unit])}]
    }
    set form "%-${workWidth}s %-${unitWidth}s %-7s %10s %7s %-4s %10s %7s %-4s %s"
    set lines [list [string trimright [format $form work unit target \
	    "ours 1" "ratio 1" met "ours 2" "ratio 2" met "2 vs 1"]]]
    foreach pair $table {
	lassign $pair a b
	set row [expr {$a eq "" ? $b : $a}]
	lassign $row - unit better target
	set what [work $row]
	set cells {}
	foreach r [list $a $b] {
	    if {$r eq ""} {
		lappend cells "" "" ""
	    } else {
		lappend cells [figure [lindex $r 4]] [figure [lindex $r 6]] \
			[met $r]
	    }
	}
	set change ""
	if {$a ne "" && $b ne "" && [string is double -strict [lindex $a 4]]
		&& [string is double -strict [lindex $b 4]]
		&& [lindex $a 4] != 0} {
	    set change [format %+.0f%% \
		    [expr {100.0 * ([lindex $b 4] / [lindex $a 4] - 1)}]]
	}
	lappend lines [string trimright [format $form $what $unit $target \
		{*}$cells $change]]
    }
    return [join $lines \n]
}

proc bench::readRows {file} {
    set f [open $file]
    set all {}
    foreach line [split [read $f] \n] {
	if {$line ne ""} {
	    lappend all [lindex $line 0]
	}
    }
    close $f
    return $all
}

if {[info exists argv0] && [file tail $argv0] eq "benchlib.tcl"} {
    switch -- [lindex $argv 0] {
	--table {
	    puts [bench::table [bench::readRows [lindex $argv 1]]]
	}
	--tables {
	    puts [bench::tables [bench::readRows [lindex $argv 1]] \
		    [bench::readRows [lindex $argv 2]]]
	}
    }
}
