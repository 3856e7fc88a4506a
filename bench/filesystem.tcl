# filesystem.tcl --
#
#	What claiming URIs costs local paths: Tcl's own open, file exists
#	and glob on local files with vokil::filesystem's schemes added,
#	against the same without them, interleaved in one process (the
#	schemes are added before and removed after each timed run, outside
#	its time). Run by bench/run.sh, or by hand:
#
#	    VOKIL_BENCH_ROWS=rows TCLLIBPATH=build-bench/lib/vokil0.9.91 \
#		tclsh8.6 bench/filesystem.tcl ?--quick? ?--runs N?
#
#	Sizes: 20000 opens and closes and 200000 file exists (5000 and
#	50000 with --quick) of fresh path values, so that Tcl asks the
#	filesystems about each; glob of a folder of 2000 files, 50 times
#	(10 with --quick).

package require Tcl 8.6-

set here [file dirname [file normalize [info script]]]
source [file join $here benchlib.tcl]
set rest [bench::options $argv]

package require VokilVFS 0.9.91

set opens [expr {$bench::quick ? 5000 : 20000}]
set checks [expr {$bench::quick ? 50000 : 200000}]
set globs [expr {$bench::quick ? 10 : 50}]

set tmp [expr {[info exists env(VOKIL_BENCH_TMP)] ? $env(VOKIL_BENCH_TMP)
	       : [file join /tmp vokil-bench-fs-[pid]]}]
set dir [file join $tmp fs-local]
file mkdir $dir
for {set i 0} {$i < 2000} {incr i} {
    close [open $dir/f$i.txt w]
}

# Each path is a new value: no filesystem is cached in it yet.
proc openLocal {} {
    global dir opens
    for {set i 0} {$i < $opens} {incr i} {
	close [open [string cat $dir /f [expr {$i % 2000}] .txt]]
    }
}
proc existsLocal {} {
    global dir checks
    for {set i 0} {$i < $checks} {incr i} {
	file exists [string cat $dir /f [expr {$i % 2000}] .txt]
    }
}
proc globLocal {} {
    global dir globs
    for {set i 0} {$i < $globs} {incr i} {
	glob -directory [string cat $dir] *.txt
    }
}

# with script: its time with the schemes added.
proc with {script} {
    vokil::filesystem add sftp dav ftp smb
    set t [bench::clock [list uplevel #0 $script]]
    vokil::filesystem remove
    return $t
}

foreach {what script count unit} [list \
	"local open+close with URIs claimed" openLocal $opens opens/s \
	"local file exists with URIs claimed" existsLocal $checks checks/s \
	"local glob of 2000 with URIs claimed" globLocal $globs globs/s] {
    puts stderr "filesystem: $what"
    bench::pair "$what vs without" $unit higher {>= 0.97} \
	[list expr "$count / \[with $script\]"] \
	[list expr "$count / \[bench::clock $script\]"]
}

file delete -force $dir
bench::finish
