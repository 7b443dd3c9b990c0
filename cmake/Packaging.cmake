# The Linux package: `cpack` in the build folder makes pellux_VERSION_amd64.deb
# of whatever the build installs (both programs, the manual page, the shell
# completion, the desktop entry and the icons), its dependencies found by
# dpkg-shlibdeps from the libraries the programs load.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pellux RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pellux)
set(CPACK_PACKAGE_VENDOR "The Pellux developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Pellux copies a sound's definition block and its raw data from one game data file into another, "
       "rewriting its identifier and pointers. It comes as a window (pellux) and as a command (pellux-import).")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Without their debugging sections.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Pellux developers")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
