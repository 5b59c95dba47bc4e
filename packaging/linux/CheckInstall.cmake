# Installs the build folder BUILD into a fresh PREFIX and checks the desktop files: the menu
# entry and the watcher's entries start the installed programs, the icons are where the icon
# theme looks for them, in their sizes and with transparency, and the AppStream entry, the
# manual pages, the completion and the licence are where the desktop, man and bash look.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(f bin/tumbleload bin/tumbleload-cli share/applications/tumbleload.desktop
          share/icons/hicolor/scalable/apps/tumbleload.svg
          share/metainfo/org.tumbleload.Tumbleload.metainfo.xml
          share/man/man1/tumbleload.1.gz share/man/man1/tumbleload-cli.1.gz
          share/bash-completion/completions/tumbleload-cli share/doc/tumbleload/copyright
          lib/systemd/user/tumbleload-watch.service share/tumbleload/tumbleload-watch.desktop)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# Each PNG's header: width and height (bytes 16 to 23) and colour type 6, RGB with alpha
# (byte 25).
foreach(size 16 24 32 48 64 128 256)
  set(png ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/tumbleload.png)
  if(NOT EXISTS ${png})
    message(FATAL_ERROR "not installed: the ${size} px icon")
  endif()
  file(READ ${png} header LIMIT 26 HEX)
  math(EXPR hex_size "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${hex_size}" 2 -1 hex_size)
  string(LENGTH "${hex_size}" digits)
  foreach(pad RANGE ${digits} 7)
    string(PREPEND hex_size 0)
  endforeach()
  string(SUBSTRING "${header}" 0 16 signature)
  string(SUBSTRING "${header}" 32 16 dimensions)
  string(SUBSTRING "${header}" 50 2 colour)
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT dimensions STREQUAL "${hex_size}${hex_size}"
     OR NOT colour STREQUAL "06")
    message(FATAL_ERROR "the ${size} px icon is not a ${size}x${size} PNG with alpha: ${header}")
  endif()
endforeach()
file(READ ${PREFIX}/share/doc/tumbleload/copyright copyright)
if(NOT copyright MATCHES "Copyright: 2026 The Tumbleload developers\nLicense: Expat\n"
   OR NOT copyright MATCHES "\n Permission is hereby granted, free of charge")
  message(FATAL_ERROR "the copyright file does not carry the licence:\n${copyright}")
endif()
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
