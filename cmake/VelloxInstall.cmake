# install() rules in three components, which are also the packages:
#   runtime    the library (libvellox.so.1 / Vellox.dll);
#   dev        header, import libraries, CMake package, vellox.pc, docs;
#   standins   the stand-ins of the outside libraries, in a directory of
#              their own that nothing points at, with wfdctl.
# The library carries no RUNPATH: installed, it finds the vendor's libraries
# where the system looks for libraries.
include(CMakePackageConfigHelpers)

install(TARGETS vellox EXPORT VelloxTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
if(WIN32 AND VELLOX_MSVC_IMPORT_LIBRARY)
  install(FILES ${VELLOX_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/vellox/vellox.h ${PROJECT_BINARY_DIR}/include/vellox/vellox_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vellox COMPONENT dev)

install(EXPORT VelloxTargets NAMESPACE Vellox:: DESTINATION ${VELLOX_INSTALL_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VelloxConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VelloxConfig.cmake INSTALL_DESTINATION ${VELLOX_INSTALL_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VelloxConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VelloxConfig.cmake ${PROJECT_BINARY_DIR}/VelloxConfigVersion.cmake
  DESTINATION ${VELLOX_INSTALL_CMAKE_DIR} COMPONENT dev)

# vellox.pc, relocatable: the prefix is found from where the file lies.
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  set(VELLOX_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH _up /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  set(VELLOX_PC_PREFIX "\${pcfiledir}/${_up}")
endif()
# -l names the library as its files are spelt (libVellox.dll.a on Windows,
# which a linker on a case-sensitive file system never finds as -lvellox).
get_target_property(VELLOX_PC_LIBRARY vellox OUTPUT_NAME)
configure_file(${PROJECT_SOURCE_DIR}/cmake/vellox.pc.in ${PROJECT_BINARY_DIR}/vellox.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vellox.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT dev)
# docs/ stays a folder beside README.md, whose links name docs/<page>.md.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT dev)

# The stand-ins and their control headers; wfdctl. On Windows, wfdctl.exe
# sits with the stand-ins and a copy of Vellox.dll, whose folder comes
# first in the DLL search, so that the folder runs by itself.
install(TARGETS nomix ketraapi q52mudll
  RUNTIME DESTINATION ${VELLOX_INSTALL_STAND_INS_DIR} COMPONENT standins
  LIBRARY DESTINATION ${VELLOX_INSTALL_STAND_INS_DIR} COMPONENT standins)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sim/include/sim
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vellox COMPONENT standins)
if(TARGET wfdctl)
  if(WIN32)
    install(TARGETS wfdctl RUNTIME DESTINATION ${VELLOX_INSTALL_STAND_INS_DIR} COMPONENT standins)
    install(FILES $<TARGET_FILE:vellox> DESTINATION ${VELLOX_INSTALL_STAND_INS_DIR} COMPONENT standins)
  else()
    # bin/wfdctl is the launcher; the program finds libvellox.so.1 in any
    # prefix, and leaves the outside libraries to the library search (the
    # vendor's), or to --stand-ins.
    file(RELATIVE_PATH _lib ${VELLOX_INSTALL_FULL_WFDCTL_DIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(wfdctl PROPERTIES INSTALL_RPATH "$ORIGIN/${_lib}")
    install(TARGETS wfdctl RUNTIME DESTINATION ${VELLOX_INSTALL_WFDCTL_DIR} COMPONENT standins)
    install(TARGETS wfdctl_launcher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT standins)
  endif()
endif()
