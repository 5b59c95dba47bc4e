# Icon, version information and manifest for a Windows program of the project: both programs carry
# the same ones, so Explorer, the taskbar and the file's properties show Tumbleload for each.
#   tumbleload_windows_resources(TARGET DESCRIPTION)
enable_language(RC)

function(tumbleload_windows_resources target description)
  set(pkg ${PROJECT_SOURCE_DIR}/packaging/windows)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/packaging)
  file(MAKE_DIRECTORY ${out})

  # Windows takes the icon as .ico; it is made from the committed bitmap, in the sizes Explorer
  # and the title bar ask for.
  find_program(TUMBLELOAD_CONVERT NAMES convert REQUIRED)
  add_custom_command(
    OUTPUT ${out}/tumbleload.ico
    COMMAND ${TUMBLELOAD_CONVERT} ${PROJECT_SOURCE_DIR}/resources/icon.bmp
            -define icon:auto-resize=64,48,32,16 ${out}/tumbleload.ico
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/icon.bmp
    COMMENT "Making tumbleload.ico for ${target}"
    VERBATIM)

  set(TUMBLELOAD_PROGRAM ${target})
  set(TUMBLELOAD_DESCRIPTION "${description}")
  set(TUMBLELOAD_VERSION_QUAD
      ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
  set(TUMBLELOAD_VERSION_COMMAS
      ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
  set(TUMBLELOAD_ICON ${out}/tumbleload.ico)
  set(TUMBLELOAD_MANIFEST ${out}/${target}.manifest)
  configure_file(${pkg}/tumbleload.manifest ${out}/${target}.manifest @ONLY)
  configure_file(${pkg}/tumbleload.rc.in ${out}/${target}.rc @ONLY)
  set_source_files_properties(${out}/${target}.rc PROPERTIES
    OBJECT_DEPENDS "${out}/tumbleload.ico;${out}/${target}.manifest")
  target_sources(${target} PRIVATE ${out}/${target}.rc ${out}/tumbleload.ico)
endfunction()
