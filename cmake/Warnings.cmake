# Every target of the project compiles warning-free with gcc and clang.
add_library(vantor_warnings INTERFACE)
target_compile_options(vantor_warnings INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Werror)
