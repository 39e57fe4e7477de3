if(VANTOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VANTOR_FUZZ)
  # Coverage instrumentation for the code the fuzz targets reach.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
