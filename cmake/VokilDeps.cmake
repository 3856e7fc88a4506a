# Tcl 8.6 (headers and stub library), GLib, GIO and GConf, as Debian ships them.
find_package(PkgConfig REQUIRED)

pkg_check_modules(TCL REQUIRED tcl8.6)
find_library(TCL_STUB_LIBRARY NAMES tclstub8.6 tclstub HINTS ${TCL_LIBRARY_DIRS} REQUIRED)
find_library(TCL_SHARED_LIBRARY NAMES tcl8.6 HINTS ${TCL_LIBRARY_DIRS} REQUIRED)
find_program(TCLSH NAMES tclsh8.6 tclsh REQUIRED)

# Extensions reach Tcl only through its stub table.
add_library(vokil_tclstubs INTERFACE)
target_include_directories(vokil_tclstubs INTERFACE ${TCL_INCLUDE_DIRS})
target_compile_definitions(vokil_tclstubs INTERFACE USE_TCL_STUBS)
target_link_libraries(vokil_tclstubs INTERFACE ${TCL_STUB_LIBRARY})
# Keep the stub library's symbols out of each extension's exports.
target_link_options(vokil_tclstubs INTERFACE -Wl,--exclude-libs,ALL)

pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)
pkg_check_modules(GCONF IMPORTED_TARGET gconf-2.0 gobject-2.0)

# vokil_add_package(<target> <Tcl package name> <load prefix>)
#   Makes <target> a Tcl extension in the package folder: named lib<target>.so
#   with no version suffix (so "load" guesses <prefix>_Init from the file
#   name), finding its sibling libraries through $ORIGIN so that the folder
#   can be moved, and listed in pkgIndex.tcl.
function(vokil_add_package target name prefix)
  set_target_properties(${target} PROPERTIES
    PREFIX "lib"
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
  install(TARGETS ${target} LIBRARY DESTINATION ${VOKIL_INSTALL_DIR})
  set_property(GLOBAL APPEND PROPERTY VOKIL_PACKAGES
    "${name}|lib${target}${CMAKE_SHARED_LIBRARY_SUFFIX}|${prefix}")
endfunction()
