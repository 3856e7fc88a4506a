#!/usr/bin/env tclsh8.6
# gconf-backup.tcl --
#
#	Saves a GConf tree to a file and puts it back, and watches a tree for
#	changes, with nothing but the Vokil packages:
#
#	    gconf-backup.tcl backup directory file
#	    gconf-backup.tcl restore file ?-clean boolean?
#	    gconf-backup.tcl watch directory
#
#	backup walks the directory and its schema tree (/schemas followed by
#	the directory) with getDirs and getEntries, and writes every value
#	that a key holds itself (not one it merely inherits from a schema),
#	every schema, and the ties between keys and the schemas found for them
#	at /schemas<key>. The file is plain text, one Tcl list per record,
#	written and read through vokil::file handles.
#
#	restore writes the schemas, then the values with their types, then
#	the ties. With -clean 1 it first removes the saved trees, so that the
#	database holds exactly what the file holds. The file is only parsed,
#	never evaluated.
#
#	watch prints one line per change below the directory, as the change
#	arrives, until interrupted: the time, the key, the type word of its
#	new value (notSet once removed) and the value, as one Tcl list.
#
#	Long work reports "done/total entries" on standard error when that is
#	a terminal; in a pipe or a file the tool stays quiet.
#
#	GConf lists and pairs come back with string elements: those are the
#	only ones "vokil::gconf set" writes; a schema's missing owner or
#	description comes back as an empty text. Ties to schemas stored
#	elsewhere than /schemas<key> are not seen, since GConf names a key's
#	schema to no reader but its own tools.

package require Tcl 8.6-
package require VokilVFS 0.9.91
package require VokilGconf 0.9.91

namespace eval backup {
    # The first line of every backup file.
    variable magic "# vokil gconf backup 1"
    # Progress goes to standard error only when it is a terminal: Tcl
    # gives a terminal channel the serial-line option -mode, and no pipe
    # or file has it.
    variable showProgress [expr {![catch {fconfigure stderr -mode}]}]
    variable lastShown -1
}

# backup::progress what done total
#	Shows "what: done/total entries" in place on a terminal, at most once
#	per per cent; the last call (done == total) ends the line.
proc backup::progress {what done total} {
    variable showProgress
    variable lastShown
    if {!$showProgress || $total == 0} {
        return
    }
    set percent [expr {100 * $done / $total}]
    if {$percent == $lastShown && $done != $total} {
        return
    }
    set lastShown $percent
    puts -nonewline stderr "\r$what: $done/$total entries"
    if {$done == $total} {
        puts stderr ""
        set lastShown -1
    }
    flush stderr
}

# backup::walk directory
#	The entries of the directory and of every directory below it, as
#	getEntries gives them ({key value type} each), depth first.
proc backup::walk {directory} {
    set entries [vokil::gconf getEntries $directory]
    foreach sub [lsort [vokil::gconf getDirs $directory]] {
        lappend entries {*}[walk $sub]
    }
    return $entries
}

