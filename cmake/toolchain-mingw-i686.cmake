# Cross-compiles for i686 Windows with Debian's MinGW-w64 toolchain; the
# executables start on Windows XP (5.1) and later.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(COMC_WINDOWS_VERSION 5.1)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
