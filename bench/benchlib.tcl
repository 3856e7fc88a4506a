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
    uplevel 1 $ours
    uplevel 1 $reference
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

# bench::finish --
#
#	Hands the rows to the benchmark command's file, or prints them.

proc bench::finish {} {
    variable rows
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
