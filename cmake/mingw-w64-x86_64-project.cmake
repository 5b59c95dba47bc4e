# The toolchain of the project's own builds for 64-bit Windows: the MinGW-w64 one, whose find
# calls look only inside the MinGW-w64 root, with the prefixes named in CMAKE_PREFIX_PATH (the
# cross-built libraries from scripts/build-deps-mingw, and Qt) as roots of their own, so that
# find_path, find_library and the find modules see them. A file apart from
# mingw-w64-x86_64.cmake, which builds the cached Qt and the libraries: its text is part of their
# cache keys, and their builds need none of this.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})

# pkg-config (pkg_check_modules) reads the .pc files of those prefixes and never the build
# machine's own, whose libraries are not for Windows. Everything is linked statically, so it
# answers with the static link line: the libraries that each library needs in turn.
set(_tumbleload_pc_dirs)
foreach(_tumbleload_prefix IN LISTS CMAKE_PREFIX_PATH)
  list(APPEND _tumbleload_pc_dirs ${_tumbleload_prefix}/lib/pkgconfig)
endforeach()
string(REPLACE ";" ":" _tumbleload_pc_dirs "${_tumbleload_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${_tumbleload_pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)
