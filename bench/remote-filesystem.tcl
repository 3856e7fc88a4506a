# remote-filesystem.tcl --
#
#	Tcl's own channels and glob on sftp URIs through vokil::filesystem,
#	against GVfs's command-line tools, on the OpenSSH server that
#	tests/remote/servers.sh starts on 127.0.0.1. Normally run by
#	bench/run.sh (as the test user, in the servers' private session);
#	by hand, in such a session:
#
#	    VOKIL_BENCH_ROWS=rows TCLLIBPATH=build-bench/lib/vokil0.9.91 \
#		tclsh8.6 bench/remote-filesystem.tcl ?--quick? ?--runs N? \
#		?--remote-mib N? ?--remote-entries N?
#
#	--remote-mib      size of the file read and written (50; 8 with --quick)
#	--remote-entries  files of the folder globbed (10000; 2000 with --quick)
#
#	Rows: a channel read in 64 KiB pieces (binary) against `gio cat`, a
#	channel write in 64 KiB pieces against `gio save` (the same bytes on
#	its standard input), glob of a folder against `gio list`, and the
#	longest gap between the ticks of a 10 ms timer while a non-blocking
#	channel reads the file under chan event. The gio tools start a
#	process each time (some 20 ms, which counts against them).

package require Tcl 8.6-

set here [file dirname [file normalize [info script]]]
source [file join $here benchlib.tcl]
set rest [bench::options $argv]

set mib [bench::remoteMib remote-filesystem.tcl $rest]
set entries [expr {$bench::quick ? 2000 : 10000}]
foreach {option value} $rest {
    if {$option eq "--remote-entries"} {
	set entries $value
    }
}

package require VokilVFS 0.9.91
vokil::filesystem add sftp

set piece 65536
set pieces [expr {$mib * 1048576 / $piece}]
set data [binary format a$piece [string repeat "vokil bench\n" [expr {$piece / 12 + 1}]]]
set share $env(VOKIL_REMOTE_SFTP)
set dir $env(VOKIL_REMOTE_SFTP_DIR)

# The source file, on the server's side and as a local file for gio.
set local [file join $dir fs-source.bin]
set size [bench::fill $local $data $pieces]
# A folder of many files, made on the server's side.
file mkdir $dir/fs-many
for {set i 0} {$i < $entries} {incr i} {
    close [open $dir/fs-many/entry$i.txt w]
}
exec gio mount $share/ </dev/null

proc readOurs {uri} {
    global piece
    set c [open $uri rb]
    fconfigure $c -buffersize $piece
    while {[string length [read $c $piece]] > 0} {}
    close $c
}

proc writeOurs {uri} {
    global data pieces piece
    set c [open $uri wb]
    fconfigure $c -buffersize $piece
    for {set i 0} {$i < $pieces} {incr i} {
	puts -nonewline $c $data
    }
    close $c
}

set what "sftp channel read $mib MiB / 64 KiB"
puts stderr "remote-filesystem: $what"
bench::pair "$what vs gio cat" MiB/s higher {>= 1.0} \
    {expr {$mib / [bench::clock {readOurs $share/fs-source.bin}]}} \
    {expr {$mib / [bench::clock {exec gio cat $share/fs-source.bin >/dev/null}]}}

set what "sftp channel write $mib MiB / 64 KiB"
puts stderr "remote-filesystem: $what"
bench::pair "$what vs gio save" MiB/s higher {>= 0.9} \
    {bench::upload $dir/fs-ours.bin $mib $size {writeOurs $share/fs-ours.bin}} \
    {bench::upload $dir/fs-theirs.bin $mib $size \
	 {exec gio save $share/fs-theirs.bin <$local}}

proc globOurs {} {
    global share entries
    set n [llength [glob -directory $share/fs-many *]]
    if {$n != $entries} {
	error "glob found $n entries, not $entries"
    }
}

set what "sftp glob of $entries entries"
puts stderr "remote-filesystem: $what"
bench::pair "$what vs gio list" entries/s higher {>= 0.9} \
    {expr {$entries / [bench::clock globOurs]}} \
    {expr {$entries / [bench::clock {exec gio list $share/fs-many >/dev/null}]}}

# The longest gap between 10 ms ticks while a non-blocking channel reads
# the whole file under chan event.
proc tick {} {
    set now [clock milliseconds]
    set ::maxGap [expr {max($::maxGap, $now - $::lastTick)}]
    set ::lastTick $now
    set ::timer [after 10 tick]
}
proc gapOurs {uri} {
    set c [open $uri rb]
    fconfigure $c -blocking 0
    set ::maxGap 0
    set ::lastTick [clock milliseconds]
    set ::timer [after 10 tick]
    chan event $c readable [list apply {{c} {
	read $c
	if {[eof $c]} {
	    close $c
	    set ::readDone 1
	}
    }} $c]
    vwait ::readDone
    after cancel $::timer
    return $::maxGap
}
set what "sftp non-blocking read $mib MiB, longest gap between 10 ms ticks"
puts stderr "remote-filesystem: $what"
set gaps {}
for {set i 0} {$i < $bench::runs} {incr i} {
    lappend gaps [gapOurs $share/fs-source.bin]
}
bench::note "$what (max of $bench::runs runs; target <= 50)" ms \
    [tcl::mathfunc::max {*}$gaps]

file delete -force $local $dir/fs-ours.bin $dir/fs-theirs.bin $dir/fs-many
catch {exec gio mount -u $share/}
bench::finish
