# Cross-compiles for Windows with Debian's MinGW-w64 toolchain; the caller
# sets CMAKE_SYSTEM_PROCESSOR (i686 or x86_64) first.
# The win32 thread model is named explicitly: the program starts no threads,
# and this model links statically without the winpthreads library.
set(CMAKE_SYSTEM_NAME Windows)

set(COMC_MINGW_PREFIX ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${COMC_MINGW_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${COMC_MINGW_PREFIX}-g++-win32)
set(CMAKE_RC_COMPILER ${COMC_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${COMC_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No MinGW DLLs beside the executable: the C and C++ runtimes go into it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
