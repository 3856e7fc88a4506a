# pkgIndex.tcl for the build folder and for the installed folder: one
# "package ifneeded" per package that this tree builds, for Tcl 9 and for
# Tcl 8.6, so that a folder holding the builds for both serves both shells
# (each build writes the same file). "load" is given the init prefix, since
# it would guess a wrong one from a libtcl9 name.
get_property(_packages GLOBAL PROPERTY VOKIL_PACKAGES)
set(_tcl9 "")
set(_tcl8 "")
foreach(_pkg IN LISTS _packages)
  string(REPLACE "|" ";" _parts "${_pkg}")
  list(GET _parts 0 _name)
  list(GET _parts 1 _file)
  list(GET _parts 2 _prefix)
  foreach(_v tcl9 tcl8)
    if(_v STREQUAL "tcl9")
      set(_lib "libtcl9${_file}")
    else()
      set(_lib "lib${_file}")
    endif()
    string(APPEND _${_v}
      "    package ifneeded ${_name} ${PROJECT_VERSION} [list load [file join $dir ${_lib}] ${_prefix}]\n")
  endforeach()
endforeach()
file(WRITE ${VOKIL_PKG_DIR}/pkgIndex.tcl
  "# Tcl package index of Vokil ${PROJECT_VERSION}\n"
  "if {[package vsatisfies [package provide Tcl] 9.0-]} {\n${_tcl9}"
  "} else {\n${_tcl8}}\n")
install(FILES ${VOKIL_PKG_DIR}/pkgIndex.tcl DESTINATION ${VOKIL_INSTALL_DIR})
