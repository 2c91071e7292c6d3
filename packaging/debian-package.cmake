# The Debian package, built from the install rules by `cpack -G DEB` (or
# scripts/package.sh): ondrix_<version>_amd64.deb installing under /usr.
set(ONDRIX_PACKAGE_MAINTAINER "Ondrix control panel contributors <maintainers@ondrix.invalid>"
  CACHE STRING "Maintainer named in the Debian package")

# Depends: the libraries found from the program, plus the packages listed in
# packaging/run-depends (also read by scripts/install-deps.sh).
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/run-depends run_depends REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/run-depends)
list(JOIN run_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_PACKAGE_NAME ondrix)
set(CPACK_PACKAGE_VENDOR "Ondrix control panel contributors")
set(CPACK_PACKAGE_CONTACT "${ONDRIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ONDRIX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control panel for the Ondrix USB power strip")
set(CPACK_PACKAGE_DESCRIPTION "An X11 desktop panel for the Ondrix USB power strip: it switches the three
outlets, shows live power, energy and cost, sets the power-up defaults and,
by model, drives the digital I/O lines or feeds the hardware watchdog. A ping
monitor power-cycles outlets when a host stops answering.
.
The package includes a udev rule that lets the user at the local seat open
the strip without root.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/postinst ${CMAKE_CURRENT_LIST_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)
include(CPack)
