# vfs.tcl --
#
#	Benchmarks of vokil::file against Tcl's own commands (and a C++
#	program on GIO where one helps the comparison), each pair run side by
#	side in this process. Normally run by bench/run.sh; by hand:
#
#	    VOKIL_BENCH_ROWS=rows TCLLIBPATH=build-bench/lib/vokil0.9.91 \
#		VOKIL_BENCH_BIN=build-bench/bench \
#		tclsh8.6 bench/vfs.tcl ?--quick? ?--runs N? ?--mib N? \
#		?--read-mib N? ?--reads N? ?--entries N? ?--handles N? \
#		?--big-entries N? \
#		>/dev/null
#	    tclsh8.6 bench/benchlib.tcl --table rows
#
#	--mib	  size of the file written in 64 KiB pieces (256)
#	--read-mib size of the file read in 64 KiB pieces (256)
#	--reads	  number of 16-byte reads (1000000)
#	--entries entries of the directory listed (100000)
#	--handles open handles whose memory is measured (10000)
#	--big-entries entries of the directory whose listing's peak memory
#		  is measured (1000000)
#
#	Files go to VOKIL_BENCH_TMP (default: a new folder below TMPDIR or
#	/tmp), removed at the end. listDir prints trace lines on standard
#	output: send it to /dev/null or a file. The cost of those lines going
#	to a file rather than /dev/null is one of the rows. Options this
#	script does not know are left to the other benchmark scripts.

package require Tcl 8.6-

set here [file dirname [file normalize [info script]]]
source [file join $here benchlib.tcl]
set rest [bench::options $argv]

array set size {
    mib 256 read-mib 256 reads 1000000 entries 100000 handles 10000
    big-entries 1000000
}
# The file read stays four times the size of a large L3 cache even in a
# quick run: a file the cache holds reads three times as fast, and is no
# test of reading the page cache.
if {$bench::quick} {
    array set size {
	mib 32 read-mib 128 reads 100000 entries 10000 handles 1000
	big-entries 20000
    }
}
foreach {option value} $rest {
    switch -- $option {
	--mib - --read-mib - --reads - --entries - --handles - --big-entries {
	    set size([string range $option 2 end]) $value
	}
    }
}

package require VokilVFS 0.9.91

if {[info exists env(VOKIL_BENCH_TMP)]} {
    set tmp $env(VOKIL_BENCH_TMP)
    set ownTmp 0
} else {
    set tmp [file join [expr {[info exists env(TMPDIR)] ? $env(TMPDIR) : "/tmp"}] \
	    vokil-bench[pid]]
    set ownTmp 1
}
file mkdir $tmp
set gioFiles [expr {[info exists env(VOKIL_BENCH_BIN)]
	? [file join $env(VOKIL_BENCH_BIN) gio-files] : ""}]

set piece 65536
set data [binary format a$piece [string repeat "vokil bench\n" [expr {$piece / 12 + 1}]]]

# makeFile path mib --
#	A file of mib MiB, written through a Tcl channel.
proc makeFile {path mib} {
    global data piece
    set ch [open $path {WRONLY CREAT TRUNC}]
    fconfigure $ch -translation binary -buffersize $piece
    for {set i 0} {$i < $mib * 1048576 / $piece} {incr i} {
	puts -nonewline $ch $data
    }
    close $ch
}

# makeDir path n --
#	A new folder holding n empty files f0, f1 ...
proc makeDir {path n} {
    file delete -force $path
    file mkdir $path
    for {set i 0} {$i < $n} {incr i} {
	close [open [file join $path f$i] w]
    }
}

# --- reading in 64 KiB pieces ----------------------------------------------

proc readOurs {path} {
    set h [vokil::file open $path]
    while {[$h read 65536 buf] != -1} {}
    $h close
}

proc readTcl {path} {
    set ch [open $path r]
    fconfigure $ch -translation binary -buffersize 65536
    while {[string length [set buf [read $ch 65536]]]} {}
    close $ch
}

proc readCat {path} {
    exec cat $path > /dev/null
}

proc readGio {path} {
    lindex [exec $::gioFiles read $path 65536] 0
}

proc readSys {path} {
    lindex [exec $::gioFiles sysread $path 65536] 0
}

