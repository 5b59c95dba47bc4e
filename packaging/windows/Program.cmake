# The Windows program's resources (icon, version information and manifest) and what the package
# holds. Included from windows/CMakeLists.txt for the `tumbleload` target when building for
# Windows.
include(${PROJECT_SOURCE_DIR}/packaging/windows/Resources.cmake)
tumbleload_windows_resources(tumbleload "Tumbleload: refills music players with a random selection")

# What the package holds, laid out as windeployqt would: the program, Qt's DLLs beside it, the
# plugins in their folders, the user's part of the README and the licences. The MinGW runtime is
# linked into each of them, so there are no compiler DLLs to ship.
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
        DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
if(TARGET Qt6::QWindowsVistaStylePlugin)
  install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
endif()
