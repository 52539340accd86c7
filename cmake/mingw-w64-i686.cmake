# Cross-builds the 32-bit Windows program with Debian's mingw-w64 (g++-mingw-w64-i686-posix), for
# 32-bit Windows, where a DOS board in Windows' own DOS box runs it. The tests then run under
# wine's 32-bit loader (wine32), with address randomisation off, without which wine's own
# start-up fails now and then.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(TALLY_WINE wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(TALLY_SETARCH setarch)
if(TALLY_WINE AND TALLY_SETARCH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALLY_SETARCH} -R ${TALLY_WINE})
endif()
