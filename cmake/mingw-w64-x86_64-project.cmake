# The toolchain of the project's own builds for 64-bit Windows: the MinGW-w64 one, whose find
# calls look only inside the MinGW-w64 root, with the prefixes named in CMAKE_PREFIX_PATH (the
# cross-built TagLib and SQLite from scripts/build-deps-mingw, and Qt) as roots of their own, so
# that find_path, find_library and the find modules see them. A file apart from
# mingw-w64-x86_64.cmake, which builds the cached Qt and the libraries: its text is part of their
# cache keys, and their builds need none of this.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
