# The installed layout: programs in bin/, their shared files in share/vantor/
# (demo/ for the simulator's demo data files, data/ for the programmer's own). The
# one thing compiled into the programs is the relative path from the one to the
# other; each program finds the directory from its own location at run time.
include(GNUInstallDirs)
# The package is "vantor"; Debian looks for its copyright under that name.
set(VANTOR_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/vantor")
file(RELATIVE_PATH VANTOR_BIN_TO_SHARE "${CMAKE_INSTALL_FULL_BINDIR}"
     "${CMAKE_INSTALL_FULL_DATADIR}/vantor")

# The build tree mirrors it in share/vantor/ of the build directory, with the
# demo files linked from the sources: programs and tests one or two folders down
# (sim/, src/cli/, tests/app/) find them there without a source path compiled in.
set(VANTOR_BUILD_SHARE "${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_DATADIR}/vantor")
file(MAKE_DIRECTORY "${VANTOR_BUILD_SHARE}/data")
file(CREATE_LINK "${CMAKE_SOURCE_DIR}/data" "${VANTOR_BUILD_SHARE}/demo" SYMBOLIC)