set big [file join $tmp big]
makeFile $big $size(read-mib)
# Warm the page cache.
readTcl $big

set what "handle read $size(read-mib) MiB / 64 KiB"
# A handle copies each piece once, out of the page cache into the value;
# a channel copies it twice, into its buffer and from there into the
# value. The second copy of 64 KiB, in the cache, costs 5 to 10 % of the
# first, so no reader that copies once can be much further ahead: the
# page cache's limit (the read(2) row) is the line that counts.
# One read of the file swings by 20 % from run to run on a shared
# machine: the median of five ratios landed anywhere from 0.62 to 1.09,
# of eleven from 0.84 to 1.0. So these rows take 11 runs at least (a run
# of a pair costs 50 to 80 ms).
set runs $bench::runs
if {!$bench::quick} {
    set bench::runs [expr {max($runs, 11)}]
}
bench::pair "$what vs Tcl channel" MiB/s higher {>= 1.05} \
    {expr {$size(read-mib) / [bench::clock {readOurs $big}]}} \
    {expr {$size(read-mib) / [bench::clock {readTcl $big}]}}
bench::pair "$what vs cat > /dev/null" MiB/s higher {>= 0.95} \
    {expr {$size(read-mib) / [bench::clock {readOurs $big}]}} \
    {expr {$size(read-mib) / [bench::clock {readCat $big}]}}
if {[file executable $gioFiles]} {
    bench::pair "$what vs read(2) in C, the page cache's limit" MiB/s \
	higher {>= 0.95} \
	{expr {$size(read-mib) / [bench::clock {readOurs $big}]}} \
	{expr {$size(read-mib) / [readSys $big]}}
    bench::pair "$what vs C++ on GIO" MiB/s higher {} \
	{expr {$size(read-mib) / [bench::clock {readOurs $big}]}} \
	{expr {$size(read-mib) / [readGio $big]}}
}
set bench::runs $runs

# --- writing in 64 KiB pieces ----------------------------------------------

proc writeOurs {h n} {
    global data
    for {set i 0} {$i < $n} {incr i} {
	$h write $data
    }
    $h close
}

proc writeTcl {ch n} {
    global data
    fconfigure $ch -translation binary -buffersize 65536
    for {set i 0} {$i < $n} {incr i} {
	puts -nonewline $ch $data
    }
    close $ch
}

# settle path --
#	Waits, outside the time measured, until the file written before is on
#	disk: truncating pages still being written back stalls for as long
#	as the disk takes, which would be counted against whichever side
#	happens to come next.
proc settle {path} {
    if {[file exists $path]} {
	exec sync $path
    }
}

set pieces [expr {$size(mib) * 1048576 / $piece}]
set out [file join $tmp out]
set what "handle write $size(mib) MiB / 64 KiB"
bench::pair "$what, new file vs Tcl channel" MiB/s higher {>= 1.0} {
    settle $out
    file delete $out
    expr {$size(mib) / [bench::clock {
	writeOurs [vokil::file create $out] $pieces
    }]}
} {
    settle $out
    file delete $out
    expr {$size(mib) / [bench::clock {
	writeTcl [open $out {WRONLY CREAT EXCL}] $pieces
    }]}
}
bench::pair "$what, existing file vs Tcl channel" MiB/s higher {>= 1.0} {
    settle $out
    expr {$size(mib) / [bench::clock {
	writeOurs [vokil::file open $out -mode write] $pieces
    }]}
} {
    settle $out
    expr {$size(mib) / [bench::clock {
	writeTcl [open $out {WRONLY TRUNC}] $pieces
    }]}
}
file delete $out

# --- many small reads ------------------------------------------------------

proc smallOurs {path n} {
    set h [vokil::file open $path]
    for {set i 0} {$i < $n} {incr i} {
	$h read 16 buf
    }
    $h close
}

proc smallTcl {path n} {
    set ch [open $path r]
    fconfigure $ch -translation binary
    for {set i 0} {$i < $n} {incr i} {
	set buf [read $ch 16]
    }
    close $ch
}

