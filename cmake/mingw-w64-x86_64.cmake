# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers (the POSIX thread model,
# which std::thread and std::mutex need). Test programs run through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TUMBLELOAD_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TUMBLELOAD_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TUMBLELOAD_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TUMBLELOAD_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TUMBLELOAD_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained programs: no MinGW runtime DLLs to put beside them, under Wine or elsewhere.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(TUMBLELOAD_WINE NAMES wine)
if(TUMBLELOAD_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TUMBLELOAD_WINE})
endif()
