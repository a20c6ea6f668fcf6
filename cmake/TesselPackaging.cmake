# A Debian package: `cpack` in a Release tree writes tessel_<version>_<arch>.deb
# (README, "Installing"); lintian finds no error in it (tests/e2e/test_install.py).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shelf for files at the edge of the screen")
# No double quotes in it: CPack writes it into its configuration unescaped.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
Tessel keeps a shelf of files at the right edge of the screen, for X11 and
Wayland desktops. A narrow tab sits there; clicking it, running
tessel --toggle or dragging files over it opens a glass card that shows the
shelf's items as tiles with thumbnails.

Files and folders dropped on the shelf are copied, never moved, into a
private store, which outlives restarts. Dragged into a folder of a file
manager that takes a file promise (on X11: Thunar, pcmanfm, Caja, Nemo,
Dolphin), an item is written there and leaves the shelf; other programs are
handed the stored file and the item stays. Items can be previewed and
removed, and quitting waits for the copies in flight.]=])
# Who answers for the package; a distributor building their own sets theirs.
set(TESSEL_MAINTAINER
  "Seed ad7a05ff maintainers <maintainers@users.noreply.c-seed-ad7a05ff.example>"
  CACHE STRING "The Debian package's Maintainer field")
set(CPACK_PACKAGE_CONTACT "${TESSEL_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Symbols stripped whatever the tree's build type: a RelWithDebInfo tree
# would otherwise ship a 40 MB program.
set(CPACK_STRIP_FILES ON)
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
