# Finds TagLib (the tag reader of the library index) and gives the imported target
# TagLib::TagLib. Works for the system's TagLib (Debian's libtag1-dev) and for a cross-built one
# whose prefix is in CMAKE_PREFIX_PATH. A static archive needs TAGLIB_STATIC, or its headers
# declare every call as imported from a DLL.
#   TagLib_FOUND, TagLib_INCLUDE_DIR, TagLib_LIBRARY, TagLib_VERSION
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND AND NOT CMAKE_CROSSCOMPILING)
  pkg_check_modules(PC_TagLib QUIET taglib)
endif()

find_path(TagLib_INCLUDE_DIR NAMES taglib/tag.h HINTS ${PC_TagLib_INCLUDEDIR}
          PATH_SUFFIXES include)
find_library(TagLib_LIBRARY NAMES tag HINTS ${PC_TagLib_LIBDIR} PATH_SUFFIXES lib)

if(TagLib_INCLUDE_DIR AND EXISTS "${TagLib_INCLUDE_DIR}/taglib/taglib.h")
  file(STRINGS "${TagLib_INCLUDE_DIR}/taglib/taglib.h" _tl_version_lines
       REGEX "^#define TAGLIB_(MAJOR|MINOR|PATCH)_VERSION[ \t]+[0-9]+")
  foreach(_tl_part MAJOR MINOR PATCH)
    string(REGEX REPLACE ".*TAGLIB_${_tl_part}_VERSION[ \t]+([0-9]+).*" "\\1" _tl_${_tl_part}
                         "${_tl_version_lines}")
  endforeach()
  set(TagLib_VERSION "${_tl_MAJOR}.${_tl_MINOR}.${_tl_PATCH}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(TagLib REQUIRED_VARS TagLib_LIBRARY TagLib_INCLUDE_DIR
                                  VERSION_VAR TagLib_VERSION)

if(TagLib_FOUND AND NOT TARGET TagLib::TagLib)
  add_library(TagLib::TagLib UNKNOWN IMPORTED)
  # The headers are included as <taglib/...>; TagLib's own headers include each other bare.
  set_target_properties(TagLib::TagLib PROPERTIES
    IMPORTED_LOCATION "${TagLib_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${TagLib_INCLUDE_DIR};${TagLib_INCLUDE_DIR}/taglib")
  if(TagLib_LIBRARY MATCHES "\\${CMAKE_STATIC_LIBRARY_SUFFIX}$"
     AND NOT TagLib_LIBRARY MATCHES "\\.dll\\.a$")
    set_property(TARGET TagLib::TagLib APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS TAGLIB_STATIC)
    # A static TagLib needs zlib for compressed ID3v2 frames, where it was built with it.
    find_package(ZLIB QUIET)
    if(ZLIB_FOUND)
      set_property(TARGET TagLib::TagLib APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
    endif()
  endif()
endif()
mark_as_advanced(TagLib_INCLUDE_DIR TagLib_LIBRARY)
