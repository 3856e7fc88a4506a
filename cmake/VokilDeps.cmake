# Tcl (headers and stub library), GLib, GIO and GConf, as Debian ships them.
#
# VOKIL_TCL_VERSION picks the Tcl to build against: 8.6 (the default) or
# 9.0, through the pkg-config module tcl<version>. Where the system has no
# tcl9.0 module, the copy that tools/tcl9.sh unpacks into deps/tcl9.0 is
# used.
find_package(PkgConfig REQUIRED)

set(VOKIL_TCL_VERSION 8.6 CACHE STRING "Tcl version to build against: 8.6 or 9.0")
set_property(CACHE VOKIL_TCL_VERSION PROPERTY STRINGS 8.6 9.0)
if(NOT VOKIL_TCL_VERSION MATCHES "^(8\\.6|9\\.0)$")
  message(FATAL_ERROR "VOKIL_TCL_VERSION is 8.6 or 9.0, not ${VOKIL_TCL_VERSION}")
endif()
# A build folder configured again for the other version looks everything up anew.
if(DEFINED CACHE{VOKIL_TCL_FOUND_FOR} AND NOT VOKIL_TCL_FOUND_FOR STREQUAL VOKIL_TCL_VERSION)
  unset(TCL_STUB_LIBRARY CACHE)
  unset(TCL_SHARED_LIBRARY CACHE)
  unset(TCLSH CACHE)
endif()
set(VOKIL_TCL_FOUND_FOR ${VOKIL_TCL_VERSION} CACHE INTERNAL "")
set(_tcl tcl${VOKIL_TCL_VERSION})
pkg_check_modules(TCL QUIET ${_tcl})
if(NOT TCL_FOUND)
  file(GLOB _private_pc ${PROJECT_SOURCE_DIR}/deps/${_tcl}/usr/lib/*/pkgconfig/${_tcl}.pc)
  if(_private_pc)
    get_filename_component(_dir "${_private_pc}" DIRECTORY)
    set(ENV{PKG_CONFIG_PATH} "${_dir}:$ENV{PKG_CONFIG_PATH}")
    unset(TCL_FOUND CACHE)
  elseif(VOKIL_TCL_VERSION STREQUAL "9.0")
    message(FATAL_ERROR "no pkg-config module tcl9.0: install tcl9.0-dev, "
      "or run sh tools/tcl9.sh to unpack Debian 13's Tcl 9.0 into deps/")
  endif()
  pkg_check_modules(TCL REQUIRED ${_tcl})
endif()
find_library(TCL_STUB_LIBRARY NAMES tclstub${VOKIL_TCL_VERSION} tclstub
             HINTS ${TCL_LIBRARY_DIRS} ${TCL_LIBDIR} REQUIRED NO_DEFAULT_PATH)
find_library(TCL_SHARED_LIBRARY NAMES tcl${VOKIL_TCL_VERSION}
             HINTS ${TCL_LIBRARY_DIRS} ${TCL_LIBDIR} REQUIRED NO_DEFAULT_PATH)
find_program(TCLSH NAMES tclsh${VOKIL_TCL_VERSION}
             HINTS ${TCL_PREFIX}/bin REQUIRED NO_DEFAULT_PATH)
message(STATUS "Tcl ${TCL_VERSION}: ${TCLSH}")

# Tcl 9 names the library of an extension after Tcl's major version
# (libtcl9vokil.so, as TEA does); the 8.6 names have none.
if(VOKIL_TCL_VERSION STREQUAL "9.0")
  set(VOKIL_LIBRARY_PREFIX "libtcl9")
else()
  set(VOKIL_LIBRARY_PREFIX "lib")
endif()

# Extensions reach Tcl only through its stub table.
add_library(vokil_tclstubs INTERFACE)
target_include_directories(vokil_tclstubs INTERFACE ${TCL_INCLUDE_DIRS})
target_compile_definitions(vokil_tclstubs INTERFACE USE_TCL_STUBS)
target_link_libraries(vokil_tclstubs INTERFACE ${TCL_STUB_LIBRARY})
# Keep the stub library's symbols out of each extension's exports.
target_link_options(vokil_tclstubs INTERFACE -Wl,--exclude-libs,ALL)

pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)
# GConf is optional (Debian 13 has none): gconf/ says so when it is missing.
pkg_check_modules(GCONF QUIET IMPORTED_TARGET gconf-2.0 gobject-2.0)

# vokil_add_package(<target> <Tcl package name> <load prefix>)
#   Makes <target> a Tcl extension in the package folder: named lib<target>.so
#   (libtcl9<target>.so for Tcl 9) with no version suffix, finding its sibling libraries through $ORIGIN so that the folder
#   can be moved, and listed in pkgIndex.tcl.
function(vokil_add_package target name prefix)
  set_target_properties(${target} PROPERTIES
    PREFIX "${VOKIL_LIBRARY_PREFIX}"
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
  install(TARGETS ${target} LIBRARY DESTINATION ${VOKIL_INSTALL_DIR})
  set_property(GLOBAL APPEND PROPERTY VOKIL_PACKAGES
    "${name}|${target}${CMAKE_SHARED_LIBRARY_SUFFIX}|${prefix}")
endfunction()
