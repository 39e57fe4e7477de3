# What `cmake --install` puts where (GNUInstallDirs, under any prefix).
set(VANTOR_SHARE_DIR "${CMAKE_INSTALL_DATADIR}/vantor")

set(_programs vantor-batch vantor-sim)
if(TARGET vantor)
  list(APPEND _programs vantor)
endif()
install(TARGETS ${_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Demo data for --simulate only; the data directory proper stays empty until an
# update or the person fills it, so a real programmer never gets the demo codes.
install(DIRECTORY data/ DESTINATION ${VANTOR_SHARE_DIR}/demo)
install(DIRECTORY DESTINATION ${VANTOR_SHARE_DIR}/data)

# Desktop integration.
if(TARGET vantor)
  install(FILES packaging/com.tolm.Vantor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES packaging/com.tolm.Vantor.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES packaging/icons/vantor.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  # The bitmap sizes are drawn from the one SVG at build time.
  find_program(VANTOR_RSVG_CONVERT rsvg-convert)
  if(VANTOR_RSVG_CONVERT)
    set(_pngs)
    foreach(_size 16 22 24 32 48 64 128 256)
      set(_png ${CMAKE_BINARY_DIR}/icons/${_size}x${_size}/vantor.png)
      add_custom_command(OUTPUT ${_png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${_size}x${_size}
        COMMAND ${VANTOR_RSVG_CONVERT} -w ${_size} -h ${_size} -o ${_png}
                ${CMAKE_SOURCE_DIR}/packaging/icons/vantor.svg
        DEPENDS ${CMAKE_SOURCE_DIR}/packaging/icons/vantor.svg VERBATIM)
      list(APPEND _pngs ${_png})
      install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
    endforeach()
    add_custom_target(icons ALL DEPENDS ${_pngs})
  else()
    message(WARNING "rsvg-convert not found: only the scalable icon is installed")
  endif()
endif()

# Man pages made from each program's own --help and --version, so there is no
# second copy to keep; man/PROGRAM.h2m adds what --help does not carry
# (environment, files, examples, see also). --help's "Exit status:" table
# becomes the page's EXIT STATUS section.
find_program(VANTOR_HELP2MAN help2man)
find_program(VANTOR_GZIP gzip)
if(VANTOR_HELP2MAN AND VANTOR_GZIP)
  set(_pages)
  set(_summary_vantor "desktop control program for stand-alone device programmers")
  set(_summary_vantor-batch "headless runner for stand-alone device programmers")
  set(_summary_vantor-sim "device programmer simulator on a pseudo-terminal")
  foreach(_program ${_programs})
    set(_page ${CMAKE_BINARY_DIR}/man/${_program}.1)
    set(_include ${CMAKE_SOURCE_DIR}/man/${_program}.h2m)
    add_custom_command(OUTPUT ${_page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
              ${VANTOR_HELP2MAN} --no-info --include=${_include}
              --name=${_summary_${_program}} --output=${_page} $<TARGET_FILE:${_program}>
      COMMAND sed -i "s/^\\.SS \"Exit status:\"$/.SH \"EXIT STATUS\"/" ${_page}
      COMMAND ${VANTOR_GZIP} -n -9 -f ${_page}
      DEPENDS ${_program} ${_include} VERBATIM)
    list(APPEND _pages ${_page}.gz)
    install(FILES ${_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  add_custom_target(manpages ALL DEPENDS ${_pages})
else()
  message(WARNING "help2man or gzip not found: no man pages are made")
endif()

# Shell completions, printed by each program from its own option table, where
# bash-completion, zsh and fish look for a package's own.
set(_completion_dir_bash ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
set(_completion_dir_zsh ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
set(_completion_dir_fish ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
set(_completions)
foreach(_program vantor-batch vantor)
  if(NOT TARGET ${_program})
    continue()
  endif()
  foreach(_shell bash zsh fish)
    set(_name_bash ${_program})
    set(_name_zsh _${_program})
    set(_name_fish ${_program}.fish)
    set(_script ${CMAKE_BINARY_DIR}/completions/${_shell}/${_name_${_shell}})
    add_custom_command(OUTPUT ${_script}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/completions/${_shell}
      COMMAND sh -c "QT_QPA_PLATFORM=offscreen \"$0\" --shell-completion ${_shell} > \"$1\""
              $<TARGET_FILE:${_program}> ${_script}
      DEPENDS ${_program} VERBATIM)
    list(APPEND _completions ${_script})
    install(FILES ${_script} DESTINATION ${_completion_dir_${_shell}})
  endforeach()
endforeach()
add_custom_target(completions ALL DEPENDS ${_completions})

# Documentation and examples, installed but not active.
install(FILES README.md packaging/copyright DESTINATION ${VANTOR_DOC_DIR})
install(FILES packaging/udev/60-vantor-programmers.rules packaging/systemd/vantor-batch@.service
        DESTINATION ${VANTOR_DOC_DIR}/examples)
