if(VANTOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Helper for test and tool targets: one executable per folder of sources.
function(vantor_glob_sources out_var)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${ARGN})
  set(${out_var} ${_srcs} PARENT_SCOPE)
endfunction()

if(VANTOR_FUZZ)
  # Coverage instrumentation for the code the fuzz targets reach.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
