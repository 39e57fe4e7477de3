# The hardening a Debian package build gets from dpkg-buildflags (with
# hardening=+all), for the optimised configurations a package is built from:
# fortified libc calls, stack protector, format checks, PIE, read-only
# relocations bound at start.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
set(_optimised "$<OR:$<CONFIG:Release>,$<CONFIG:RelWithDebInfo>>")
add_compile_definitions("$<${_optimised}:_FORTIFY_SOURCE=2>")
add_compile_options("$<${_optimised}:-fstack-protector-strong;-fstack-clash-protection;-Wformat;-Werror=format-security>")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|amd64|i.86")
  add_compile_options("$<${_optimised}:-fcf-protection>")
endif()
add_link_options("$<${_optimised}:LINKER:-z,relro;LINKER:-z,now>")
