# pkgIndex.tcl for the build folder and for the installed folder: one
# "package ifneeded" per package that this tree builds.
get_property(_packages GLOBAL PROPERTY VOKIL_PACKAGES)
set(_index "")
foreach(_pkg IN LISTS _packages)
  string(REPLACE "|" ";" _parts "${_pkg}")
  list(GET _parts 0 _name)
  list(GET _parts 1 _file)
  list(GET _parts 2 _prefix)
  string(APPEND _index
    "package ifneeded ${_name} ${PROJECT_VERSION} [list load [file join $dir ${_file}] ${_prefix}]\n")
endforeach()
file(WRITE ${VOKIL_PKG_DIR}/pkgIndex.tcl
  "# Tcl package index of Vokil ${PROJECT_VERSION}\n${_index}")
install(FILES ${VOKIL_PKG_DIR}/pkgIndex.tcl DESTINATION ${VOKIL_INSTALL_DIR})
