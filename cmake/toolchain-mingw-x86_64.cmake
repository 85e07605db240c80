# Cross-compiles for x86_64 Windows with Debian's MinGW-w64 toolchain; the
# executables start on Windows XP x64 (5.2) and later.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(COMC_WINDOWS_VERSION 5.2)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
