# dark-mode.tcl --
#
#	A small Tk program that follows the desktop's appearance: its ttk
#	theme turns dark when the desktop prefers dark, light otherwise, takes
#	the desktop's accent colour where there is one, and draws stronger
#	borders for high contrast. The appearance comes from the desktop
#	portal, or from GSettings where no portal runs; changes arrive while
#	Tk's event loop runs.
#
#	    TCLLIBPATH=<package folder> wish examples/dark-mode.tcl
#
#	Try it with "gsettings set org.gnome.desktop.interface color-scheme
#	prefer-dark" (and prefer-light, default) from a terminal.

package require Tk 8.6
package require VokilSettings 0.9.91

namespace eval darkmode {
    # The palettes: background, field, text, muted text, border.
    variable palette
    array set palette {
	light {#f6f5f4 #ffffff #241f31 #77767b #cdc7c2}
	dark {#242424 #1e1e1e #ffffff #9a9996 #454545}
    }
    # The accent where the desktop names none (GNOME's blue).
    variable defaultAccent #3584e4
    variable look [vokil::settings appearance]
}

# darkmode::hex rgb: a colour {r g b} from 0 to 1 as #rrggbb.
proc darkmode::hex {rgb} {
    format #%02x%02x%02x {*}[lmap c $rgb {expr {round($c * 255)}}]
}

# darkmode::apply: the ttk theme of the look now kept.
proc darkmode::apply {} {
    variable look
    variable palette
    variable defaultAccent
    set scheme [expr {[dict get $look colorScheme] eq "dark" ? "dark" : "light"}]
    lassign $palette($scheme) bg field fg muted border
    if {[dict get $look contrast] eq "high"} {
	set border $fg
	set muted $fg
    }
    set accent [expr {[llength [dict get $look accentColor]] == 3
		      ? [hex [dict get $look accentColor]] : $defaultAccent}]
    set name vokil-$scheme
    if {$name ni [ttk::style theme names]} {
	ttk::style theme create $name -parent clam
    }
    ttk::style theme settings $name {
	ttk::style configure . -background $bg -foreground $fg \
	    -fieldbackground $field -bordercolor $border -lightcolor $bg \
	    -darkcolor $bg -troughcolor $field -selectbackground $accent \
	    -selectforeground #ffffff -insertcolor $fg -focuscolor $accent
	ttk::style map . -foreground [list disabled $muted] \
	    -background [list active $border]
	ttk::style configure TButton -padding {10 4}
	ttk::style map TButton -background [list pressed $accent active $border]
	ttk::style configure Accent.TButton -background $accent \
	    -foreground #ffffff
	ttk::style map Accent.TButton -background [list active $accent]
	ttk::style configure TProgressbar -background $accent
	ttk::style configure TCheckbutton -indicatorbackground $field \
	    -indicatorforeground #ffffff
	ttk::style map TCheckbutton -indicatorbackground \
	    [list selected $accent]
	ttk::style configure Muted.TLabel -foreground $muted
    }
    ttk::style theme use $name
    . configure -background $bg
    .f.status configure -text "colour scheme [dict get $look colorScheme],\
	contrast [dict get $look contrast] (from [dict get $look source])"
}

# darkmode::changed key value: a change of the appearance.
proc darkmode::changed {key value} {
    variable look
    dict set look $key $value
    apply
}

wm title . "Vokil: dark mode"
ttk::frame .f -padding 16
ttk::label .f.title -text "Following the desktop" -font TkHeadingFont
ttk::label .f.status -style Muted.TLabel
ttk::entry .f.entry
.f.entry insert 0 "Some text"
ttk::checkbutton .f.check -text "A choice" -variable darkmode::choice
set darkmode::choice 1
ttk::progressbar .f.progress -value 60 -length 240
ttk::button .f.ok -text OK -style Accent.TButton
ttk::button .f.quit -text Quit -command exit
grid .f -sticky nsew
grid .f.title - -sticky w -pady {0 4}
grid .f.status - -sticky w -pady {0 12}
grid .f.entry - -sticky ew -pady 4
grid .f.check - -sticky w -pady 4
grid .f.progress - -sticky ew -pady 4
grid .f.ok .f.quit -sticky e -pady {12 0} -padx {8 0}
grid columnconfigure .f 0 -weight 1

darkmode::apply
vokil::settings onAppearance {darkmode::changed %k %v}
