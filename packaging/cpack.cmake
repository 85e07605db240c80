# The Debian package: `cpack -G DEB` in the build directory, or tools/package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME comc)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Qingshi Studio")
set(CPACK_PACKAGE_CONTACT "${COMC_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
# Debian's modes whatever the umask of the one who builds.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${COMC_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://qingshi-studio.example/comc/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window asks for the Song face "宋体"; this is the one Debian has.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-arphic-uming)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "control panel for a remote-control unit on a serial port
comc sends key commands to a remote-control unit on a serial port: pick a
work mode (learn or send code), open a port and click one of 34 key
buttons; each click sends one command byte, and once a second the panel
shows the last byte the unit sent back.
.
Key names and the device behind each port come from
~/.config/comc/comc.ini. The package also contains comc-send, which sends
the same command bytes from a shell, and comc-unit, a simulated unit on a
pseudo-terminal, to try the panel without hardware.")

include(CPack)
