# cpack: from the Linux build a Debian package set, one package per install
# component (libvellox1, libvellox-dev, vellox-stand-ins); from the Windows
# build one SDK .zip with the install layout (bin/Vellox.dll, lib/Vellox.lib,
# lib/libVellox.dll.a, include/, lib/cmake/Vellox/, stand-ins/).
set(VELLOX_PACKAGE_MAINTAINER "Vellox developers <vellox@localhost>" CACHE STRING
  "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME vellox)
set(CPACK_PACKAGE_VENDOR Vellox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "${VELLOX_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_COMPONENTS_ALL runtime dev standins)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

# The descriptions' lines become the packages' extended descriptions, each
# line indented by one space.
set(CPACK_COMPONENT_RUNTIME_DISPLAY_NAME "Vellox library")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "Vellox gives applications a plain C interface to the Wi-Fi Display and\npeer-to-peer features of a wireless adapter's driver.\nThis package holds the shared library. It calls the adapter maker's\nlibraries (libq52mudll.so, libketraapi.so, libnomix.so), which the maker\ninstalls.")
set(CPACK_COMPONENT_DEV_DISPLAY_NAME "Vellox development files")
set(CPACK_COMPONENT_DEV_DESCRIPTION
  "Vellox gives applications a plain C interface to the Wi-Fi Display and\npeer-to-peer features of a wireless adapter's driver.\nThis package holds the header, the CMake package (find_package(Vellox)),\nthe pkg-config file (vellox.pc) and the documentation.")
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_STANDINS_DISPLAY_NAME "Vellox stand-ins and wfdctl")
set(CPACK_COMPONENT_STANDINS_DESCRIPTION
  "Vellox gives applications a plain C interface to the Wi-Fi Display and\npeer-to-peer features of a wireless adapter's driver.\nThis package holds stand-ins for the adapter maker's three libraries (a\nsimulated adapter), in a directory of their own that nothing uses by\ndefault, and wfdctl, a command-line tool over Vellox; wfdctl --stand-ins\nruns it on the stand-ins.")
set(CPACK_COMPONENT_STANDINS_DEPENDS runtime)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_PACKAGE_FILE_NAME Vellox-${PROJECT_VERSION}-win64-sdk)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELLOX_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(_libc "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
  set(_same "(= ${PROJECT_VERSION}-1)")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvellox${PROJECT_VERSION_MAJOR})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${_libc}")
  set(CPACK_DEBIAN_DEV_PACKAGE_NAME libvellox-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libvellox${PROJECT_VERSION_MAJOR} ${_same}")
  set(CPACK_DEBIAN_STANDINS_PACKAGE_NAME vellox-stand-ins)
  set(CPACK_DEBIAN_STANDINS_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_STANDINS_PACKAGE_DEPENDS "libvellox${PROJECT_VERSION_MAJOR} ${_same}, ${_libc}")
  # Its control headers include the library's: programs that drive the
  # stand-ins are built with the development package.
  set(CPACK_DEBIAN_STANDINS_PACKAGE_SUGGESTS "libvellox-dev ${_same}")
  # The runtime library's ldconfig trigger and shlibs file.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
endif()
include(CPack)
