# all.tcl --
#
#	Runs the tcltest files of this folder, each in a child tclsh that
#	inherits the environment (TCLLIBPATH points at the build's package
#	folder). Exits non-zero when any test failed, so that CTest sees it.

package require Tcl 8.6-
package require tcltest 2.5
namespace import ::tcltest::*

configure -testdir [file dirname [file normalize [info script]]] {*}$argv
set failed [runAllTests]
exit [expr {$failed ? 1 : 0}]
