# A Debian package: `cpack` in the build tree writes tessel_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A shelf for files at the edge of the screen")
set(CPACK_PACKAGE_CONTACT "The Tessel developers <tessel@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Shared libraries are found by dpkg-shlibdeps; what is loaded at run time
# without linking (the xcb platform plugin, MIME data, icons, fonts) is listed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, shared-mime-info, adwaita-icon-theme | hicolor-icon-theme, fonts-dejavu-core | fonts-liberation2")
# Qt's Wayland platform plugin, for running natively on sway or KDE; without
# it a Wayland session runs through XWayland.
if(TESSEL_WAYLAND)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
endif()
include(CPack)
