# transfer.tcl --
#
#	Benchmarks of vokil::transfer and vokil::monitor, each pair run side
#	by side in this process. Normally run by bench/run.sh; by hand:
#
#	    VOKIL_BENCH_ROWS=rows TCLLIBPATH=build-bench/lib/vokil0.9.91 \
#		tclsh8.6 bench/transfer.tcl ?--quick? ?--runs N? \
#		?--copy-mib N? ?--idle s? ?--monitors N?
#	    tclsh8.6 bench/benchlib.tcl --table rows
#
#	--copy-mib size of the file copied (256)
#	--idle	   seconds of the idle window (10)
#	--monitors monitors held open while idle (100)
#
#	Files go to VOKIL_BENCH_TMP (default: a new folder below TMPDIR or
#	/tmp), removed at the end. Options this script does not know are
#	left to the other benchmark scripts.

package require Tcl 8.6-

set here [file dirname [file normalize [info script]]]
source [file join $here benchlib.tcl]
set rest [bench::options $argv]

array set size {copy-mib 256 idle 10 monitors 100}
if {$bench::quick} {
    array set size {copy-mib 32 idle 2 monitors 100}
}
foreach {option value} $rest {
    switch -- $option {
	--copy-mib - --idle - --monitors {
	    set size([string range $option 2 end]) $value
	}
    }
}

package require VokilVFS 0.9.91

if {[info exists env(VOKIL_BENCH_TMP)]} {
    set tmp [file join $env(VOKIL_BENCH_TMP) transfer]
} else {
    set tmp [file join [expr {[info exists env(TMPDIR)] ? $env(TMPDIR) : "/tmp"}] \
	    vokil-bench-transfer[pid]]
}
file delete -force $tmp
file mkdir $tmp

# --- local copy ---------------------------------------------------------------

# Each side copies onto a name that is free, as cp would onto a new file;
# removing the last copy is not timed.
proc timed {to script} {
    file delete $to
    bench::clock [list uplevel #0 $script]
}

proc copyLoop {from to} {
    set in [vokil::file open $from]
    set out [vokil::file create $to -permission 0644]
    while {[$in read 65536 buf] != -1} {
	$out write $buf
    }
    $in close
    $out close
}

set mib $size(copy-mib)
set big [file join $tmp big]
set copy [file join $tmp copy]
exec dd if=/dev/urandom of=$big bs=1M count=$mib 2>/dev/null
# Warm the page cache.
exec cat $big > /dev/null

set what "transfer copy $mib MiB, local"
bench::pair "$what vs cp" MiB/s higher {>= 0.9} \
    {expr {$mib / [timed $copy [list vokil::transfer copy $big $copy]]}} \
    {expr {$mib / [timed $copy [list exec cp $big $copy]]}}
bench::pair "$what, -progress {set done %c} vs cp" MiB/s higher {} \
    {expr {$mib / [timed $copy [list vokil::transfer copy $big $copy \
	-progress {set done %c}]]}} \
    {expr {$mib / [timed $copy [list exec cp $big $copy]]}}
if {[auto_execok gio] ne ""} {
    bench::pair "$what vs gio copy" MiB/s higher {} \
	{expr {$mib / [timed $copy [list vokil::transfer copy $big $copy]]}} \
	{expr {$mib / [timed $copy [list exec gio copy $big $copy]]}}
}
bench::pair "$what vs handle read/write loop, 64 KiB" MiB/s higher {} \
    {expr {$mib / [timed $copy [list vokil::transfer copy $big $copy]]}} \
    {expr {$mib / [timed $copy [list copyLoop $big $copy]]}}
file delete $big $copy

# --- idle monitors --------------------------------------------------------------
#
# A child waits in vwait with the monitors in place, against the same
# child without them; CPU time and wake-ups over the window come from
# /proc. The wake-up row reuses the CPU row's runs.

set n $size(monitors)
for {set i 0} {$i < $n} {incr i} {
    file mkdir [file join $tmp idle d$i]
}
set idleScript [file join $tmp idle.tcl]
set f [open $idleScript w]
puts $f [string map [list @dir [file join $tmp idle]] {
    package require VokilVFS 0.9.91
    set n [lindex $argv 0]
    # Half of them on directories, half on files.
    for {set i 0} {$i < $n} {incr i} {
	if {$i % 2} {
	    vokil::monitor add @dir/d$i/file {set ::got %f}
	} else {
	    vokil::monitor add @dir/d$i {set ::got %f} -directory 1
	}
    }
    fconfigure stdout -buffering line
    puts ready
    vwait forever
}]
close $f

proc idleRun {count} {
    global size idleScript
    set ch [open |[list [info nameofexecutable] $idleScript $count 2>@stderr] r]
    if {[gets $ch] ne "ready"} {
	error "the idle child did not get ready"
    }
    # Let the start-up settle before the window opens.
    after 500
    set pid [pid $ch]
    lassign [bench::usage $pid] cpu0 wake0
    after [expr {int($size(idle) * 1000)}]
    lassign [bench::usage $pid] cpu1 wake1
    catch {exec kill $pid}
    catch {close $ch}
    lappend ::wakeups($count) [expr {$wake1 - $wake0}]
    expr {$cpu1 - $cpu0}
}

set secs $size(idle)
set what "monitor idle vwait, $n monitors"
bench::pair "$what, CPU over $secs s, vs none" ms lower {<= 1.0} \
    {idleRun $n} {idleRun 0}
bench::pair "$what, wake-ups over $secs s, vs none" wake-ups lower {<= 1.0} \
    {bench::pop ::wakeups($n)} {bench::pop ::wakeups(0)}

file delete -force $tmp
bench::finish
