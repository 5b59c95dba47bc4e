# Finds FFmpeg's libraries (the converter's decoders, encoders, containers, resampler, filters
# and scaler) through pkg-config and gives the imported target FFmpeg::FFmpeg. Natively that is
# Debian's libavformat-dev and its siblings, shared. For a Windows cross build the prefix of
# scripts/build-deps-mingw holds static archives, which need every library they use in turn
# (LAME, Opus, the system's): pkg-config's --static flags name them.
#   FFmpeg_FOUND, FFmpeg_VERSION (libavcodec's)
find_package(PkgConfig QUIET)
set(_ffmpeg_modules libavformat libavcodec libavfilter libswresample libswscale libavutil)
if(PKG_CONFIG_FOUND)
  # For a cross build the toolchain file (cmake/mingw-w64-x86_64-project.cmake) points
  # pkg-config at the target's prefixes alone, never at the build machine's .pc files.
  pkg_check_modules(PC_FFmpeg QUIET ${_ffmpeg_modules})
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(FFmpeg REQUIRED_VARS PC_FFmpeg_FOUND
                                  VERSION_VAR PC_FFmpeg_libavcodec_VERSION)
set(FFmpeg_VERSION "${PC_FFmpeg_libavcodec_VERSION}")

if(FFmpeg_FOUND AND NOT TARGET FFmpeg::FFmpeg)
  add_library(FFmpeg::FFmpeg INTERFACE IMPORTED)
  if(WIN32 OR CMAKE_CROSSCOMPILING)
    # Static archives: pkg-config's --static line (-L, then each library in the order the
    # linker needs them, then what they use: LAME, Opus, the system's libraries).
    set_target_properties(FFmpeg::FFmpeg PROPERTIES
      INTERFACE_INCLUDE_DIRECTORIES "${PC_FFmpeg_STATIC_INCLUDE_DIRS}"
      INTERFACE_COMPILE_OPTIONS "${PC_FFmpeg_STATIC_CFLAGS_OTHER}"
      INTERFACE_LINK_LIBRARIES "${PC_FFmpeg_STATIC_LDFLAGS}")
  else()
    set_target_properties(FFmpeg::FFmpeg PROPERTIES
      INTERFACE_INCLUDE_DIRECTORIES "${PC_FFmpeg_INCLUDE_DIRS}"
      INTERFACE_COMPILE_OPTIONS "${PC_FFmpeg_CFLAGS_OTHER}"
      INTERFACE_LINK_LIBRARIES "${PC_FFmpeg_LINK_LIBRARIES}")
  endif()
endif()
