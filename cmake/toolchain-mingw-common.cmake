# Cross-compiles for Windows with Debian's MinGW-w64 toolchain; the caller
# sets CMAKE_SYSTEM_PROCESSOR (i686 or x86_64) and COMC_WINDOWS_VERSION (the
# oldest Windows the executables start on, as MAJOR.MINOR) first.
# The win32 thread model is named explicitly: the program starts no threads,
# and this model links statically without the winpthreads library.
set(CMAKE_SYSTEM_NAME Windows)

set(COMC_MINGW_PREFIX ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${COMC_MINGW_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${COMC_MINGW_PREFIX}-g++-win32)
set(CMAKE_RC_COMPILER ${COMC_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${COMC_MINGW_PREFIX})
# The libraries tools/windows-libs cross-builds for this processor (its
# prefix, which tools/build-windows passes): searched like the MinGW ones.
# pkg-config reads only their .pc files, never the host's.
set(COMC_WINDOWS_LIBS "" CACHE PATH "Prefix of the libraries tools/windows-libs built")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES COMC_WINDOWS_LIBS)
if(COMC_WINDOWS_LIBS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${COMC_WINDOWS_LIBS})
  set(ENV{PKG_CONFIG_LIBDIR} ${COMC_WINDOWS_LIBS}/lib/pkgconfig)
else()
  set(ENV{PKG_CONFIG_LIBDIR} /usr/${COMC_MINGW_PREFIX}/lib/pkgconfig)
endif()
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Release builds are built for size: a panel that sends a byte a click gains
# nothing from faster code. Debug information is kept (-g) for the separate
# file tools/build-windows splits off; the executable itself is stripped.
# (Cache entries: CMake would append its own -O3 to the _INIT flags.)
set(CMAKE_C_FLAGS_RELEASE "-Os -g -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELEASE "-Os -g -DNDEBUG" CACHE STRING "")
# Link-time optimisation drops and folds what no caller across files needs:
# some 14 KB of the 32-bit release.
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
# Each function and datum in its own section, so the linker drops the unused ones.
set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")

# No MinGW DLLs beside the executable: the C and C++ runtimes go into it. The
# header names the oldest Windows the program runs on; that Windows refuses
# an executable whose header names a newer one.
string(REPLACE "." ";" COMC_WINDOWS_VERSION_PARTS ${COMC_WINDOWS_VERSION})
list(GET COMC_WINDOWS_VERSION_PARTS 0 COMC_WINDOWS_MAJOR)
list(GET COMC_WINDOWS_VERSION_PARTS 1 COMC_WINDOWS_MINOR)
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-static -static-libgcc -static-libstdc++ -Wl,--gc-sections \
-Wl,--major-os-version,${COMC_WINDOWS_MAJOR} -Wl,--minor-os-version,${COMC_WINDOWS_MINOR} \
-Wl,--major-subsystem-version,${COMC_WINDOWS_MAJOR} \
-Wl,--minor-subsystem-version,${COMC_WINDOWS_MINOR}")
