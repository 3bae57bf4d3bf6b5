# Where an install puts what: GNU directories, and a directory of their own
# for the stand-ins, never beside the library, so that an installed Vellox
# finds the vendor's libraries unless a program asks for the stand-ins.
include(GNUInstallDirs)
if(WIN32)
  set(VELLOX_INSTALL_STAND_INS_DIR stand-ins)
else()
  set(VELLOX_INSTALL_STAND_INS_DIR ${CMAKE_INSTALL_LIBDIR}/vellox/stand-ins)
endif()
set(VELLOX_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vellox)
set(VELLOX_INSTALL_FULL_STAND_INS_DIR ${CMAKE_INSTALL_PREFIX}/${VELLOX_INSTALL_STAND_INS_DIR})
# wfdctl itself: on Windows beside the stand-ins; on Linux in the library
# directory, started by bin/wfdctl.
if(WIN32)
  set(VELLOX_INSTALL_WFDCTL_DIR ${VELLOX_INSTALL_STAND_INS_DIR})
else()
  set(VELLOX_INSTALL_WFDCTL_DIR ${CMAKE_INSTALL_LIBDIR}/vellox)
endif()
set(VELLOX_INSTALL_FULL_WFDCTL_DIR ${CMAKE_INSTALL_PREFIX}/${VELLOX_INSTALL_WFDCTL_DIR})
