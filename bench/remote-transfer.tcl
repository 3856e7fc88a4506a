# remote-transfer.tcl --
#
#	vokil::transfer over sftp against `gio copy`, and against the upload
#	a script would write with a handle, on the OpenSSH server that the
#	remote tests' servers.sh starts on 127.0.0.1. Run as that server's
#	test user in its private session (as bench/remote.tcl is), with the
#	VOKIL_REMOTE_SFTP variables set:
#
#	    VOKIL_BENCH_ROWS=rows TCLLIBPATH=build-bench/lib/vokil0.9.91 \
#		tclsh8.6 bench/remote-transfer.tcl ?--quick? ?--runs N? \
#		?--remote-mib N?
#
#	--remote-mib  size of the file uploaded (50; 8 with --quick)
#	--remote-files small files uploaded as a tree (1000; 100 with
#		      --quick)
#
#	`gio copy` starts a process each time (some 20 ms, which counts
#	against it). Every upload is checked for its size afterwards.

package require Tcl 8.6-

set here [file dirname [file normalize [info script]]]
source [file join $here benchlib.tcl]
set rest [bench::options $argv]

set mib [bench::remoteMib remote-transfer.tcl $rest]

package require VokilVFS 0.9.91

set share $env(VOKIL_REMOTE_SFTP)
set dir $env(VOKIL_REMOTE_SFTP_DIR)
set local [file join $dir upload-source.bin]
exec dd if=/dev/urandom of=$local bs=1M count=$mib 2>/dev/null
set size [file size $local]
exec gio mount $share/ </dev/null

# One upload onto a free name, checked afterwards; its MiB/s.
proc upload {name script} {
    global dir mib size
    file delete $dir/$name
    set t [bench::clock [list uplevel #0 $script]]
    if {[file size $dir/$name] != $size} {
	error "upload to $name holds [file size $dir/$name] bytes, not $size"
    }
    expr {$mib / $t}
}

# The upload with a handle, 64 KiB at a time, every byte whatever count
# one write returns.
proc handleUpload {from to} {
    set in [open $from rb]
    set out [vokil::file create $to -force 1]
    while {[set n [string length [set buf [read $in 65536]]]]} {
	set done [$out write $buf]
	while {$done < $n} {
	    incr done [$out write [string range $buf $done end]]
	}
    }
    close $in
    $out close
}

set what "transfer copy $mib MiB, local to sftp"
puts stderr "remote: $what"
bench::pair "$what vs gio copy" MiB/s higher {>= 0.9} \
    {upload ours.bin [list vokil::transfer copy $local $share/ours.bin]} \
    {upload theirs.bin [list exec gio copy $local $share/theirs.bin]}
bench::pair "$what vs handle write loop, 64 KiB" MiB/s higher {} \
    {upload ours.bin [list vokil::transfer copy $local $share/ours.bin]} \
    {upload theirs.bin [list handleUpload $local $share/theirs.bin]}

file delete $local $dir/ours.bin $dir/theirs.bin

# A folder of small files (100 bytes each) uploaded: ours as a tree,
# against one `gio copy` given every file as a source and the folder made
# on the server as its target. Files per second; each run's upload is
# counted afterwards and removed, not timed.
set files [expr {$bench::quick ? 100 : 1000}]
foreach {option value} $rest {
    if {$option eq "--remote-files"} {
	set files $value
    }
}
set small [file join [file dirname $dir] small-source]
file delete -force $small
file mkdir $small
set sources {}
for {set i 0} {$i < $files} {incr i} {
    set f [open $small/f$i wb]
    puts -nonewline $f [string repeat x 100]
    close $f
    lappend sources $small/f$i
}

proc treeUpload {name script} {
    global dir files
    file delete -force $dir/$name
    set t [bench::clock [list uplevel #0 $script]]
    set got [llength [glob -nocomplain -directory $dir/$name *]]
    file delete -force $dir/$name
    if {$got != $files} {
	error "upload to $name holds $got files, not $files"
    }
    expr {$files / $t}
}

set what "transfer copy -recursive, $files small files, local to sftp"
puts stderr "remote: $what"
bench::pair "$what vs gio copy of many sources" files/s higher {>= 0.9} \
    {treeUpload ours [list vokil::transfer copy $small $share/ours -recursive 1]} \
    {treeUpload theirs [list apply {{share sources} {
	exec gio mkdir $share/theirs
	exec gio copy {*}$sources $share/theirs/
    }} $share $sources]}
file delete -force $small

catch {exec gio mount -u $share/}
bench::finish
