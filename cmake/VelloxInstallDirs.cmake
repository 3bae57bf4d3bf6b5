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
