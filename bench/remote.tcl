# remote.tcl --
#
#	vokil::file over sftp against GVfs's own command-line tools, on the
#	OpenSSH server that tests/remote/servers.sh starts on 127.0.0.1.
#	Normally run by bench/run.sh (as the test user, in the servers'
#	private session); by hand, in such a session:
#
#	    VOKIL_BENCH_ROWS=rows TCLLIBPATH=build-bench/lib/vokil0.9.91 \
#		tclsh8.6 bench/remote.tcl ?--quick? ?--runs N? ?--remote-mib N?
#
#	--remote-mib  size of the file read and written in 64 KiB pieces
#		      (50; 8 with --quick)
#
#	Rows: a file read in 64 KiB pieces against `gio cat`, written in
#	64 KiB pieces against `gio save` (the same bytes on its standard
#	input) and against `gio copy` of a local file. The gio tools start a
#	process each time (some 20 ms, which counts against them). Every
#	upload is checked for its size afterwards.

package require Tcl 8.6-

set here [file dirname [file normalize [info script]]]
source [file join $here benchlib.tcl]
set rest [bench::options $argv]

set mib [bench::remoteMib remote.tcl $rest]

package require VokilVFS 0.9.91

set piece 65536
set pieces [expr {$mib * 1048576 / $piece}]
set data [binary format a$piece [string repeat "vokil bench\n" [expr {$piece / 12 + 1}]]]
set share $env(VOKIL_REMOTE_SFTP)
set dir $env(VOKIL_REMOTE_SFTP_DIR)

# The source file, on the server's side and as a local file for gio.
set local [file join $dir source.bin]
set size [bench::fill $local $data $pieces]
exec gio mount $share/ </dev/null

proc readOurs {uri} {
    global piece
    set h [vokil::file open $uri]
    while {[$h read $piece buf] > 0} {}
    $h close
}

# Every byte of every piece, whatever count one write returns.
proc writeOurs {uri} {
    global data pieces piece
    set h [vokil::file create $uri -force 1]
    for {set i 0} {$i < $pieces} {incr i} {
	set done [$h write $data]
	while {$done < $piece} {
	    incr done [$h write [string range $data $done end]]
	}
    }
    $h close
}

set what "sftp read $mib MiB / 64 KiB"
puts stderr "remote: $what"
bench::pair "$what vs gio cat" MiB/s higher {>= 0.9} \
    {expr {$mib / [bench::clock {readOurs $share/source.bin}]}} \
    {expr {$mib / [bench::clock {exec gio cat $share/source.bin >/dev/null}]}}

# upload name script: the MiB/s of script writing the share's file name.
proc upload {name script} {
    global dir mib size
    return [bench::upload $dir/$name $mib $size $script]
}

set what "sftp write $mib MiB / 64 KiB"
puts stderr "remote: $what"
set ours {upload ours.bin {writeOurs $share/ours.bin}}
bench::pair "$what vs gio save" MiB/s higher {>= 0.9} $ours \
    {upload theirs.bin {exec gio save $share/theirs.bin <$local}}
bench::pair "$what vs gio copy" MiB/s higher {} $ours \
    {upload theirs.bin {exec gio copy $local $share/theirs.bin}}

file delete $local $dir/ours.bin $dir/theirs.bin
catch {exec gio mount -u $share/}
bench::finish
