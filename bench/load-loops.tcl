# load-loops.tcl --
#
#	Open descriptors and resident memory (VmRSS) before and after load
#	loops, each beside the same loop done with Tcl's own commands as the
#	reference:
#
#	    TCLLIBPATH=$PWD/build/lib/vokil0.9.91 \
#		tclsh bench/load-loops.tcl ?cycles? ?rounds? >/dev/null
#
#	(a) cycles (10000) open/read 64/close cycles through vokil::file,
#	    against open/read/close of Tcl channels;
#	(b) cycles listings of a folder of 20 files through vokil::file
#	    listDir, against glob.
#	Each loop runs rounds (5) times in a row; the figures after the first
#	round show whether anything grows with the work. The report goes to
#	standard error, since every listing prints trace lines on standard
#	output. A watch load (1000 watches, 10000 changes) runs when a D-Bus
#	session is there (tests/private-session.sh) and --gconf is given.

package require Tcl 8.6-
package require VokilVFS 0.9.91

set gconf [expr {[lsearch -exact $argv --gconf] >= 0}]
set argv [lsearch -all -inline -not -exact $argv --gconf]
set cycles [expr {[llength $argv] > 0 ? [lindex $argv 0] : 10000}]
set rounds [expr {[llength $argv] > 1 ? [lindex $argv 1] : 5}]

proc openFds {} {
    llength [glob -nocomplain -directory /proc/self/fd *]
}

# VmRSS of this process in KiB.
proc rssKiB {} {
    set f [open /proc/self/status]
    set status [read $f]
    close $f
    regexp -line {^VmRSS:\s+(\d+)} $status -> kib
    return $kib
}

proc report {args} {
    puts stderr [format {%-34s %6s %6s %9s %9s %9s} {*}$args]
}

# measure label body: runs body rounds times, reports descriptors and
# VmRSS before the first round, after the first and after the last.
proc measure {label body} {
    global rounds
    set fd0 [openFds]
    set rss0 [rssKiB]
    set t0 [clock microseconds]
    uplevel #0 $body
    set rss1 [rssKiB]
    for {set r 1} {$r < $rounds} {incr r} {
	uplevel #0 $body
    }
    set ms [expr {([clock microseconds] - $t0) / 1000}]
    report $label $fd0 [openFds] $rss0 $rss1 [rssKiB]
    return [list [expr {[openFds] - $fd0}] [expr {[rssKiB] - $rss1}] $ms]
}

set dir [file join [expr {[info exists env(TMPDIR)] ? $env(TMPDIR) : "/tmp"}] \
	     vokilload[pid]]
file mkdir $dir
set c [open $dir/f wb]
puts -nonewline $c [string repeat x 4096]
close $c
for {set i 0} {$i < 20} {incr i} {
    close [open $dir/entry$i w]
}

puts stderr "$cycles cycles per round, $rounds rounds"
report loop "fd<" "fd>" "KiB<" "KiB 1st" "KiB last"

set ours [measure "vokil::file open/read/close" {
    for {set i 0} {$i < $cycles} {incr i} {
	set fh [vokil::file open $dir/f]
	$fh read 64 data
	$fh close
    }
}]
set ref [measure "reference: Tcl open/read/close" {
    for {set i 0} {$i < $cycles} {incr i} {
	set ch [open $dir/f rb]
	read $ch 64
	close $ch
    }
}]
set oursList [measure "vokil::file listDir" {
    for {set i 0} {$i < $cycles} {incr i} {
	vokil::file listDir $dir
    }
}]
set refList [measure "reference: glob" {
    for {set i 0} {$i < $cycles} {incr i} {
	glob -directory $dir -tails *
    }
}]

puts stderr "growth after the first round (descriptors, KiB, total ms):"
puts stderr "  open/read/close  ours {$ours}  reference {$ref}"
puts stderr "  listing          ours {$oursList}  reference {$refList}"

if {$gconf} {
    package require VokilGconf 0.9.91
    set root /apps/vokilbench/load
    set watches 1000
    set changes $cycles
    set seen 0
    set late 0
    for {set w 0} {$w < $watches} {incr w} {
	vokil::gconf onChanged $root/k$w [list apply {{w v} {
	    global seen late last
	    incr seen
	    if {[info exists last($w)] && $v <= $last($w)} {incr late}
	    set last($w) $v
	}} $w %v]
    }
    set rss0 [rssKiB]
    set t0 [clock microseconds]
    for {set i 0} {$i < $changes} {incr i} {
	vokil::gconf set $root/k[expr {$i % $watches}] $i -type integer
	if {$i % 100 == 99} {update}
    }
    set deadline [expr {[clock seconds] + 30}]
    while {$seen < $changes && [clock seconds] < $deadline} {
	after 50 {set ::tick 1}
	vwait ::tick
    }
    set ms [expr {([clock microseconds] - $t0) / 1000}]
    puts stderr "watches: $watches, changes: $changes, delivered: $seen,\
	    out of order: $late, $ms ms, VmRSS $rss0 -> [rssKiB] KiB"
    exec gconftool-2 --recursive-unset /apps/vokilbench
}

file delete -force $dir
