# Every target of the project compiles warning-free with gcc and clang. Warnings
# are errors in the test command's builds (VANTOR_WERROR), not in a user's: a newer
# compiler's new warning must not stop someone building a release.
option(VANTOR_WERROR "Treat compiler warnings as errors" OFF)
add_library(vantor_warnings INTERFACE)
target_compile_options(vantor_warnings INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
  $<$<BOOL:${VANTOR_WERROR}>:-Werror>)
# GCC 12 at -O3 reports overlapping memcpy inside std::string's own operator+ on a
# literal and a temporary (GCC bug 105329); nothing in our code can be changed for it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(vantor_warnings INTERFACE -Wno-restrict)
endif()
