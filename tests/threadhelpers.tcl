# threadhelpers.tcl --
#
#	Helpers of the thread-*.test files, which use Tcl's Thread package.
#	Each case runs its threads in a fresh child tclsh under timeout(1),
#	so that a hang, a deadlock or a crash fails the case instead of
#	blocking the run or taking the test process down.

namespace eval ::threadtest {
    # Seconds a child may run before timeout(1) kills it.
    variable limit 120
}
::tcltest::testConstraint thread [expr {![catch {package require Thread 2.8-}]}]

# threadtest::child script ?envVar=value ...?
#	Runs the prelude (below) and script in a fresh tclsh, with the
#	environment settings given for that process only, and returns
#	{exit-code output}, standard output and error together; the exit
#	code is 9 (SIGKILL) when the child ran out of time.
proc ::threadtest::child {script args} {
    variable limit
    variable prelude
    set f [::tcltest::makeFile $prelude\n$script \
               threadchild[pid][incr ::vokiltest::seq].tcl]
    set out $f.out
    set code 0
    try {
        exec env {*}$args timeout -s KILL $limit [info nameofexecutable] $f \
            >$out 2>@1
    } trap CHILDSTATUS {- opts} {
        set code [lindex [dict get $opts -errorcode] 2]
    } trap CHILDKILLED {- opts} {
        set code [lindex [dict get $opts -errorcode] 2]
    }
    set o [read [set c [open $out]]][close $c]
    file delete $f $out
    # Without the trace lines of onChanged.
    list $code [regsub -all -line {^gconf add_dir: .*\n} $o {}]
}

# The head of every child script: the Thread package, waitFor, and the
# start signal.
set ::threadtest::prelude {
    package require Thread 2.8-
    # waitFor condition ms: runs the event loop until the condition holds
    # (1) or ms have passed (0).
    proc waitFor {condition ms} {
        set end [expr {[clock milliseconds] + $ms}]
        while {![uplevel #0 [list expr $condition]]} {
            if {[clock milliseconds] > $end} {
                return 0
            }
            after 10 {set ::waitForTick 1}
            vwait ::waitForTick
        }
        return 1
    }
    # release: a start signal that the threads wait for with
    #     thread::mutex lock $m
    #     while {![tsv::get start go]} {thread::cond wait $c $m}
    #     thread::mutex unlock $m
    set m [thread::mutex create]
    set c [thread::cond create]
    tsv::set start go 0
    tsv::set start waiting 0
    proc release {count} {
        global m c
        if {![waitFor "\[tsv::get start waiting\] == $count" 20000]} {
            puts "threads not ready"
            exit 1
        }
        thread::mutex lock $m
        tsv::set start go 1
        thread::cond notify $c
        thread::mutex unlock $m
    }
    set awaitStart [string map [list @M@ $m @C@ $c] {
        tsv::incr start waiting
        thread::mutex lock @M@
        while {![tsv::get start go]} {thread::cond wait @C@ @M@}
        thread::mutex unlock @M@
    }]
}
