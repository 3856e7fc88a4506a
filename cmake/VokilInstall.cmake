# What "cmake --install" puts beside the package folder, and its undoing.
#
# The manual pages go to <prefix>/share/man/mann, where man finds section n
# below /usr/local/share/man (and /usr/share/man) without a MANPATH.
include(GNUInstallDirs)
file(GLOB VOKIL_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/*.n)
install(FILES ${VOKIL_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/mann)

# "cmake --build build --target uninstall" removes every file listed in
# install_manifest.txt by the last install, then the package folder if it
# is left empty.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND}
          -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -DPKG_DIR=${VOKIL_INSTALL_DIR}
          -P ${CMAKE_CURRENT_LIST_DIR}/VokilUninstall.cmake
  COMMENT "Removing the files of the last install")