set small [file join $tmp small]
makeFile $small [expr {($size(reads) * 16 + 1048575) / 1048576}]
set k [expr {$size(reads) / 1000.0}]
bench::pair "$size(reads) handle reads of 16 bytes vs Tcl channel" kreads/s \
    higher {>= 1.0} \
    {expr {$k / [bench::clock {smallOurs $small $size(reads)}]}} \
    {expr {$k / [bench::clock {smallTcl $small $size(reads)}]}}
file delete $small

# --- listing a directory ---------------------------------------------------

proc listOurs {dir} {
    llength [vokil::file listDir $dir]
}

proc listGlob {dir} {
    llength [glob -directory $dir -tails *]
}

proc matchOurs {dir} {
    llength [vokil::file listDir $dir -matchName {7$}]
}

proc matchGlob {dir} {
    llength [lsearch -regexp -all -inline [glob -directory $dir -tails *] {7$}]
}

proc scriptOurs {dir} {
    set n 0
    vokil::file listDir $dir -onMatch {incr n}
    return $n
}

proc scriptTcl {dir} {
    set n 0
    foreach name [glob -directory $dir -tails *] {
	file lstat [file join $dir $name] st
	incr n
    }
    return $n
}

proc listGio {dir} {
    lindex [exec $::gioFiles list $dir] 0
}

set dir [file join $tmp dir]
makeDir $dir $size(entries)
listGlob $dir
set k [expr {$size(entries) / 1000.0}]
set what "listDir of $size(entries) entries"
bench::pair "$what vs glob" kentries/s higher {>= 0.8} \
    {expr {$k / [bench::clock {listOurs $dir}]}} \
    {expr {$k / [bench::clock {listGlob $dir}]}}
bench::pair "$what -matchName {7\$} vs glob + lsearch -regexp" kentries/s \
    higher {>= 0.8} \
    {expr {$k / [bench::clock {matchOurs $dir}]}} \
    {expr {$k / [bench::clock {matchGlob $dir}]}}
bench::pair "$what -onMatch {incr n} vs glob, file lstat, script" \
    kentries/s higher {>= 1.0} \
    {expr {$k / [bench::clock {scriptOurs $dir}]}} \
    {expr {$k / [bench::clock {scriptTcl $dir}]}}
if {[file executable $gioFiles]} {
    bench::pair "$what vs C++ on GIO, names only" kentries/s higher {} \
	{expr {$k / [bench::clock {listOurs $dir}]}} \
	{expr {$k / [listGio $dir]}}
}

# The trace lines: a listing in a child process whose standard output is
# a file, against the same with standard output sent to /dev/null.
set child [file join $tmp listchild.tcl]
set f [open $child w]
puts $f {
    package require VokilVFS
    lassign $argv dir result
    set start [clock microseconds]
    vokil::file listDir $dir
    set t [expr {([clock microseconds] - $start) / 1e6}]
    set f [open $result w]
    puts $f $t
    close $f
}
close $f
proc listChild {dir target} {
    global child tmp
    set result [file join $tmp listchild.out]
    exec [info nameofexecutable] $child $dir $result > $target
    set f [open $result]
    set t [string trim [read $f]]
    close $f
    return $t
}
set traceFile [file join $tmp trace.out]
bench::pair "$what, trace to a file vs to /dev/null" kentries/s higher {} \
    {expr {$k / [listChild $dir $traceFile]}} \
    {expr {$k / [listChild $dir /dev/null]}}
bench::note "listDir trace written per listing of $size(entries)" KiB \
    [expr {[file size $traceFile] / 1024.0}]
file delete $traceFile

