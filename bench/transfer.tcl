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
#	--files	   small files of the tree copied and moved (10000, in 100
#		   directories; 1000 in 10 with --quick)
#	--dirs	   empty directories copied (3000; 500 with --quick)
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

array set size {copy-mib 256 files 10000 dirs 3000 idle 10 monitors 100}
if {$bench::quick} {
    array set size {copy-mib 32 files 1000 dirs 500 idle 2 monitors 100}
}
foreach {option value} $rest {
    switch -- $option {
	--copy-mib - --files - --dirs - --idle - --monitors {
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

# --- trees ------------------------------------------------------------------------
#
# A tree of small files (100 bytes each, a hundred to a directory) copied
# and moved, and a tree of empty directories copied; entries per second.
# Each run starts from a fresh copy of the source made beforehand, and the
# target is removed afterwards, neither timed.

proc makeTree {dir files perDir} {
    set data [string repeat x 100]
    for {set i 0} {$i < $files} {incr i} {
	set sub [file join $dir d[expr {$i / $perDir}]]
	if {$i % $perDir == 0} {
	    file mkdir $sub
	}
	set f [open [file join $sub f$i] wb]
	puts -nonewline $f $data
	close $f
    }
}

# Entries per second of script, which makes to from a fresh copy of from.
proc treeRun {entries from work to script} {
    exec rm -rf $work $to
    exec cp -a $from $work
    set t [bench::clock [list uplevel #0 $script]]
    exec rm -rf $work $to
    expr {$entries / $t}
}

set files $size(files)
set tree [file join $tmp tree]
makeTree $tree $files 100
set entries [expr {$files + $files / 100 + 1}]
set what "transfer copy -recursive, $files small files in [expr {$files / 100}] directories"
bench::pair "$what vs cp -r" entries/s higher {>= 0.8} \
    {treeRun $entries $tree $tmp/work $tmp/to \
	{vokil::transfer copy $tmp/work $tmp/to -recursive 1}} \
    {treeRun $entries $tree $tmp/work $tmp/to {exec cp -r $tmp/work $tmp/to}}

# Across file systems: /dev/shm where it is one of its own.
file stat $tmp tmpStat
set far /dev/shm/vokil-bench-transfer[pid]
if {[file isdirectory /dev/shm] && ![catch {file stat /dev/shm shm}]
	&& $shm(dev) != $tmpStat(dev)} {
    bench::pair "transfer move, the same tree to another file system, vs mv" \
	entries/s higher {>= 0.5} \
	{treeRun $entries $tree $tmp/work $far \
	    {vokil::transfer move $tmp/work $far}} \
	{treeRun $entries $tree $tmp/work $far {exec mv $tmp/work $far}}
} else {
    puts stderr "transfer: no second file system at /dev/shm, move row skipped"
}
exec rm -rf $tree

set dirs $size(dirs)
set empty [file join $tmp empty]
for {set i 0} {$i < $dirs} {incr i} {
    file mkdir [file join $empty d[expr {$i / 100}] e$i]
}
set entries [expr {$dirs + $dirs / 100 + 1}]
bench::pair "transfer copy -recursive, $dirs empty directories, vs cp -r" \
    entries/s higher {>= 0.5} \
    {treeRun $entries $empty $tmp/work $tmp/to \
	{vokil::transfer copy $tmp/work $tmp/to -recursive 1}} \
    {treeRun $entries $empty $tmp/work $tmp/to {exec cp -r $tmp/work $tmp/to}}
exec rm -rf $empty

# A sparse file of 1 GiB holding 3 bytes: the blocks its copy allocates,
# as a percentage of its size (cp allocates none).
set sparse [file join $tmp sparse]
set f [open $sparse wb]
chan seek $f [expr {1 << 30}]
puts -nonewline $f end
close $f
vokil::transfer copy $sparse $copy
bench::note "transfer copy of a 1 GiB sparse file, blocks allocated (target <= 1)" \
    "% of size" [format %.3f [expr {[exec stat -c %b $copy] * 512 * 100.0
				     / [file size $copy]}]]
file delete $sparse $copy

# --- idle monitors --------------------------------------------------------------
#
# A child waits in vwait with the monitors in place, against the same
# child without them, a child of each a run, all in one window
# (bench::idleRows); CPU time and wake-ups over it come from /proc.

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

proc idleChild {count} {
    global idleScript
    open |[list [info nameofexecutable] $idleScript $count 2>@stderr] r
}

set secs $size(idle)
set what "monitor idle vwait, $n monitors"
bench::idleRows "$what, CPU over $secs s, vs none" \
    "$what, wake-ups over $secs s, vs none" $secs \
    [dict create ours [list idleChild $n] ref [list idleChild 0]]

file delete -force $tmp
bench::finish
