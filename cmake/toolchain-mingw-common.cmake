# What both Windows cross builds share; toolchain-mingw-i686.cmake and
# toolchain-mingw-x86_64.cmake set KORVAL_MINGW_PREFIX and
# KORVAL_WINE_ARCH, then include this file.
# The posix thread model gives std::thread and std::mutex (winpthreads,
# linked in statically like the C and C++ runtimes).
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${KORVAL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVAL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVAL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVAL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine, in a prefix of the build's own (see
# scripts/wine-run.sh), 32-bit Wine for the 32-bit build and wine64 for
# the 64-bit one.
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh --${KORVAL_WINE_ARCH})