# The peak memory of listing a large directory, against glob: in a child
# tclsh that lists it once, how far VmHWM (the peak of the resident set)
# rises above VmRSS before the listing, the package loaded. The entries
# are hard links (a few files with many names each), which make a
# directory far faster than as many files and list the same; in memory
# (/dev/shm) where there is room, where making and removing a million
# names takes half as long as on a disk's file system.
set bigDir [file join $tmp bigdir]
if {[file isdirectory /dev/shm] && [file writable /dev/shm]} {
    set bigDir /dev/shm/vokil-bench[pid]
}
file mkdir $bigDir
for {set i 0} {$i < $size(big-entries)} {incr i} {
    # ext4 allows 65000 links to one file.
    if {$i % 50000 == 0} {
	set target [file join $bigDir f$i]
	close [open $target w]
    } else {
	file link -hard [file join $bigDir f$i] $target
    }
}
set peakChild [file join $tmp peakchild.tcl]
set f [open $peakChild w]
puts $f {
    lassign $argv kind dir
    proc status {field} {
	set f [open /proc/self/status]
	regexp "$field:\\s+(\\d+)" [read $f] -> kib
	close $f
	return $kib
    }
    if {$kind eq "ours"} {
	package require VokilVFS
    }
    set before [status VmRSS]
    if {$kind eq "ours"} {
	set n [llength [vokil::file listDir $dir]]
    } else {
	set n [llength [glob -directory $dir -tails *]]
    }
    set peak [status VmHWM]
    puts stderr "  ($kind: $n entries, peak $peak KiB, $before KiB before)"
    puts [expr {($peak - $before) / 1024.0}]
}
close $f
# The figure is the last line, after listDir's trace lines.
bench::steadyPair \
    "listDir of $size(big-entries) entries, peak memory growth vs glob" \
    MiB lower {<= 0.4} \
    [list [info nameofexecutable] $peakChild ours $bigDir] \
    [list [info nameofexecutable] $peakChild tcl $bigDir]
file delete -force $bigDir $peakChild

# --- growth ----------------------------------------------------------------

proc median {script n} {
    set times {}
    for {set i 0} {$i < $n} {incr i} {
	lappend times [uplevel 1 [list bench::clock $script]]
    }
    bench::median $times
}

set growth {1000 10000}
if {$size(entries) > 10000} {
    lappend growth $size(entries)
}
foreach n $growth {
    if {$n == $size(entries)} {
	set d $dir
    } else {
	set d [file join $tmp dir$n]
	makeDir $d $n
    }
    listOurs $d
    set t [median {listOurs $d} $bench::runs]
    bench::note "listDir growth: $n entries ([format %.3g [expr {$t * 1e3}]] ms)" \
	us/entry [expr {$t * 1e6 / $n}]
    # The same for glob: what grows with the file system, not with us.
    set t [median {listGlob $d} $bench::runs]
    bench::note "glob growth: $n entries ([format %.3g [expr {$t * 1e3}]] ms)" \
	us/entry [expr {$t * 1e6 / $n}]
    if {$d ne $dir} {
	file delete -force $d
    }
}
file delete -force $dir

# Memory of a process holding n open handles (or Tcl channels) on one
# file: the growth of VmRSS per handle, measured in a child process; and
# the same for a thousand handles, to show how it grows.
set memChild [file join $tmp memchild.tcl]
set f [open $memChild w]
puts $f {
    lassign $argv kind path n
    proc rss {} {
	set f [open /proc/self/status]
	regexp {VmRSS:\s+(\d+)} [read $f] -> kb
	close $f
	return $kb
    }
    if {$kind eq "ours"} {
	package require VokilVFS
	# Load and warm everything a first open needs.
	[vokil::file open $path] close
	set before [rss]
	for {set i 0} {$i < $n} {incr i} {
	    lappend handles [vokil::file open $path]
	}
    } else {
	close [open $path]
	set before [rss]
	for {set i 0} {$i < $n} {incr i} {
	    lappend handles [open $path]
	}
    }
    puts [expr {([rss] - $before) * 1024.0 / $n}]
}
close $f
set memFile [file join $tmp memfile]
close [open $memFile w]
proc perHandle {kind n} {
    exec [info nameofexecutable] $::memChild $kind $::memFile $n
}
bench::pair "memory per open handle, $size(handles) handles vs Tcl channels" \
    bytes lower {} \
    {perHandle ours $size(handles)} {perHandle tcl $size(handles)}
# Fewer than a thousand handles fill too few pages to measure.
foreach n [lsort -integer -unique [list 1000 $size(handles)]] {
    bench::note "memory growth: $n open handles" bytes/handle \
	[bench::median [lmap i {1 2 3} {perHandle ours $n}]]
}

file delete $big $child $memChild $memFile [file join $tmp listchild.out]
if {$ownTmp} {
    file delete -force $tmp
}
bench::finish
