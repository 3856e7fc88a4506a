# gconfhelpers.tcl --
#
#	Helpers of the gconf*.test files. They run under a private D-Bus
#	session with a private HOME (private-session.sh), so the GConf daemon
#	they talk to holds nothing but what the tests put there. gconftool-2
#	is the independent reader and writer: what the commands store is
#	checked with it, and fixtures are prepared with it.

namespace eval ::gconftest {
    variable root /apps/vokiltest
}

# gconftest::tool arg ...
#	Runs gconftool-2 and returns its standard output, trimmed; GConf's
#	chatter on standard error is ignored.
proc ::gconftest::tool {args} {
    string trim [exec -ignorestderr gconftool-2 {*}$args 2>@1]
}

# gconftest::clean
#	Removes everything the tests may have written.
proc ::gconftest::clean {} {
    variable root
    catch {tool --recursive-unset $root}
    catch {tool --recursive-unset /schemas$root}
}

# gconftest::schema key applyto type default ?short? ?long? ?owner?
#	Installs a schema at key for the key applyto with gconftool-2's
#	schema file form (locale C).
proc ::gconftest::schema {key applyto type default {short {}} {long {}}
                          {owner {}}} {
    set f [::tcltest::makeFile [subst {<gconfschemafile><schemalist><schema>
<key>$key</key><applyto>$applyto</applyto><owner>$owner</owner>
<type>$type</type><default>$default</default>
<locale name="C"><short>$short</short><long>$long</long></locale>
</schema></schemalist></gconfschemafile>}] vokiltest.schemas]
    tool --install-schema-file=$f
    ::tcltest::removeFile vokiltest.schemas
}

# gconftest::await varName ?ms?
#	Waits in vwait until varName is set, or until ms have passed; then
#	its value is "timeout". Returns the value.
proc ::gconftest::await {varName {ms 5000}} {
    upvar #0 $varName var
    if {![info exists var]} {
        set id [after $ms [list set $varName timeout]]
        vwait $varName
        after cancel $id
    }
    return $var
}