# backup::schemaRoot directory
#	The tree holding the schemas of the directory's keys, or "" when the
#	directory is a schema tree itself.
proc backup::schemaRoot {directory} {
    # The root holds /schemas itself.
    if {$directory in {/ /schemas} || [string match /schemas/* $directory]} {
        return ""
    }
    return [string trimright /schemas$directory /]
}

# backup::records directory
#	The records that describe the tree: {root dir}, {set key type value}
#	and {associate key schema-key}, schemas first.
proc backup::records {directory} {
    set directory [string trimright $directory /]
    if {$directory eq ""} {
        set directory /
    }
    set roots [list $directory]
    set schemaDir [schemaRoot $directory]
    if {$schemaDir ne ""} {
        set roots [linsert $roots 0 $schemaDir]
    }
    set entries {}
    foreach root $roots {
        lappend entries {*}[walk $root]
    }

    set records {}
    foreach root $roots {
        lappend records [list root $root]
    }
    set schemas [dict create]
    set ties {}
    set total [llength $entries]
    set done 0
    foreach entry $entries {
        lassign $entry key value type
        progress backup [incr done] $total
        if {$type eq "notSet" || $type eq "invalid"} {
            continue
        }
        if {$type eq "schema" && [lindex $value 0] ni {
                string integer float boolean list pair}} {
            # GConf knows schemas of no type; set cannot write them.
            puts stderr "gconf-backup: skipping $key: a schema of type\
                    [lindex $value 0]"
            continue
        }
        # getEntries also lists keys that have only a schema's default:
        # such a key has no value of its own to save. The key's own value
        # is read again: GConf's listing drops the owner of a schema.
        set own [vokil::gconf get $key -mode noDefault]
        if {$value eq "" || $own ne ""} {
            set value $own
            lappend records [list set $key $type $value]
        }
        if {$type eq "schema"} {
            dict set schemas $key $value
            continue
        }
        # A key is tied to /schemas<key> when it takes that schema's
        # default; GConf does not say which schema a key has.
        set schemaKey /schemas$key
        if {[dict exists $schemas $schemaKey]} {
            set default [vokil::gconf get $key -mode default]
            if {$default ne ""
                    && $default eq [lindex [dict get $schemas $schemaKey] 1]} {
                lappend ties [list associate $key $schemaKey]
            }
        }
    }
    return [concat $records $ties]
}

# backup::writeFile path text
#	Writes the text to the file through a handle, replacing the file.
proc backup::writeFile {path text} {
    set fh [vokil::file create $path -force 1 -permission 0600]
    try {
        $fh write $text
    } finally {
        $fh close
    }
}

# backup::readFile path
#	The whole file, read through a handle.
proc backup::readFile {path} {
    set fh [vokil::file open $path]
    set text ""
    try {
        while {[$fh read 65536 chunk] > 0} {
            append text $chunk
        }
    } finally {
        $fh close
    }
    return $text
}

# backup::parse text
#	The records of a backup file's text. Each record is one proper Tcl
#	list, which may span lines when a value holds newlines. Fails on
#	anything else.
proc backup::parse {text} {
    variable magic
    set lines [split $text \n]
    if {[lindex $lines 0] ne $magic} {
        error "not a vokil gconf backup file"
    }
    set records {}
    set pending ""
    set number 1
    foreach line [lrange $lines 1 end] {
        incr number
        append pending $line
        if {![info complete $pending\n]} {
            append pending \n
            continue
        }
        set record $pending
        set pending ""
        if {[string trim $record] eq ""} {
            continue
        }
        if {[catch {llength $record} n]} {
            error "line $number: not a list"
        }
        switch -- [lindex $record 0] {
            root      {set want 2}
            set       {set want 4}
            associate {set want 3}
            default   {error "line $number: unknown record \"[lindex $record 0]\""}
        }
        if {$n != $want} {
            error "line $number: [lindex $record 0] needs [expr {$want - 1}] words"
        }
        if {[lindex $record 0] eq "set" && [lindex $record 2] ni {
                string integer float boolean list pair schema}} {
            error "line $number: unknown type \"[lindex $record 2]\""
        }
        lappend records $record
    }
    if {[string trim $pending] ne ""} {
        error "unfinished record at the end of the file"
    }
    return $records
}

# backup::counted records
#	"n values and m schemas": what the records set.
proc backup::counted {records} {
    set values 0
    set schemas 0
    foreach record $records {
        if {[lindex $record 0] ne "set"} {
            continue
        }
        if {[lindex $record 2] eq "schema"} {
            incr schemas
        } else {
            incr values
        }
    }
    return "$values values and $schemas schemas"
}

# backup::backup directory file
proc backup::backup {directory file} {
    variable magic
    set text $magic\n
    set records [records $directory]
    foreach record $records {
        append text $record \n
    }
    writeFile $file $text
    return "[counted $records] saved to $file"
}

# backup::restore file ?-clean boolean?
proc backup::restore {file args} {
    set clean 0
    foreach {option value} $args {
        if {$option ne "-clean" || [llength $args] % 2} {
            error "usage: restore file ?-clean boolean?"
        }
        set clean [expr {!!$value}]
    }
    set records [parse [readFile $file]]
    set schemas {}
    set values {}
    set ties {}
    foreach record $records {
        switch -- [lindex $record 0] {
            root {
                if {$clean} {
                    vokil::gconf unset [lindex $record 1] -recursive 1
                }
            }
            set {
                if {[lindex $record 2] eq "schema"} {
                    lappend schemas $record
                } else {
                    lappend values $record
                }
            }
            associate {
                lappend ties $record
            }
        }
    }
    # Schemas first: a value set under a key that has a schema is checked
    # against nothing, but a tie to a missing schema gives no default.
    set work [concat $schemas $values]
    set total [expr {[llength $work] + [llength $ties]}]
    set done 0
    foreach record $work {
        lassign $record - key type value
        vokil::gconf set $key $value -type $type
        progress restore [incr done] $total
    }
    foreach record $ties {
        lassign $record - key schemaKey
        vokil::gconf associateSchema $key $schemaKey
        progress restore [incr done] $total
    }
    vokil::gconf sync
    return "[counted $work] restored from $file"
}

# backup::watch directory
#	Prints {time key type value} for every change below the directory
#	until the process is stopped. A removed key shows the type notSet.
proc backup::watch {directory} {
    fconfigure stdout -buffering line
    vokil::gconf onChanged $directory {
        puts [list [clock format [clock seconds] -format %T] %k %t %v]
    }
    puts "watching $directory (interrupt to stop)"
    vwait forever
}

proc backup::main {argv} {
    set usage "usage: gconf-backup.tcl backup directory file\
            | restore file ?-clean boolean? | watch directory"
    set rest [lassign $argv what]
    switch -- $what {
        backup {
            if {[llength $rest] != 2} {
                error $usage
            }
            puts [backup {*}$rest]
        }
        restore {
            if {[llength $rest] < 1} {
                error $usage
            }
            puts [restore {*}$rest]
        }
        watch {
            if {[llength $rest] != 1} {
                error $usage
            }
            watch {*}$rest
        }
        default {
            error $usage
        }
    }
}

if {[info exists argv0] && [file tail $argv0] eq [file tail [info script]]} {
    try {
        backup::main $argv
    } trap {VOKIL} {msg opts} {
        # A GConf or file failure: its kind and message, no Tcl trace.
        puts stderr "gconf-backup: [lindex [dict get $opts -errorcode] 2]: $msg"
        exit 1
    } on error {msg} {
        puts stderr "gconf-backup: $msg"
        exit 1
    }
}
