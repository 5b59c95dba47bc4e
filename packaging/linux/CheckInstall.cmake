# Installs the build folder BUILD into a fresh PREFIX and checks the desktop files: the menu
# entry and the watcher's entries start the installed programs, and the icon is where the
# icon theme looks for it.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(f bin/tumbleload bin/tumbleload-cli share/applications/tumbleload.desktop
          share/icons/hicolor/64x64/apps/tumbleload.png lib/systemd/user/tumbleload-watch.service
          share/tumbleload/tumbleload-watch.desktop)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(READ ${PREFIX}/share/applications/tumbleload.desktop entry)
if(NOT entry MATCHES "\nExec=tumbleload\n" OR NOT entry MATCHES "\nIcon=tumbleload\n")
  message(FATAL_ERROR "the menu entry does not start tumbleload with its icon:\n${entry}")
endif()
# The watcher's entries name the prefix configured, which the build folder records.
file(READ ${PREFIX}/lib/systemd/user/tumbleload-watch.service unit)
if(NOT unit MATCHES "\nExecStart=${CONFIGURED}/bin/tumbleload-cli --watch\n")
  message(FATAL_ERROR "the user service does not start the watcher:\n${unit}")
endif()
file(READ ${PREFIX}/share/tumbleload/tumbleload-watch.desktop autostart)
if(NOT autostart MATCHES "\nExec=${CONFIGURED}/bin/tumbleload-cli --watch\n")
  message(FATAL_ERROR "the autostart entry does not start the watcher:\n${autostart}")
endif()
file(REMOVE_RECURSE ${PREFIX})
