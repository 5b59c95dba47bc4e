# The Windows program's resources: icon, version information and manifest. Included from
# windows/CMakeLists.txt for the `tumbleload` target when building for Windows.
enable_language(RC)
set(_tl_pkg ${PROJECT_SOURCE_DIR}/packaging/windows)
set(_tl_out ${CMAKE_CURRENT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_tl_out})

# Windows takes the icon as .ico; it is made from the committed bitmap, in the sizes Explorer
# and the title bar ask for.
find_program(TUMBLELOAD_CONVERT NAMES convert REQUIRED)
add_custom_command(
  OUTPUT ${_tl_out}/tumbleload.ico
  COMMAND ${TUMBLELOAD_CONVERT} ${PROJECT_SOURCE_DIR}/resources/icon.bmp
          -define icon:auto-resize=64,48,32,16 ${_tl_out}/tumbleload.ico
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/icon.bmp
  COMMENT "Making tumbleload.ico"
  VERBATIM)

set(TUMBLELOAD_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
set(TUMBLELOAD_VERSION_COMMAS
    ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
set(TUMBLELOAD_ICON ${_tl_out}/tumbleload.ico)
set(TUMBLELOAD_MANIFEST ${_tl_out}/tumbleload.manifest)
configure_file(${_tl_pkg}/tumbleload.manifest ${_tl_out}/tumbleload.manifest @ONLY)
configure_file(${_tl_pkg}/tumbleload.rc.in ${_tl_out}/tumbleload.rc @ONLY)
set_source_files_properties(${_tl_out}/tumbleload.rc PROPERTIES
  OBJECT_DEPENDS "${_tl_out}/tumbleload.ico;${_tl_out}/tumbleload.manifest")
target_sources(tumbleload PRIVATE ${_tl_out}/tumbleload.rc ${_tl_out}/tumbleload.ico)

# What the package holds, laid out as windeployqt would: the program, Qt's DLLs beside it, the
# plugins in their folders, the user's part of the README and the licences. The MinGW runtime is
# linked into each of them, so there are no compiler DLLs to ship.
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
        DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
if(TARGET Qt6::QWindowsVistaStylePlugin)
  install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
endif()
