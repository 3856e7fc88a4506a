# demo.tcl --
#
#	A tour of Vokil: files and directories through vokil::file, what the
#	MIME database says of a file, a copy with a progress line and a
#	monitor seeing a file appear, and GConf settings with a change
#	notification that another process causes, and the desktop's colour
#	scheme seen changing when another process turns dark mode on. It
#	works in a scratch directory and removes it again; the GConf keys it
#	sets live below /apps/vokil-demo and are removed at the end, and the
#	colour scheme is set back.
#
#	Run it with TCLLIBPATH pointing at the build's package folder, under a
#	D-Bus session (the README's demo command sets all that up).

package require VokilVFS 0.9.91

proc section {title} {
    puts "\n== $title"
}

set tmp [expr {[info exists env(TMPDIR)] ? $env(TMPDIR) : "/tmp"}]
set scratch [file join $tmp vokil-demo-[pid]]
file delete -force $scratch

# The listing prints trace lines of its own on standard output; they show
# what it does, entry by entry.

section "Files and directories"
vokil::file makeDir $scratch
vokil::file makeDir [file join $scratch notes] -permission 0700
puts "made $scratch (exists: [vokil::file exists $scratch])"

set path [file join $scratch notes hello.txt]
set fh [vokil::file create $path -permission 0644]
set n [$fh write "Hello from Vokil.\nSecond line.\n"]
$fh close
puts "$fh wrote $n bytes to hello.txt"

set fh [vokil::file open $path]
set got [$fh read 5 data]
puts "$fh read $got bytes: \"$data\""
$fh seek -6 -origin end
$fh read 100 data
puts "the last bytes: [string trim $data]; position now [$fh tell]"
$fh close

foreach name {a.txt b.txt c.log} {
    set h [vokil::file create [file join $scratch notes $name]]
    $h write "file $name\n"
    $h close
}

section "Listing with -matchName"
set txt [vokil::file listDir [file join $scratch notes] -matchName {\.txt$}]
puts "text files: [lsort $txt]"

section "Listing with -onMatch"
vokil::file listDir [file join $scratch notes] \
    -onMatch {lappend ::entries [list %n %t %s]}
foreach entry [lsort -index 0 $::entries] {
    lassign $entry name type size
    puts [format "  %-10s %-9s %3d bytes" $name $type $size]
}

section "File information"
vokil::file info $path -fileType type -size size -mimeType mime -isLocal local
puts "hello.txt: type $type, size $size, MIME type $mime, local $local"
puts "the notes directory is a [vokil::file info [file join $scratch notes] -fileType]"

section "MIME database"
set description [vokil::mime getMimeInfo $mime -description]
set default [vokil::mime getMimeInfo $mime -defaultApplication]
puts "$mime is \"$description\""
if {$default eq ""} {
    puts "no application is the default for $mime on this machine"
} else {
    puts "the default application for $mime is $default\
	  ([vokil::mime getApplicationInfo $default -name])"
}
set apps [vokil::mime getApplicationList $mime -all 1]
puts "applications that can open it: [expr {[llength $apps] ? $apps : {none}}]"

section "Copying with progress"
set big [file join $scratch big.bin]
set fh [vokil::file create $big -permission 0644]
set block [string repeat "0123456789abcdef" 65536]
for {set i 0} {$i < 64} {incr i} {
    $fh write $block
}
$fh close
# The script runs at once, then at most ten times a second, and once at
# the end; a break in it would cancel the copy.
vokil::transfer copy $big [file join $scratch copy.bin] -progress {
    puts [format "  %%3d%%%% of %%d bytes: %%s" [expr {%c * 100 / max(%t, 1)}] %t [file tail %d]]
}
vokil::transfer move [file join $scratch copy.bin] [file join $scratch moved.bin]
puts "moved copy.bin to moved.bin ([vokil::file info [file join $scratch moved.bin] -size] bytes)"

section "Watching a directory"
set inbox [file join $scratch inbox]
vokil::file makeDir $inbox
set id [vokil::monitor add $inbox {
    switch -- %e created {set ::seen [list %i %e %f]}
} -directory 1]
# Another process puts a file there; the event arrives while this script
# waits in vwait.
exec sh -c {echo hello > "$1/arrived.txt"} sh $inbox
set timer [after 5000 {set ::seen timeout}]
vwait ::seen
after cancel $timer
lassign $::seen who event file
puts "$who saw: $event [file tail $file]"
vokil::monitor cancel $id
vokil::file remove [file join $inbox arrived.txt]
vokil::file removeDir $inbox
vokil::file remove $big
vokil::file remove [file join $scratch moved.bin]

if {[catch {package require VokilGconf 0.9.91} msg]} {
    puts "\n(VokilGconf is not available: $msg)"
} elseif {[catch {vokil::gconf sync} msg]} {
    puts "\n(no GConf database can be reached: $msg)"
} else {
    section "GConf settings"
    set dir /apps/vokil-demo
    vokil::gconf set $dir/greeting "hello"
    vokil::gconf set $dir/count 3 -type integer
    vokil::gconf set $dir/ratio 0.75 -type float
    vokil::gconf set $dir/enabled yes -type boolean
    vokil::gconf set $dir/colours {red green blue} -type list
    vokil::gconf set $dir/size {640 480} -type pair
    foreach entry [lsort -index 0 [vokil::gconf getEntries $dir]] {
	lassign $entry key value type
	puts [format "  %-28s %-8s %s" $key $type $value]
    }

    section "Change notification"
    vokil::gconf onChanged $dir/count {
	set ::changed [list %k %t %v]
    }
    # Another process changes the key; the notification arrives while this
    # script waits in vwait.
    exec gconftool-2 --set --type int $dir/count 42
    set timer [after 5000 {set ::changed timeout}]
    vwait ::changed
    after cancel $timer
    puts "notified: $::changed"
    vokil::gconf unset $dir -recursive 1
    vokil::gconf sync
}

if {[catch {package require VokilSettings 0.9.91} msg]} {
    puts "\n(VokilSettings is not available: $msg)"
} else {
    section "The desktop's appearance"
    set look [vokil::settings appearance]
    puts "colour scheme [dict get $look colorScheme], contrast\
	  [dict get $look contrast], from [dict get $look source]"
    if {[dict get $look source] ne "none"} {
	# Another process turns dark mode on; the watch sees it while this
	# script waits in vwait. The scheme is set back afterwards.
	set schema org.gnome.desktop.interface
	set before [exec gsettings get $schema color-scheme]
	set id [vokil::settings onAppearance {
	    if {"%k" eq "colorScheme"} {set ::scheme %v}
	}]
	set next [expr {[dict get $look colorScheme] eq "dark"
			? "prefer-light" : "prefer-dark"}]
	exec gsettings set $schema color-scheme $next
	set timer [after 5000 {set ::scheme timeout}]
	vwait ::scheme
	after cancel $timer
	puts "after gsettings set $schema color-scheme $next:\
	      colour scheme $::scheme"
	vokil::settings cancel $id
	exec gsettings set $schema color-scheme $before
    }
}

section "Cleaning up"
foreach name [vokil::file listDir [file join $scratch notes]] {
    vokil::file remove [file join $scratch notes $name]
}
vokil::file removeDir [file join $scratch notes]
vokil::file removeDir $scratch
puts "removed $scratch (exists: [vokil::file exists $scratch])"
