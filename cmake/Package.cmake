# `cpack -G DEB` (or `cmake --build build --target package`): one Debian package
# of everything `cmake --install` puts in place, under /usr, with its library
# dependencies computed by dpkg-shlibdeps from the programs themselves.
set(VANTOR_PACKAGE_MAINTAINER "Vantor 95 maintainers <vantor@tolm.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantor)
set(CPACK_PACKAGE_VENDOR "Tolm International Ltd.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VANTOR_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control program for stand-alone device programmers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Drives EPROM, flash, PLD and microcontroller programmers, some with 4 or 8
sockets, in remote mode over a serial or parallel port: select a device, send
and receive the programmer's RAM, program, verify, empty-check, serialise and
run production batches.

Contains the desktop program vantor, the headless runner vantor-batch for line
stations and the programmer simulator vantor-sim, with demo data files that
only the simulator uses.")

# Debian wants a changelog in every package (a native one: changelog.gz); this
# one names the version built and the day it was released. Written only when it
# changes, so a second build finds nothing to do.
set(VANTOR_RELEASE_DATE "Fri, 18 Dec 2026 00:00:00 +0000")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog
     CONTENT "vantor (${PROJECT_VERSION}) unstable; urgency=medium\n\n  * Release ${PROJECT_VERSION}.\n\n -- ${VANTOR_PACKAGE_MAINTAINER}  ${VANTOR_RELEASE_DATE}\n")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -n -9 -c ${CMAKE_BINARY_DIR}/packaging/changelog
          > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog)
add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${VANTOR_DOC_DIR})

include(CPack)
